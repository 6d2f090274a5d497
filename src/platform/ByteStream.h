#pragma once
#include "platform/Error.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace morvaine {

// Append-only little-endian output into memory or a file.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : vec_(&out) {}
    // Buffered output to an open file; errors surface as Error.
    explicit ByteWriter(std::FILE* file) : file_(file) {}

    void Write(const void* data, size_t size)
    {
        if (vec_) {
            const auto* p = static_cast<const uint8_t*>(data);
            vec_->insert(vec_->end(), p, p + size);
        } else if (size && std::fwrite(data, 1, size, file_) != size) {
            throw Error("Stream write error");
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
    size_t written_ = 0;
};

// Bounds-checked little-endian input from memory: reading past the end
// raises "Stream read error" and never touches memory outside the data.
class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    size_t Position() const { return pos_; }
    size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    void Seek(size_t pos)
    {
        if (pos > data_.size())
            Fail();
        pos_ = pos;
    }
    int Peek() const { return AtEnd() ? -1 : data_[pos_]; }
    std::span<const uint8_t> Take(size_t n)
    {
        if (n > Remaining())
            Fail();
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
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

    [[noreturn]] static void Fail() { throw Error("Stream read error"); }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

} // namespace morvaine
