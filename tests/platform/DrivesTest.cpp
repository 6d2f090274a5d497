// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Drives.h"

#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using namespace morvaine;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;

namespace {

class FakeDrives : public DriveList {
  public:
    std::vector<DriveEntry> List;
    std::map<std::string, std::string> Labels; // by device; absent = unreadable
    mutable std::vector<std::string> Asked;

    std::vector<DriveEntry> Drives() const override { return List; }
    std::optional<std::string> VolumeLabel(const DriveEntry& drive) const override
    {
        Asked.push_back(drive.Device);
        auto it = Labels.find(drive.Device);
        if (it == Labels.end())
            return std::nullopt;
        return it->second;
    }
};

std::string Sector(size_t n)
{
    return std::string(n * 2048, '\0');
}

void Put(std::string& image, size_t at, std::string_view bytes)
{
    std::copy(bytes.begin(), bytes.end(), image.begin() + std::ptrdiff_t(at));
}

std::string Le32(uint32_t v)
{
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Sector 16 with a primary volume descriptor carrying the 32-byte label.
void PutIsoLabel(std::string& image, const std::string& label)
{
    Put(image, 16 * 2048,
        "\x01"
        "CD001");
    std::string field = label;
    field.resize(32, ' ');
    Put(image, 16 * 2048 + 40, field);
}

} // namespace

TEST(FindExampleCD, FirstCdLabelledExactlyWins)
{
    FakeDrives drives;
    drives.List = {
        {"/", "/dev/sda1", "ext4"},            // right label, not a CD
        {"/media/usb", "/dev/sdb1", "vfat"},   // likewise
        {"/media/cd0", "/dev/sr0", "iso9660"}, // lower case: not accepted
        {"/media/cd1", "/dev/sr1", "udf"},     // unreadable medium
        {"/media/cd2", "/dev/sr2", "iso9660"}, // the first match
        {"/media/cd3", "/dev/sr3", "iso9660"}, // second match, loses
    };
    drives.Labels = {{"/dev/sda1", "Morvaine"},
                     {"/dev/sdb1", "Morvaine"},
                     {"/dev/sr0", "morvaine"},
                     {"/dev/sr2", "Morvaine"},
                     {"/dev/sr3", "Morvaine"}};
    std::string root = "unchanged";
    ASSERT_TRUE(FindExampleCD(drives, root));
    EXPECT_EQ(root, "/media/cd2/");
    // Only CDs are asked for their label, and the search stops at the match.
    EXPECT_EQ(drives.Asked, (std::vector<std::string>{"/dev/sr0", "/dev/sr1", "/dev/sr2"}));
}

TEST(FindExampleCD, NoMatchLeavesRootAlone)
{
    FakeDrives drives;
    drives.List = {{"/media/cd0", "/dev/sr0", "iso9660"}, {"/media/usb", "/dev/sdb1", "ext4"}};
    drives.Labels = {{"/dev/sr0", "MORVAINE"}, {"/dev/sdb1", "Morvaine"}};
    std::string root = "before";
    EXPECT_FALSE(FindExampleCD(drives, root));
    EXPECT_EQ(root, "before");

    // A medium mounted at the file-system root keeps its single slash.
    drives.List = {{"/", "/dev/sr0", "udf"}};
    drives.Labels = {{"/dev/sr0", "Morvaine"}};
    ASSERT_TRUE(FindExampleCD(drives, root));
    EXPECT_EQ(root, "/");
}

TEST(Drives, ParsesMountTableWithEscapes)
{
    const auto entries = ParseMountTable("sysfs /sys sysfs rw,nosuid 0 0\n"
                                         "/dev/sr0 /media/user/Morvaine\\040CD iso9660 ro,nosuid 0 0\n"
                                         "\n"
                                         "broken-line-without-fields\n"
                                         "/dev/sr1 /mnt/a\\134b udf ro 0 0");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Root, "/media/user/Morvaine CD");
    EXPECT_EQ(entries[1].Device, "/dev/sr0");
    EXPECT_EQ(entries[1].Type, "iso9660");
    EXPECT_EQ(entries[2].Root, "/mnt/a\\b");
    EXPECT_EQ(entries[2].Type, "udf");
    EXPECT_TRUE(IsCdRomType("iso9660"));
    EXPECT_TRUE(IsCdRomType("udf"));
    EXPECT_FALSE(IsCdRomType("ext4"));
}

TEST(Drives, ReadsIsoVolumeIdentifier)
{
    ScratchFolder dir;
    std::string image = Sector(17);
    PutIsoLabel(image, "Morvaine");
    WriteBytes(dir / "cd.iso", image);
    EXPECT_EQ(ReadVolumeLabel(dir / "cd.iso", "iso9660"), "Morvaine");

    // No descriptor signature, a too short medium, a missing device: no label.
    image[16 * 2048 + 1] = 'X';
    WriteBytes(dir / "bad.iso", image);
    EXPECT_EQ(ReadVolumeLabel(dir / "bad.iso", "iso9660"), std::nullopt);
    WriteBytes(dir / "short.iso", Sector(3));
    EXPECT_EQ(ReadVolumeLabel(dir / "short.iso", "iso9660"), std::nullopt);
    EXPECT_EQ(ReadVolumeLabel(dir / "missing.iso", "iso9660"), std::nullopt);
}

TEST(Drives, ReadsUdfLogicalVolumeIdentifier)
{
    ScratchFolder dir;
    std::string image = Sector(300);
    PutIsoLabel(image, "BRIDGE");
    // Anchor at sector 256 pointing at a four-sector sequence from sector 32,
    // whose third descriptor is the logical volume descriptor.
    Put(image, 256 * 2048, "\x02");
    Put(image, 256 * 2048 + 16, Le32(4 * 2048) + Le32(32));
    Put(image, 32 * 2048, "\x01"); // primary volume descriptor
    Put(image, 33 * 2048, "\x04"); // implementation use
    Put(image, 34 * 2048, "\x06");
    std::string id(128, '\0');
    id[0] = 16; // UTF-16 big-endian
    const std::u16string text = u"Morvaine";
    for (size_t i = 0; i < text.size(); ++i)
        id[2 + 2 * i] = char(text[i]);
    id[127] = char(1 + 2 * text.size());
    Put(image, 34 * 2048 + 84, id);
    WriteBytes(dir / "udf.img", image);
    EXPECT_EQ(ReadVolumeLabel(dir / "udf.img", "udf"), "Morvaine");

    // A terminator before the logical volume descriptor: the bridge's ISO label.
    Put(image, 33 * 2048, "\x08");
    WriteBytes(dir / "udf2.img", image);
    EXPECT_EQ(ReadVolumeLabel(dir / "udf2.img", "udf"), "BRIDGE");
}

TEST(Drives, RemovableMounts)
{
    namespace fs = std::filesystem;
    ScratchFolder sys;
    // A fake /sys/class/block: sdb is removable with partition sdb1, sda is not.
    fs::create_directories(sys / "devices/sda/sda1");
    fs::create_directories(sys / "devices/sdb/sdb1");
    WriteBytes(sys / "devices/sda/removable", "0\n");
    WriteBytes(sys / "devices/sdb/removable", "1\n");
    fs::create_directories(sys / "block");
    for (const std::string name : {"sda", "sdb"})
        fs::create_directory_symlink(sys / ("devices/" + name), sys / ("block/" + name));
    for (const std::string name : {"sda1", "sdb1"})
        fs::create_directory_symlink(sys / ("devices/" + name.substr(0, 3) + "/" + name), sys / ("block/" + name));
    // Device nodes stand-ins: canonical() must find them.
    ScratchFolder dev;
    for (const char* name : {"sda", "sda1", "sdb", "sdb1"})
        WriteBytes(dev / name, "");

    struct Case {
        DriveEntry drive;
        bool removable;
    } cases[] = {
        {{"/", dev / "sda1", "ext4"}, false},
        {{"/mnt/stick", dev / "sdb1", "vfat"}, true},  // partition of a removable disk
        {{"/mnt/whole", dev / "sdb", "vfat"}, true},
        {{"/data", dev / "sda", "ext4"}, false},
        {{"/mnt/cd", "/dev/sr0", "iso9660"}, true},
        {{"/media/user/CAMERA", "/dev/absent9", "exfat"}, true},
        {{"/run/media/user/BACKUP", "/dev/absent9", "ext4"}, true},
        {{"/proc", "proc", "proc"}, false},
        {{"/mnt/gone", dev / "missing", "ext4"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRemovableMount(c.drive, sys / "block"), c.removable) << c.drive.Root;
}
