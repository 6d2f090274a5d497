// SPDX-License-Identifier: GPL-3.0-or-later
// A save killed at any moment leaves the old card or the new one, whole.
#include "document/ImageObject.h"
#include "document/ObjManager.h"
#include "platform/OutputFile.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

using namespace morvaine;
using morvaine::test::ReadBytes;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A card large enough that a save takes a while; `seed` makes its pixels.
void MakeBig(ObjManager& m, int seed)
{
    // Each row is filled byte by byte over Width() * 3 bytes, three per pixel at 24 bits, and
    // `seed` shifts every byte by seed * 101. At x = 0, y = 0, seed 1 gives 101 and seed 2 gives
    // 202, so the two cards the test builds save to different bytes.
    auto picture = std::make_unique<ImageObject>();
    picture->Picture = Dib(1200, 900, 24);
    for (int y = 0; y < picture->Picture.Height(); ++y) {
        uint8_t* row = picture->Picture.Row(y);
        for (int x = 0; x < picture->Picture.Width() * 3; ++x)
            row[x] = uint8_t(x * 7 + y * 13 + seed * 101 + (x * y >> 5));
    }
    // The card-unit size is set equal to the pixel size, so the picture is drawn at 1200 x 900.
    picture->Width = 1200;
    picture->Height = 900;
    m.Add(std::move(picture));
}

// Lists every path directly in `folder` whose file name starts with ".morvaine-". The test counts
// these as what saves leave behind; it does not look into subfolders.
std::vector<std::string> Temporaries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".morvaine-"))
            names.push_back(entry.path().string());
    return names;
}

// Forks a child that saves `card` to `path` over and over until killed.
pid_t SaveInALoop(ObjManager& card, const std::string& path, bool once = false)
{
    // The child runs SaveToFile once when `once` is set, otherwise until it is killed. A throw
    // exits with status 2 and a finished run exits with 0, so the parent can tell a failed save
    // from a kill. The parent gets the pid, or -1 if fork fails, which callers assert against.
    const pid_t child = ::fork();
    if (child == 0) {
        try {
            do
                card.SaveToFile(path);
            while (!once);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    return child;
}

} // namespace

TEST(CardSaveKilled, LeavesTheOldOrTheNewCardWholeAndNoGrowingLeftovers)
{
    // Each card is saved once to a reference file to learn its exact bytes, and the target then
    // starts out holding card 0.
    ScratchFolder dir;
    const std::string target = dir / "card.ziv";
    ObjManager cards[2];
    std::string bytes[2];
    for (int i = 0; i < 2; ++i) {
        MakeBig(cards[i], i + 1);
        cards[i].SaveToFile(dir / "reference.ziv");
        bytes[i] = ReadBytes(dir / "reference.ziv");
    }
    // If the two cards saved to equal bytes, the "old or new" check below could not tell a torn
    // file from a whole one.
    ASSERT_NE(bytes[0], bytes[1]);
    fs::remove(dir / "reference.ziv");
    WriteBytes(target, bytes[0]);

    // How long one whole save takes in a child, to spread the kills over it.
    const auto start = Clock::now();
    int status = 0;
    // Times one complete save, fork included. The child must exit normally with 0, and the target
    // must then hold card 1, which is why `current` starts at 1.
    const pid_t timed = SaveInALoop(cards[1], target, true);
    ASSERT_GT(timed, 0);
    ASSERT_EQ(::waitpid(timed, &status, 0), timed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto saveTime = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    ASSERT_EQ(ReadBytes(target), bytes[1]);

    // The fixed seed makes the kill times repeatable. Delays run from 0 to 1.5 × one save, so some
    // kills land after a whole save; for example, a 40000 µs save gives delays up to 60000 µs.
    std::mt19937 random(28);
    std::uniform_int_distribution<long> delay(0, saveTime.count() * 3 / 2);
    int current = 1, rounds = 0, replaced = 0;
    size_t mostLeftovers = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(12);
    // Runs at most 200 rounds or 12 seconds, whichever ends first.
    for (; rounds < 200 && Clock::now() < deadline; ++rounds) {
        const int next = 1 - current;
        const pid_t child = SaveInALoop(cards[next], target);
        ASSERT_GT(child, 0);
        ::usleep(useconds_t(delay(random)));
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die by the signal. A normal exit means SaveToFile threw, because the loop
        // never ends on its own.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save itself failed in round " << rounds;

        const std::string now = ReadBytes(target);
        // The file must equal one of the two whole versions. When it holds the new one, `current`
        // flips, so the next round writes the other card.
        ASSERT_TRUE(now == bytes[current] || now == bytes[next]) << "a mixed or cut file in round " << rounds;
        if (now == bytes[next]) {
            current = next;
            ++replaced;
        }
        // Tracks the highest number of leftovers seen after any round.
        mostLeftovers = std::max(mostLeftovers, Temporaries(dir.Path()).size());
    }
    // Together these two checks show the delay range hit both cases: kills after a finished save
    // and kills in the middle of one.
    EXPECT_GT(replaced, 0) << "no kill came after a whole save";
    EXPECT_LT(replaced, rounds) << "no kill came during a save";
    ObjManager loaded;
    ASSERT_TRUE(loaded.LoadFromFile(target));
    EXPECT_EQ(loaded.Count(), cards[current].Count());

    // What killed saves left is nobody's and goes once it is old enough; a
    // save by a live writer never leaves anything.
    EXPECT_LE(mostLeftovers, size_t(rounds));
    for (const std::string& leftover : Temporaries(dir.Path())) {
        // A non-blocking exclusive flock succeeding means no process still holds a lock on the
        // leftover. Closing the descriptor releases the lock again.
        const int fd = ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << leftover << " is still held";
        ::close(fd);
        // The access time (old[0]) and modification time (old[1]) are both set LeftoverSeconds +
        // 60 seconds into the past, so the leftover counts as old enough to remove.
        timespec old[2];
        ::clock_gettime(CLOCK_REALTIME, &old[0]);
        old[0].tv_sec -= LeftoverSeconds + 60;
        old[1] = old[0];
        ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), old, 0), 0);
    }
    // One save by this live process must sweep away all the aged leftovers, leave none of its own,
    // and write the current card's bytes.
    cards[current].SaveToFile(target);
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
    EXPECT_EQ(ReadBytes(target), bytes[current]);
}
