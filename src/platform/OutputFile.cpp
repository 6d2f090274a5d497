#include "platform/OutputFile.h"

#include "platform/Error.h"
#include "platform/InputFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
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
    std::string temp = folder + "/.morvaine-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd >= 0) {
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
    const int out = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (out < 0)
        throw Error(FileError("Cannot create file", path_, errno));
    const int in = Fd();
    const off_t size = ::lseek(in, 0, SEEK_END);
    off_t offset = 0;
    int error = 0;
    while (offset < size) {
        const ssize_t n = ::sendfile(out, in, &offset, size_t(size - offset));
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            error = n < 0 ? errno : EIO;
            break;
        }
    }
    if (!error && ::fdatasync(out) != 0)
        error = errno;
    if (::close(out) != 0 && !error)
        error = errno;
    if (error)
        throw Error(FileError("Cannot write file", path_, error));
    std::fclose(stream_);
    stream_ = nullptr;
}

void IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace morvaine
