// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace morvaine {

namespace {

// Optical discs in ISO 9660 and UDF use 2048-byte sectors, so sector n starts at byte n * 2048 of
// the device.
constexpr size_t SectorSize = 2048;
// Labels longer than this are passed over by FindExampleCD even before the name comparison.
constexpr size_t LabelLimit = 31;

// Owns one read-only descriptor and closes it on destruction; copying is deleted so the descriptor
// is closed exactly once, and O_CLOEXEC keeps it out of child processes.
class Fd {
  public:
    explicit Fd(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    bool Ok() const { return fd_ >= 0; }
    // Succeeds only on a full sector: a short read near the end of the device, or a failed open
    // (pread on -1 fails), gives false.
    bool ReadSector(uint64_t sector, std::array<uint8_t, SectorSize>& out) const
    {
        const ssize_t got = ::pread(fd_, out.data(), out.size(), off_t(sector * SectorSize));
        return got == ssize_t(out.size());
    }

  private:
    int fd_;
};

// Little-endian: bytes 02 00 give 2.
uint16_t U16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ISO 9660 text fields are padded with spaces and some writers pad with NULs, so both are stripped
// from the end.
std::string TrimRight(std::string s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// Encodes values below 0x10000, which is all DecodeDString passes; for example 0xE9 becomes C3 A9
// (0xC0 | 3, then 0x80 | 0x29).
void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Reads the 32-byte volume identifier at offset 40 of the primary descriptor; an all-blank
// identifier counts as no label.
std::optional<std::string> IsoLabel(const Fd& fd)
{
    std::array<uint8_t, SectorSize> s{};
    // The primary volume descriptor sits at sector 16: type 1, "CD001".
    if (!fd.ReadSector(16, s) || s[0] != 1 || std::string_view(reinterpret_cast<const char*>(&s[1]), 5) != "CD001")
        return std::nullopt;
    std::string label = TrimRight(std::string(reinterpret_cast<const char*>(&s[40]), 32));
    if (label.empty())
        return std::nullopt;
    return label;
}

// A UDF "dstring": compression id 8 (one byte a character) or 16 (UTF-16
// big-endian), the used length in the last byte.
std::optional<std::string> DecodeDString(const uint8_t* field, size_t size)
{
    // The used length counts the compression byte too: with size 128 and used 5, id 8 yields the
    // four characters in bytes 1 to 4. The range check keeps reads inside the field and off its
    // last byte.
    const size_t used = field[size - 1];
    if (used < 2 || used > size - 1)
        return std::nullopt;
    std::string out;
    if (field[0] == 8) {
        for (size_t i = 1; i < used; ++i)
            AppendUtf8(out, field[i]);
    } else if (field[0] == 16) {
        // Reads big-endian pairs; an odd trailing byte within the used length is dropped.
        for (size_t i = 1; i + 1 < used; i += 2)
            AppendUtf8(out, uint32_t(field[i]) << 8 | field[i + 1]);
    } else {
        return std::nullopt;
    }
    out = TrimRight(out);
    if (out.empty())
        return std::nullopt;
    return out;
}

// Starts from the anchor at sector 256, whose bytes 16 and 20 give the length and first sector of
// the main descriptor sequence, then walks that sequence for the logical volume descriptor, whose
// identifier is the 128-byte field at offset 84.
std::optional<std::string> UdfLabel(const Fd& fd)
{
    enum : uint16_t { TagAnchor = 2, TagLogicalVolume = 6, TagTerminator = 8 };
    std::array<uint8_t, SectorSize> s{};
    if (!fd.ReadSector(256, s) || U16(&s[0]) != TagAnchor)
        return std::nullopt;
    const uint32_t length = U32(&s[16]);
    const uint32_t start = U32(&s[20]);
    // The main volume descriptor sequence is short; a huge length is a bad disc.
    const uint32_t sectors = std::min<uint32_t>(length / SectorSize, 64);
    for (uint32_t i = 0; i < sectors; ++i) {
        if (!fd.ReadSector(uint64_t(start) + i, s))
            return std::nullopt;
        const uint16_t tag = U16(&s[0]);
        if (tag == TagLogicalVolume)
            return DecodeDString(&s[84], 128);
        if (tag == TagTerminator)
            break;
    }
    return std::nullopt;
}

// udev names the links of /dev/disk/by-label with \xHH escapes.
std::string DecodeUdevName(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // An escape needs four characters, \, x and two hex digits; the extra i += 3 plus the loop
        // step skips all four, so "My\x20Disc" becomes "My Disc".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            out += char(std::stoi(name.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

// Without read access to the device, udev's label links still tell the label.
std::optional<std::string> LabelFromUdev(const std::string& device)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::canonical(device, ec);
    if (ec)
        return std::nullopt;
    // The error-code forms of the iterator stop the loop on a missing directory or a read error
    // instead of throwing.
    for (fs::directory_iterator it("/dev/disk/by-label", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkEc;
        // Both sides are canonical, so a link matches whichever path form the mount table used for
        // the device.
        if (fs::canonical(it->path(), linkEc) == target && !linkEc)
            return DecodeUdevName(it->path().filename().string());
    }
    return std::nullopt;
}

// Rereads the kernel's mount table on every Drives() call. A label comes from the device itself
// when it can be opened, otherwise from udev's links.
class MountedDrives : public DriveList {
  public:
    std::vector<DriveEntry> Drives() const override
    {
        std::ifstream in("/proc/self/mounts");
        std::ostringstream text;
        text << in.rdbuf();
        return ParseMountTable(text.str());
    }

    std::optional<std::string> VolumeLabel(const DriveEntry& drive) const override
    {
        if (auto label = ReadVolumeLabel(drive.Device, drive.Type))
            return label;
        return LabelFromUdev(drive.Device);
    }
};

// The mount table writes awkward characters as a backslash and three octal digits: "\040" is 0*64
// + 4*8 + 0 = 32, a space. A first digit of 0 to 3 keeps the value within a byte.
std::string Unescape(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

} // namespace

// Built once, on first call; C++ makes that first initialisation thread-safe.
const DriveList& DriveList::System()
{
    static const MountedDrives drives;
    return drives;
}

bool IsCdRomType(std::string_view type)
{
    return type == "iso9660" || type == "udf";
}

// Disc file systems and mounts under /media or /run/media count at once. For other mounts, the
// sysfs "removable" flag is read from the device's entry, then from its parent, which for a
// partition is the whole disk.
bool IsRemovableMount(const DriveEntry& drive, const std::string& sysBlock)
{
    if (IsCdRomType(drive.Type))
        return true;
    const std::string_view root = drive.Root;
    if (root.starts_with("/media/") || root.starts_with("/run/media/"))
        return true;
    // Sources such as "tmpfs" name no device node.
    if (!drive.Device.starts_with("/"))
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    // /dev/disk/by-... links and the like name the real node.
    const fs::path node = fs::canonical(drive.Device, ec);
    if (ec)
        return false;
    const fs::path entry = fs::canonical(fs::path(sysBlock) / node.filename(), ec);
    if (ec)
        return false;
    for (const fs::path& folder : {entry, entry.parent_path()}) {
        std::ifstream flag(folder / "removable");
        char c = 0;
        if (flag.get(c))
            return c == '1';
    }
    return false;
}

// Takes the first disc mount labelled "Morvaine" and gives its mount point with a trailing slash,
// "/media/cd" becoming "/media/cd/". On false, root is left untouched.
bool FindExampleCD(const DriveList& drives, std::string& root)
{
    for (const DriveEntry& drive : drives.Drives()) {
        if (!IsCdRomType(drive.Type))
            continue;
        const std::optional<std::string> label = drives.VolumeLabel(drive);
        if (!label || label->size() > LabelLimit || *label != "Morvaine")
            continue;
        root = drive.Root;
        if (root.empty() || root.back() != '/')
            root += '/';
        return true;
    }
    return false;
}

bool FindExampleCD(std::string& root)
{
    return FindExampleCD(DriveList::System(), root);
}

// Only the first three whitespace-separated fields are used: device, mount point and type, each
// unescaped. Lines with fewer fields are skipped.
std::vector<DriveEntry> ParseMountTable(std::string_view text)
{
    std::vector<DriveEntry> entries;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a newline is still parsed, and the loop ends once the text is used
        // up.
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        std::array<std::string_view, 3> fields;
        size_t n = 0;
        while (n < fields.size()) {
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string_view::npos)
                break;
            line = line.substr(start);
            const size_t end = line.find_first_of(" \t");
            fields[n++] = line.substr(0, end);
            line = end == std::string_view::npos ? std::string_view() : line.substr(end);
        }
        if (n == fields.size())
            entries.push_back({Unescape(fields[1]), Unescape(fields[0]), Unescape(fields[2])});
    }
    return entries;
}

// For a UDF mount with no readable logical volume label, the ISO 9660 descriptor is still tried on
// the same descriptor.
std::optional<std::string> ReadVolumeLabel(const std::string& device, std::string_view type)
{
    const Fd fd(device);
    if (!fd.Ok())
        return std::nullopt;
    if (type == "udf") {
        if (auto label = UdfLabel(fd))
            return label;
    }
    return IsoLabel(fd);
}

} // namespace morvaine
