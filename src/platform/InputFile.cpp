// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/InputFile.h"

#include "platform/Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvaine {

// Produces the action, the quoted path and the system's text for the error code.
std::string FileError(const std::string& what, const std::string& path, int error)
{
    return what + " \"" + path + "\". " + std::strerror(error);
}

InputFile::InputFile(const std::string& path) : path_(path)
{
    // O_NONBLOCK so that a FIFO in the file's place cannot hang us in open().
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        throw Error(FileError("Cannot open file", path, errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(fd_);
        throw Error(FileError("Cannot open file", path, error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw Error(path + " is not a regular file");
    }
    // The size is taken once at open; later growth or truncation is not reflected.
    size_ = uint64_t(st.st_size);
}

InputFile::~InputFile()
{
    ::close(fd_);
}

// Loops over short reads and retries EINTR; returns fewer than count only when end of file comes
// first, and any other error throws through FailRead.
size_t InputFile::ReadSomeAt(uint64_t offset, void* out, size_t count) const
{
    auto* dst = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, dst + done, count - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FailRead(std::strerror(errno));
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}

void InputFile::ReadAt(uint64_t offset, void* out, size_t count) const
{
    // Turns a short read at end of file into an error, so callers get all count bytes or an
    // exception.
    if (ReadSomeAt(offset, out, count) != count)
        FailRead("unexpected end of file");
}

void InputFile::FailRead(const std::string& reason) const
{
    throw Error("Stream read error: \"" + path_ + "\": " + reason);
}

} // namespace morvaine
