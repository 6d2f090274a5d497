// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Error.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace morvaine {

class Dib;
class InputFile;

// Append-only little-endian output into memory or a file.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : vec_(&out) {}
    // Buffered output to an open file; errors surface as Error naming `name`.
    ByteWriter(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {}

    void Write(const void* data, size_t size)
    {
        if (vec_) {
            const auto* p = static_cast<const uint8_t*>(data);
            vec_->insert(vec_->end(), p, p + size);
        } else if (size && std::fwrite(data, 1, size, file_) != size) {
            Fail();
        }
        written_ += size;
    }
    void U8(uint8_t v) { Write(&v, 1); }
    void U16(uint16_t v)
    {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Write(b, 2);
    }
    void U32(uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Write(b, 4);
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    size_t Written() const { return written_; }

private:
    std::vector<uint8_t>* vec_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string name_;
    size_t written_ = 0;

    [[noreturn]] void Fail() const;
};

// Bounds-checked little-endian input from memory or from a file. Reading
// past the end raises "Stream read error" (naming the file, if any) and
// never touches memory outside the data.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data), size_(data.size()) {}
    // Reads the file through a small buffer; pictures go straight from the
    // file into their bitmaps.
    explicit ByteReader(const InputFile& file);

    uint64_t Position() const { return pos_; }
    uint64_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ >= size_; }
    void Seek(uint64_t pos)
    {
        if (pos > size_)
            Fail();
        pos_ = pos;
    }
    int Peek()
    {
        if (AtEnd())
            return -1;
        return Bytes(1, false)[0];
    }
    // The next n bytes; valid until the next read.
    std::span<const uint8_t> Take(size_t n)
    {
        if (n > Remaining())
            Fail();
        auto s = Bytes(n, true);
        return s;
    }
    // Up to n bytes from the position (fewer at the end), without moving.
    std::span<const uint8_t> PeekBytes(size_t n) { return Bytes(size_t(std::min<uint64_t>(n, Remaining())), false); }
    // Decodes the next `length` bytes as a BMP file and moves past them.
    Dib ReadBmp(size_t length);

    uint8_t U8() { return Take(1)[0]; }
    uint16_t U16()
    {
        auto s = Take(2);
        return uint16_t(s[0] | (s[1] << 8));
    }
    uint32_t U32()
    {
        auto s = Take(4);
        return uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | (uint32_t(s[3]) << 24);
    }
    int32_t I32() { return int32_t(U32()); }

    [[noreturn]] void Fail() const;

private:
    std::span<const uint8_t> data_;
    const InputFile* file_ = nullptr;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    // File input: buffer_ holds the bytes from bufferStart_ on.
    std::vector<uint8_t> buffer_;
    uint64_t bufferStart_ = 0;

    std::span<const uint8_t> Bytes(size_t n, bool consume);
};

} // namespace morvaine
