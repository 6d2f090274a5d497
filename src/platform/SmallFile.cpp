#include "platform/SmallFile.h"

#include "platform/Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace morvaine {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Close(); }
    int Get() const { return fd_; }
    int Close()
    {
        int result = 0;
        if (fd_ >= 0)
            result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file a write to `path` must really replace: renaming over a symbolic
// link would turn it into a plain file, so write beside its target instead.
std::string ResolveTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}

} // namespace

std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes)
{
    // O_NONBLOCK so that a FIFO in the file's place cannot hang us in open().
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        throw Error("Unable to read " + path);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        throw Error("Unable to read " + path);
    if (!S_ISREG(st.st_mode))
        throw Error(path + " is not a regular file");
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        throw Error(path + " is too large (more than " + std::to_string(maxBytes) + " bytes)");

    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t have = 0;
    for (;;) {
        // The file may grow between fstat and read; never take more than the limit.
        if (have == bytes.size()) {
            if (bytes.size() >= maxBytes) {
                char probe;
                ssize_t extra = ::read(fd.Get(), &probe, 1);
                if (extra > 0)
                    throw Error(path + " is too large (more than " + std::to_string(maxBytes) + " bytes)");
                if (extra < 0 && errno == EINTR)
                    continue;
                if (extra < 0)
                    throw Error("Unable to read " + path);
                break;
            }
            bytes.resize(std::min(maxBytes, bytes.size() + 4096));
        }
        ssize_t n = ::read(fd.Get(), bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error("Unable to read " + path);
        }
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    bytes.resize(have);
    return bytes;
}

void ReplaceFileAtomically(const std::string& path, std::string_view bytes)
{
    const std::string failure = "Unable to write to " + path;
    const std::string target = ResolveTarget(path);

    struct stat old {};
    bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        throw Error(failure);
    // A file the user made read-only stays untouched, though renaming over it would work.
    if (exists && ::access(target.c_str(), W_OK) != 0)
        throw Error(failure);

    const std::string folder = FolderOf(target);
    const std::string prefix = folder + "/." + NameOf(target) + ".tmp";
    std::random_device seed;
    std::mt19937 random(seed());
    std::string temp;
    int raw = -1;
    // Created with 0666 so the umask decides, as for any new file.
    for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
        temp = prefix + std::to_string(random() % 1000000000u);
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (raw < 0 && errno != EEXIST)
            throw Error(failure);
    }
    if (raw < 0)
        throw Error(failure);

    FileDescriptor fd(raw);
    bool ok = true;
    if (exists)
        ok = ::fchmod(fd.Get(), old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd.Get(), bytes);
    ok = ok && ::fsync(fd.Get()) == 0;
    ok = fd.Close() == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        throw Error(failure);
    }
    // Make the rename itself durable; a failure here does not undo the write.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() >= 0)
        ::fsync(dir.Get());
}

bool FolderIsWritable(const std::string& folder)
{
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return false;
    // An unnamed file leaves nothing behind; not every file system offers it.
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return false;
    std::string probe = folder + "/.morvaine-write-test-XXXXXX";
    fd = ::mkstemp(probe.data());
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace morvaine
