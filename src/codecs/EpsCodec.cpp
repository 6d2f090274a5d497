// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// PostScript needs a whole interpreter: Ghostscript runs it in a child
// process, in a private folder, with a time-out and a limit on what it may
// write, and hands back a PNG that the PNG reader takes as any other.
namespace morvaine::codecs {

namespace {

constexpr int Resolution = 300;
int TimeoutSeconds = 60;
// Far more than a 30000-pixel square PNG needs after compression of line art,
// and less than any disk we would fill.
constexpr rlim_t MaxOutputBytes = rlim_t(1) << 30;

unsigned Le32(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24; }

// The PostScript part: the whole file, or the section a DOS EPS header
// (with its preview pictures) points at.
std::span<const uint8_t> PostScriptPart(std::span<const uint8_t> data)
{
    if (data.size() >= 4 && std::memcmp(data.data(), "\xC5\xD0\xD3\xC6", 4) == 0) {
        if (data.size() < 30)
            throw Error("EPS: the file is truncated");
        const size_t offset = Le32(data.data() + 4), length = Le32(data.data() + 8);
        if (offset > data.size() || length > data.size() - offset)
            throw Error("EPS: the file is truncated");
        return data.subspan(offset, length);
    }
    return data;
}

// The size the bounding box asks for at our resolution, so a picture too
// large is refused before the interpreter starts.
void CheckBoundingBox(std::span<const uint8_t> ps)
{
    const std::string_view text(reinterpret_cast<const char*>(ps.data()), std::min<size_t>(ps.size(), 65536));
    if (!text.starts_with("%!PS-Adobe-"))
        throw Error("EPS: the file is not an Encapsulated PostScript picture");
    size_t at = 0;
    while ((at = text.find("%%BoundingBox:", at)) != std::string_view::npos) {
        at += 14;
        double box[4];
        const std::string line(text.substr(at, std::min<size_t>(text.size() - at, 200)));
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &box[0], &box[1], &box[2], &box[3]) != 4)
            continue; // "(atend)"
        const double w = std::ceil((box[2] - box[0]) * Resolution / 72), h = std::ceil((box[3] - box[1]) * Resolution / 72);
        const auto clampSide = [](double v) { return std::isfinite(v) ? int64_t(std::clamp(v, -1e9, 1e9)) : int64_t(1e9); };
        const int64_t width = clampSide(w), height = clampSide(h);
        // The PNG reader holds the RGBA rows beside the bitmap.
        CheckPictureSize(width, height, width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) * 4 : 0);
        return;
    }
    throw Error("EPS: the file has no bounding box");
}

struct PrivateFolder {
    std::string Path;
    PrivateFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvaine-eps-XXXXXX").string();
        if (!mkdtemp(pattern.data())) // made 0700
            throw Error(std::string("EPS: cannot make a temporary folder. ") + std::strerror(errno));
        Path = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

std::string FindGhostscript()
{
    const char* path = std::getenv("PATH");
    std::string_view dirs = path && *path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t colon = std::min(dirs.find(':'), dirs.size());
        const std::string candidate = std::string(dirs.substr(0, colon)) + "/gs";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        dirs.remove_prefix(std::min(colon + 1, dirs.size()));
    }
    throw Error("EPS: Ghostscript (gs) is not installed; it is needed to read EPS pictures");
}

void WriteAll(const std::string& path, std::span<const uint8_t> bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw Error(std::string("EPS: cannot write a temporary file. ") + std::strerror(errno));
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok)
        throw Error(std::string("EPS: cannot write a temporary file. ") + std::strerror(errno));
}

std::string ReadAll(const std::string& path, size_t limit)
{
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while (out.size() < limit && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            out.append(buffer, std::min(n, limit - out.size()));
        std::fclose(f);
    }
    return out;
}

// The interpreter's last line of complaint, for the message.
std::string LastLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const size_t nl = text.find_last_of('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

} // namespace

void SetGhostscriptTimeout(int seconds)
{
    TimeoutSeconds = seconds;
}

DecodedPicture DecodeEps(std::span<const uint8_t> data)
{
    const std::span<const uint8_t> ps = PostScriptPart(data);
    CheckBoundingBox(ps);
    const std::string gs = FindGhostscript();
    PrivateFolder folder;
    const std::string input = folder.Path + "/in.eps", output = folder.Path + "/out.png", log = folder.Path + "/log.txt";
    WriteAll(input, ps);

    std::vector<std::string> args = {gs, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop", "-sDEVICE=png16malpha",
                                     "-r" + std::to_string(Resolution), "-sOutputFile=" + output, input};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (logFd < 0 || nullFd < 0) {
        if (logFd >= 0)
            close(logFd);
        if (nullFd >= 0)
            close(nullFd);
        throw Error(std::string("EPS: cannot start Ghostscript. ") + std::strerror(errno));
    }
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here to exec. A group of its own,
        // so that a time-out also stops what the interpreter (or a wrapper
        // script in its place) started.
        setpgid(0, 0);
        const struct rlimit fsize{MaxOutputBytes, MaxOutputBytes};
        setrlimit(RLIMIT_FSIZE, &fsize);
        if (chdir(folder.Path.c_str()) != 0 || dup2(nullFd, 0) < 0 || dup2(logFd, 1) < 0 || dup2(logFd, 2) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (child > 0)
        setpgid(child, child); // also here: the time-out may come before the child ran
    close(logFd);
    close(nullFd);
    if (child < 0)
        throw Error(std::string("EPS: cannot start Ghostscript. ") + std::strerror(errno));

    int status = 0;
    bool finished = false;
    for (int waited = 0; waited < TimeoutSeconds * 50; ++waited) {
        const pid_t r = waitpid(child, &status, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR)) {
            finished = r == child;
            break;
        }
        const timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
    if (!finished) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        throw Error("EPS: Ghostscript took longer than " + std::to_string(TimeoutSeconds) +
                    " seconds; the picture was not read");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string why = LastLine(ReadAll(log, 65536));
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
            throw Error("EPS: the picture Ghostscript made is too large");
        throw Error("EPS: Ghostscript cannot read the picture" + (why.empty() ? std::string() : " (" + why + ")"));
    }
    const std::string png = ReadAll(output, size_t(MaxOutputBytes));
    if (png.empty())
        throw Error("EPS: Ghostscript made no picture from the file");
    DecodedPicture out = DecodePng({reinterpret_cast<const uint8_t*>(png.data()), png.size()});
    out.Picture.XPelsPerMeter = out.Picture.YPelsPerMeter = PelsPerMeterFromInch(Resolution);
    return out;
}

} // namespace morvaine::codecs
