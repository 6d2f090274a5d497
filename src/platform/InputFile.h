// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace morvaine {

// "<what> "<path>". <system's reason>", the form of every file error we show.
std::string FileError(const std::string& what, const std::string& path, int error);

// A regular file opened for reading at given offsets. Opening never blocks
// (a named pipe in a file's place is refused, not waited on), and reads go
// through pread, so a file that another program shortens meanwhile gives a
// read error instead of a crash.
class InputFile {
public:
    // Raises Error: "Cannot open file ..." with the reason, or
    // "<path> is not a regular file".
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& Path() const { return path_; }
    // The size when the file was opened.
    uint64_t Size() const { return size_; }
    int Fd() const { return fd_; }

    // Reads exactly `count` bytes at `offset`, else raises
    // `Stream read error: "<path>": <reason>`.
    void ReadAt(uint64_t offset, void* out, size_t count) const;
    // Reads what there is, up to `count` bytes; raises only on a system error.
    size_t ReadSomeAt(uint64_t offset, void* out, size_t count) const;
    [[noreturn]] void FailRead(const std::string& reason) const;

private:
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

} // namespace morvaine
