// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ByteStream.h"

#include "platform/Dib.h"
#include "platform/InputFile.h"

#include <algorithm>
#include <cerrno>

namespace morvaine {

void ByteWriter::Fail() const
{
    // An errno of 0 is reported as EIO, so the message still names a cause.
    throw Error("Stream write error: \"" + name_ + "\": " + std::strerror(errno ? errno : EIO));
}

ByteReader::ByteReader(const InputFile& file) : file_(&file), size_(file.Size()) {}

void ByteReader::Fail() const
{
    // For file input, FailRead raises the error that names the file. Memory input gets the plain
    // "Stream read error".
    if (file_)
        file_->FailRead("unexpected end of file");
    throw Error("Stream read error");
}

std::span<const uint8_t> ByteReader::Bytes(size_t n, bool consume)
{
    std::span<const uint8_t> result;
    if (!file_) {
        // Memory input needs no buffer. Take, PeekBytes and Peek have already limited n to the
        // bytes that remain.
        result = data_.subspan(size_t(pos_), n);
    } else {
        // The buffer is refilled when the wanted range is not wholly inside it. With 64 KiB
        // buffered from 0, reading 4 bytes at 65534 refills from 65534.
        if (pos_ < bufferStart_ || pos_ + n > bufferStart_ + buffer_.size()) {
            // Small records share one read; big blocks get one of their own.
            const size_t want = size_t(std::min<uint64_t>(std::max<size_t>(n, 64 * 1024), size_ - pos_));
            // want is at least 64 KiB but never more than what is left of the file, so a 200 KiB
            // block gets one 200 KiB read.
            buffer_.resize(want);
            bufferStart_ = pos_;
            buffer_.resize(file_->ReadSomeAt(pos_, buffer_.data(), want));
            // A read returning fewer than n bytes is treated as the end of the file.
            if (buffer_.size() < n)
                Fail();
        }
        result = std::span<const uint8_t>(buffer_).subspan(size_t(pos_ - bufferStart_), n);
    }
    if (consume)
        pos_ += n;
    return result;
}

Dib ByteReader::ReadBmp(size_t length)
{
    if (length > Remaining())
        Fail();
    // File input hands the file and the offset to the BMP decoder rather than going through
    // buffer_.
    Dib picture = file_ ? Dib::ReadBmp(*file_, pos_, length) : Dib::FromBmp(data_.subspan(size_t(pos_), length));
    pos_ += length;
    return picture;
}

} // namespace morvaine
