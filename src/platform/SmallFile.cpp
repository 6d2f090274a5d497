// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SmallFile.h"

#include "platform/Error.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvaine {

// Calls stat first so that a missing path, or a path through a plain file (ENOTDIR), gives
// nullopt, while every other stat failure raises Error.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw Error("Unable to read " + path);
    }
    // Folders, devices and pipes are refused before any open, so a FIFO can never block the read.
    if (!S_ISREG(st.st_mode))
        throw Error(path + " is not a regular file");
    // Holding the file in an optional lets the open's Error be caught and re-raised with this
    // function's own message.
    std::optional<InputFile> file;
    try {
        file.emplace(path);
    } catch (const Error&) {
        throw Error("Unable to read " + path);
    }
    // Built once, because both the size from the open file and the size actually read use this
    // message.
    const std::string tooLarge = path + " is too large (more than " + std::to_string(maxBytes) + " bytes)";
    if (file->Size() > maxBytes)
        throw Error(tooLarge);
    // The file may have grown since it was opened; one byte more than the
    // limit tells whether it did past it.
    std::string bytes(size_t(std::min<uint64_t>(maxBytes, file->Size() + 4096)) + 1, '\0');
    size_t have = 0;
    try {
        // The buffer is one byte over maxBytes at most. With maxBytes 100 and a 40-byte file it
        // holds 101 bytes, and a file grown to 150 bytes fills all 101.
        have = file->ReadSomeAt(0, bytes.data(), bytes.size());
    } catch (const Error&) {
        throw Error("Unable to read " + path);
    }
    // More bytes than maxBytes can only mean the file grew past the limit after Size() was taken.
    if (have > maxBytes)
        throw Error(tooLarge);
    bytes.resize(have);
    return bytes;
}

void ReplaceFileAtomically(const std::string& path, std::string_view bytes)
{
    try {
        OutputFile out(path);
        // An empty content skips fwrite, and Commit is reached only when every byte was accepted.
        // Any Error from opening, writing or committing becomes the single message below.
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.Stream()) != bytes.size())
            throw Error("write failed");
        out.Commit();
    } catch (const Error&) {
        throw Error("Unable to write to " + path);
    }
}

bool FolderIsWritable(const std::string& folder)
{
    // Missing write or search permission ends the check at once, without touching the folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return false;
    // An unnamed file leaves nothing behind; not every file system offers it.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // These errors mean only that O_TMPFILE is unsupported here, so a named probe is tried. Any
    // other error, such as EACCES or EROFS, already answers no.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    std::string probe = folder + "/.morvaine-write-test-XXXXXX";
    // mkstemp replaces the XXXXXX in probe itself, so the unlink below removes the file that was
    // actually created.
    fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace morvaine
