// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// One mounted file system: where it is mounted, what it is mounted from and
// its file-system type, as the mount table says.
struct DriveEntry {
    std::string Root;   // mount point
    std::string Device; // the medium, e.g. /dev/sr0
    std::string Type;   // e.g. iso9660, udf, ext4
};

// The system's drives in mount-table order. Tests hand in a list of their own.
class DriveList {
  public:
    virtual ~DriveList() = default;
    virtual std::vector<DriveEntry> Drives() const = 0;
    // Volume label of the drive's medium; nullopt when it cannot be read.
    virtual std::optional<std::string> VolumeLabel(const DriveEntry& drive) const = 0;

    // The drives of this machine, read from /proc/self/mounts at each call.
    static const DriveList& System();
};

// Optical media are mounted as iso9660 or udf.
bool IsCdRomType(std::string_view type);

// Media the user plugs in: optical discs, devices the kernel marks removable
// (USB sticks, card readers; a partition asks its disk) and anything mounted
// below /media or /run/media, where the desktop mounts such media.
// sysBlock is the kernel's block-device folder, a parameter for tests.
bool IsRemovableMount(const DriveEntry& drive, const std::string& sysBlock = "/sys/class/block");

// Looks for a CD whose label is exactly "Morvaine"; the first one in list order
// wins. On success root is its mount point ending in "/"; otherwise root is
// left as it was. Asked anew at each call, so a CD inserted later is found.
bool FindExampleCD(const DriveList& drives, std::string& root);
bool FindExampleCD(std::string& root);

// The entries of a /proc/self/mounts text; octal escapes (\040 for a blank)
// are decoded.
std::vector<DriveEntry> ParseMountTable(std::string_view text);

// Reads the volume label from a device or an image file: the logical volume
// identifier for udf (falling back to the ISO 9660 label of a bridge disc),
// the primary volume descriptor's identifier otherwise. Trailing blanks are
// dropped. nullopt when the medium cannot be read or holds no label.
std::optional<std::string> ReadVolumeLabel(const std::string& device, std::string_view type);

} // namespace morvaine
