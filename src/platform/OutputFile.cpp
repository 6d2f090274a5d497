// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OutputFile.h"

#include "platform/ConfigFolder.h"
#include "platform/Error.h"
#include "platform/InputFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvaine {

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Our temporary files: this prefix and the six letters or digits mkstemp puts
// in place of its "XXXXXX".
constexpr std::string_view TempPrefix = ".morvaine-";

bool IsTempName(std::string_view name)
{
    if (name.size() != TempPrefix.size() + 6 || name.substr(0, TempPrefix.size()) != TempPrefix)
        return false;
    for (const char c : name.substr(TempPrefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsLeftover(const struct stat& st, time_t now)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && now - st.st_mtime > LeftoverSeconds;
}

// Removes the temporary files a killed save left in the folder. A writer holds
// its file locked until it is renamed or removed, and a file written to within
// the hour may still be in use, so only old files nobody holds are taken.
void RemoveLeftovers(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    DIR* list = ::fdopendir(dir);
    if (!list) {
        ::close(dir);
        return;
    }
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(list)) {
        const char* name = entry->d_name;
        struct stat named {};
        // Checked before opening: opening a device or a pipe may have effects of its own.
        if (!IsTempName(name) || ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !IsLeftover(named, now))
            continue;
        constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dir, name, O_RDONLY | flags);
        if (fd < 0 && errno == EACCES)
            fd = ::openat(dir, name, O_WRONLY | flags);
        if (fd < 0)
            continue;
        struct stat held {};
        if (::fstat(fd, &held) == 0 && SameFile(held, named) && IsLeftover(held, now) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(held, named))
            ::unlinkat(dir, name, 0);
        ::close(fd);
    }
    ::closedir(list);
}

struct FileDescriptor {
    int fd = -1;
    FileDescriptor(int f) : fd(f) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // The error of the close, 0 when none.
    int Close()
    {
        const int result = ::close(fd);
        fd = -1;
        return result == 0 ? 0 : errno;
    }
};

// Copies the first `size` bytes of `in` to `out` at its position; 0 or the error.
int CopyBytes(int out, int in, off_t size)
{
    off_t offset = 0;
    while (offset < size) {
        const ssize_t n = ::sendfile(out, in, &offset, size_t(size - offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO; // the source ended early
    }
    return 0;
}

// Copies the target as it is into a new folder under DataFolder(), written
// to disk before the target is touched; the copy's path.
std::string KeepCopy(const std::string& path, const std::string& target, off_t size)
{
    const std::string data = DataFolder();
    const auto failed = [&](int error) {
        return Error("Cannot write file \"" + path + "\": no copy of the old file could be kept in \"" + data +
                     "\". " + std::strerror(error));
    };
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    std::string folder = data + "/copy-XXXXXX";
    if (!::mkdtemp(folder.data()))
        throw failed(errno);
    const std::string copy = folder + "/" + NameOf(target);
    FileDescriptor in(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    int error = in.fd < 0 ? errno : 0;
    FileDescriptor out(error ? -1 : ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!error && out.fd < 0)
        error = errno;
    if (!error)
        error = CopyBytes(out.fd, in.fd, size);
    if (!error && ::fdatasync(out.fd) != 0)
        error = errno;
    if (!error)
        error = out.Close();
    if (error) {
        ::unlink(copy.c_str());
        ::rmdir(folder.c_str());
        throw failed(error);
    }
    return copy;
}

std::string ResolveLink(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}

mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void SyncFolder(const std::string& folder)
{
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

OutputFile::OutputFile(const std::string& path) : path_(path), target_(ResolveLink(path))
{
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        throw Error(path + " is not a regular file");
    // Root may write anything, but a file marked read-only is the user's "keep".
    if (exists && (::access(target_.c_str(), W_OK) != 0 || (old.st_mode & 0222) == 0))
        throw Error(FileError("Cannot create file", path, EACCES));

    // A short name: the target's own name may already use the whole limit.
    const std::string folder = FolderOf(target_);
    RemoveLeftovers(folder);
    std::string temp = folder + "/" + std::string(TempPrefix) + "XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd >= 0) {
        // Tells other saves that the file is in use; held until it is closed.
        ::flock(fd, LOCK_EX | LOCK_NB);
        ::fchmod(fd, exists ? old.st_mode & 07777 : NewFileMode());
        stream_ = ::fdopen(fd, "w+b");
        if (!stream_) {
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            throw Error(FileError("Cannot create file", path, error));
        }
        temp_ = temp;
    } else {
        const int error = errno;
        if (!exists || (error != EACCES && error != EPERM))
            throw Error(FileError("Cannot create file", path, error));
        stream_ = std::tmpfile();
        if (!stream_)
            throw Error(FileError("Cannot create file", path, errno));
    }
    std::setvbuf(stream_, nullptr, _IOFBF, 1 << 20);
}

OutputFile::~OutputFile()
{
    if (!committed_)
        Discard();
}

int OutputFile::Fd() const
{
    return ::fileno(stream_);
}

void OutputFile::Discard()
{
    if (stream_)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty())
        ::unlink(temp_.c_str());
    temp_.clear();
}

void OutputFile::Commit()
{
    try {
        if (std::fflush(stream_) != 0 || std::ferror(stream_))
            throw Error(FileError("Cannot write file", path_, errno ? errno : EIO));
        if (temp_.empty())
            CommitInPlace();
        else
            CommitByRename();
    } catch (...) {
        Discard();
        throw;
    }
    committed_ = true;
}

void OutputFile::CommitByRename()
{
    if (::fdatasync(Fd()) != 0)
        throw Error(FileError("Cannot write file", path_, errno));
    std::FILE* stream = stream_;
    stream_ = nullptr;
    if (std::fclose(stream) != 0)
        throw Error(FileError("Cannot write file", path_, errno));
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
        throw Error(FileError("Cannot create file", path_, errno));
    temp_.clear();
    // Make the rename itself durable; a failure here does not undo the write.
    SyncFolder(FolderOf(target_));
}

void OutputFile::CommitInPlace()
{
    const off_t size = ::lseek(Fd(), 0, SEEK_END);
    if (size < 0)
        throw Error(FileError("Cannot write file", path_, errno));
    OverwriteInPlace(path_, target_, Fd(), size);
    std::fclose(stream_);
    stream_ = nullptr;
}

void OverwriteInPlace(const std::string& path, const std::string& target, int source, off_t size)
{
    // Read access too, where there is any, lets the C library reserve space
    // on file systems that cannot do it themselves.
    FileDescriptor out(::open(target.c_str(), O_RDWR | O_CLOEXEC));
    if (out.fd < 0 && errno == EACCES)
        out.fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (out.fd < 0)
        throw Error(FileError("Cannot create file", path, errno));
    struct stat old {};
    if (::fstat(out.fd, &old) != 0)
        throw Error(FileError("Cannot write file", path, errno));
    const auto restoreLength = [&] {
        struct stat now {};
        // Best effort: the failure that brought us here is the one reported.
        if (::fstat(out.fd, &now) == 0 && now.st_size != old.st_size && ::ftruncate(out.fd, old.st_size) != 0)
            return;
    };

    // Reserve the new length before a byte of the old content changes, so a
    // full disk stops the save here. Where the file system cannot reserve,
    // the copy below still protects the old content.
    int error = 0;
    if (size > 0) {
        do
            error = ::posix_fallocate(out.fd, 0, size);
        while (error == EINTR);
    }
    if (error && error != EOPNOTSUPP && error != ENOSYS && error != EINVAL && error != EBADF) {
        restoreLength(); // a reservation that ran out half-way may have lengthened the file
        throw Error(FileError("Cannot write file", path, error));
    }
    std::string copy;
    try {
        copy = KeepCopy(path, target, old.st_size);
    } catch (...) {
        restoreLength();
        throw;
    }

    error = CopyBytes(out.fd, source, size);
    if (!error && ::ftruncate(out.fd, size) != 0)
        error = errno;
    if (!error && ::fdatasync(out.fd) != 0)
        error = errno;
    if (!error)
        error = out.Close();
    if (error)
        throw Error(FileError("Cannot write file", path, error) + ". The old file is kept in \"" + copy + "\".");
    ::unlink(copy.c_str());
    ::rmdir(FolderOf(copy).c_str());
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace morvaine
