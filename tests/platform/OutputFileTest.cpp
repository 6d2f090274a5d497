// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OutputFile.h"

#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::ReadBytes;
using morvaine::test::RunAsAnotherUser;
using morvaine::test::ScopedEnv;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

// Sets the file's (or link's) modification time to `seconds` ago.
void Age(const std::string& path, long seconds)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    // Both the access time and the modification time are moved back by the same amount.
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    // AT_SYMLINK_NOFOLLOW ages a symbolic link itself rather than the file it points to, which the
    // Link case needs.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The names are sorted so that tests can compare them without depending on the order of the
    // directory listing.
    std::sort(names.begin(), names.end());
    return names;
}

// Saving writes the whole content through the stream, and the target is expected to hold it only
// after Commit.
void Save(const std::string& path, const std::string& bytes)
{
    OutputFile out(path);
    std::fwrite(bytes.data(), 1, bytes.size(), out.Stream());
    out.Commit();
}

} // namespace

TEST(OutputFileLeftovers, SavingRemovesOnlyOldUnheldTemporaryFilesOfOurs)
{
    ScratchFolder dir;
    // Sixty seconds on either side of LeftoverSeconds keeps each case clear of the threshold,
    // whatever time the save itself takes.
    const long old = LeftoverSeconds + 60;
    struct Case {
        const char* name;
        enum { File, Link, Folder } kind;
        long age;
        bool removed;
    };
    // Only files named like ".morvaine-Ab3dE9" are removed: a leading dot, the prefix, and exactly
    // six letters or digits. Five or seven characters, a hyphen, a missing dot, or an extra prefix
    // or suffix all keep the file. Even a matching name is kept when the file is younger than the
    // threshold, a link or a folder.
    const Case cases[] = {
        {".morvaine-Ab3dE9", Case::File, old, true},
        {".morvaine-zzzzzz", Case::File, old, true},
        {".morvaine-Ab3dE8", Case::File, LeftoverSeconds - 60, false}, // may still be written
        {".morvaine-Ab3dE", Case::File, old, false},                   // not our pattern
        {".morvaine-Ab3dE66", Case::File, old, false},
        {".morvaine-Ab3-E6", Case::File, old, false},
        {"morvaine-Ab3dE6", Case::File, old, false},
        {".morvaine-write-test-Ab3dE6", Case::File, old, false},
        {".morvaine-Ab3dE6.ziv", Case::File, old, false},
        {".morvaine-LinkE6", Case::Link, old, false}, // the link itself is not ours to judge
        {".morvaine-DirsE6", Case::Folder, old, false},
    };
    // The link's target is aged as well, so only its being pointed to by a link, not its age,
    // keeps the save from removing it or changing its content.
    WriteBytes(dir / "linked", "someone's file");
    Age(dir / "linked", old);
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        if (c.kind == Case::File)
            WriteBytes(path, "partial card");
        else if (c.kind == Case::Link)
            fs::create_symlink("linked", path);
        else
            fs::create_directory(path);
        Age(path, c.age);
    }
    // An old file another save still holds.
    WriteBytes(dir / ".morvaine-Held00", "in use");
    Age(dir / ".morvaine-Held00", old);
    // Another open descriptor holds an exclusive flock on this file. LOCK_NB makes the assertion
    // fail at once instead of blocking if the lock cannot be taken.
    const int held = ::open((dir / ".morvaine-Held00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // An old file of another user.
    const bool root = ::geteuid() == 0;
    // chown needs root, so the case of a file owned by another user is tested only when running as
    // root.
    if (root) {
        WriteBytes(dir / ".morvaine-Other0", "theirs");
        ASSERT_EQ(::chown((dir / ".morvaine-Other0").c_str(), 65534, 65534), 0);
        Age(dir / ".morvaine-Other0", old);
    }

    Save(dir / "card.ziv", "new card");

    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.name)), !c.removed) << c.name;
    EXPECT_TRUE(fs::exists(dir / ".morvaine-Held00"));
    EXPECT_EQ(ReadBytes(dir / "linked"), "someone's file");
    if (root) {
        EXPECT_TRUE(fs::exists(dir / ".morvaine-Other0"));
    }
    EXPECT_EQ(ReadBytes(dir / "card.ziv"), "new card");
    ::close(held);

    // Once nobody holds it, the next save takes it.
    Save(dir / "card.ziv", "again");
    // Closing the descriptor released the lock, so the same old file is now removed by the next
    // save.
    EXPECT_FALSE(fs::exists(dir / ".morvaine-Held00"));
}

TEST(OutputFileLeftovers, AWriterKeepsItsTemporaryFileWhileItWrites)
{
    ScratchFolder dir;
    OutputFile first(dir / "first.ziv");
    std::fputs("first", first.Stream());
    std::fflush(first.Stream());
    std::vector<std::string> names = Names(dir.Path());
    // Before Commit, the only entry in the folder is the writer's temporary file, and first.ziv
    // does not exist yet.
    ASSERT_EQ(names.size(), 1u);
    // Even a writer that has been at it for more than an hour.
    Age(dir / names[0], LeftoverSeconds + 60);

    Save(dir / "second.ziv", "second");
    // Though old enough to be removed, the file the open writer is still writing survives the
    // second save.
    EXPECT_TRUE(fs::exists(dir / names[0]));
    first.Commit();
    EXPECT_EQ(ReadBytes(dir / "first.ziv"), "first");
    // After Commit the temporary file is gone and only the two targets remain.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"first.ziv", "second.ziv"}));
}

namespace {

class InPlace : public ::testing::Test {
  protected:
    ScratchFolder dir;
    // This member is declared after dir and is therefore initialized after it, which it needs
    // because it uses dir's path. It sends the copies of old files into the scratch folder.
    ScopedEnv data{"XDG_DATA_HOME", dir / "data"};

    // The copies of old files kept in the data folder.
    std::vector<std::string> Copies()
    {
        std::vector<std::string> copies;
        // The existence check comes first because a directory iterator throws on a missing folder.
        // The search is recursive because copies may lie in subfolders.
        if (fs::exists(dir / "data/morvaine"))
            for (const auto& entry : fs::recursive_directory_iterator(dir / "data/morvaine"))
                if (entry.is_regular_file())
                    copies.push_back(entry.path().string());
        return copies;
    }

    // An open file holding `bytes`, as the gathered new content would be.
    int Source(const std::string& bytes)
    {
        WriteBytes(dir / "source", bytes);
        // The caller owns the returned descriptor and closes it.
        return ::open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC);
    }
};

} // namespace

// OverwriteInPlace writes the new bytes into the existing file, so its inode is unchanged. The
// cases cover growing, shrinking, which needs truncation, and emptying. A successful overwrite
// leaves no copy, and at most an empty data folder.
TEST_F(InPlace, ReplacesTheContentOfTheSameFileAndKeepsNoCopy)
{
    struct Case {
        const char* name;
        std::string before, after;
    };
    const Case cases[] = {
        {"longer", "old card", std::string(70000, 'n')},
        {"shorter", std::string(70000, 'o'), "new"},
        {"empty", "old card", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / "card.ziv", c.before);
        struct stat before {};
        ::stat((dir / "card.ziv").c_str(), &before);
        const int source = Source(c.after);
        // ErrorOf yields "(no error)" when the call returns without throwing.
        EXPECT_EQ(ErrorOf([&] { OverwriteInPlace("card.ziv", dir / "card.ziv", source, off_t(c.after.size())); }),
                  "(no error)");
        ::close(source);
        EXPECT_EQ(ReadBytes(dir / "card.ziv"), c.after);
        struct stat after {};
        ::stat((dir / "card.ziv").c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_TRUE(Copies().empty());
        EXPECT_TRUE(!fs::exists(dir / "data/morvaine") || fs::is_empty(dir / "data/morvaine"));
    }
}

TEST_F(InPlace, AFailureHalfWayNamesTheCopyOfTheOldFile)
{
    const std::string before(5000, 'o');
    WriteBytes(dir / "card.ziv", before);
    // The new content ends before its announced length: the target is
    // already being overwritten when the copy fails.
    const int source = Source(std::string(3000, 'n'));
    // The source holds 3000 bytes but 9000 are announced, so the copy runs dry after the target
    // has already been partly overwritten. The first argument is the name shown in the message,
    // while the third is where the file really lies.
    const std::string message = ErrorOf([&] { OverwriteInPlace("/shown/card.ziv", dir / "card.ziv", source, 9000); });
    ::close(source);
    const std::vector<std::string> copies = Copies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fs::path(copies[0]).filename(), "card.ziv");
    EXPECT_EQ(ReadBytes(copies[0]), before);
    EXPECT_EQ(message, "Cannot write file \"/shown/card.ziv\". Input/output error. The old file is kept in \"" +
                           copies[0] + "\".");
    // The folder holding the copy is readable, writable and searchable by its owner only.
    EXPECT_EQ(fs::status(fs::path(copies[0]).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(InPlace, WithoutRoomForACopyTheOldFileIsNotTouched)
{
    WriteBytes(dir / "card.ziv", "old card");
    WriteBytes(dir / "blocker", "");
    // Because "blocker" is a regular file, no folder can be made beneath it. The save therefore
    // fails before the target is opened for writing.
    ScopedEnv nowhere("XDG_DATA_HOME", dir / "blocker/data");
    const int source = Source("new card, longer than the old one");
    const std::string message = ErrorOf([&] { OverwriteInPlace("card.ziv", dir / "card.ziv", source, 33); });
    ::close(source);
    // This message uses a colon and names the folder where the copy should have gone, while the
    // failures above use a period.
    EXPECT_EQ(message, "Cannot write file \"card.ziv\": no copy of the old file could be kept in \"" +
                           dir / "blocker/data/morvaine\". Not a directory");
    EXPECT_EQ(ReadBytes(dir / "card.ziv"), "old card");
}

TEST_F(InPlace, AFullDiskFailsWithTheOldFileWhole)
{
    const std::string before(5000, 'o');
    WriteBytes(dir / "card.ziv", before);
    const int source = Source(std::string(40000, 'n'));
    // A file-size limit stands in for a full disk; it holds for root too.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16384;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string message = ErrorOf([&] { OverwriteInPlace("card.ziv", dir / "card.ziv", source, 40000); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::close(source);
    EXPECT_EQ(message, "Cannot write file \"card.ziv\". File too large");
    const std::string after = ReadBytes(dir / "card.ziv");
    // Comparing sizes first gives a readable failure, whereas the full comparison below uses
    // EXPECT_TRUE so that a mismatch does not print 5000 bytes.
    EXPECT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before);
    EXPECT_TRUE(Copies().empty());
}

// With the folders at 0755 the other user cannot create files next to the card, yet the card at
// 0666 is writable and the data folder at 0777 can take copies. A plain Save must therefore
// succeed in place.
TEST_F(InPlace, SharedFoldersAreSavedInPlaceWithoutLeavingCopies)
{
    // Others may edit the card but not add files to its folder, so the save
    // cannot go through a new file and a rename.
    fs::create_directory(dir / "shared");
    WriteBytes(dir / "shared/card.ziv", "old card");
    ::chmod((dir / "shared/card.ziv").c_str(), 0666);
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod((dir / "shared").c_str(), 0755);
    fs::create_directory(dir / "data");
    ::chmod((dir / "data").c_str(), 0777);
    EXPECT_TRUE(RunAsAnotherUser([&] {
        Save(dir / "shared/card.ziv", std::string(40000, 'n'));
        return true;
    }));
    // EXPECT_TRUE keeps a mismatch from printing 40000 bytes.
    EXPECT_TRUE(ReadBytes(dir / "shared/card.ziv") == std::string(40000, 'n'));
    // The fallback leaves no temporary file in the shared folder.
    EXPECT_EQ(Names(dir / "shared"), std::vector<std::string>{"card.ziv"});
    EXPECT_TRUE(Copies().empty());
}
