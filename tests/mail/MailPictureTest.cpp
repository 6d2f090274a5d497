// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailPicture.h"

#include "codecs/TPMultiImage.h"
#include "document/CardPicture.h"
#include "document/ObjManager.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::ScopedEnv;
using morvaine::test::ScratchFolder;

// Checks that WriteMailPicture renders a card into a JPEG whose pixel size follows the card size.
// It also checks that MailPictureFolder gives each send its own folder, taken from XDG_RUNTIME_DIR
// or else from TMPDIR, and that the folder goes away with its contents when the object is
// destroyed. Both tests work inside ScratchFolder directories, so the closing emptiness checks see
// only what the code under test left behind.
TEST(MailPicture, CardDrawnAt150PixelsPerInch)
{
    ScratchFolder dir;
    ObjManager card;
    card.Clear();
    // Both sides scale by the same factor, 1000 to 590 and 1500 to 885, so the picture keeps the
    // card's proportions.
    card.SetCardSize(1000, 1500);
    const std::string path = dir / "Picture.jpg";
    WriteMailPicture(card, path);
    TPMultiImage read;
    read.LoadFromFile(path);
    EXPECT_EQ(read.Picture().Width(), 590);
    EXPECT_EQ(read.Picture().Height(), 885);

    // At that factor a width of 1 comes to less than one pixel, and WriteMailPicture must throw
    // rather than write.
    card.SetCardSize(1, 1500);
    EXPECT_NE(ErrorOf([&] { WriteMailPicture(card, dir / "tiny.jpg"); }).find("cannot be drawn"), std::string::npos);
}

TEST(MailPicture, EachSendGetsAPrivateFolderThatGoesWithIt)
{
    ScratchFolder runtime, temp;
    const std::string runtimePath = runtime.Path(), tempPath = temp.Path();
    struct Case {
        std::optional<std::string> runtimeDir;
        std::string parent;
    } cases[] = {
        {runtimePath, runtimePath},
        {std::nullopt, tempPath},
        // Neither a folder that is not there nor a relative one will do.
        {runtimePath + "/gone", tempPath},
        {"relative", tempPath},
    };
    // TMPDIR is fixed for every case, so each fallback lands in the temp scratch folder that is
    // checked below.
    ScopedEnv tmpdir("TMPDIR", tempPath);
    for (const Case& c : cases) {
        // Set for this case only and restored when xdg leaves scope at the end of the iteration.
        ScopedEnv xdg("XDG_RUNTIME_DIR", c.runtimeDir);
        std::string folder;
        {
            // Two instances that exist at the same time must not share a folder.
            MailPictureFolder one, two;
            folder = one.Path();
            EXPECT_EQ(std::filesystem::path(folder).parent_path(), c.parent) << c.parent;
            EXPECT_NE(one.Path(), two.Path());
            EXPECT_EQ(one.Picture(), folder + "/Picture.jpg");
            struct stat st {};
            // lstat does not follow a symbolic link, so the checks see the entry itself: a real
            // directory, readable only by its owner, owned by the running user.
            ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_EQ(st.st_uid, ::getuid());
            // A file left inside shows that destruction removes the folder together with its
            // contents.
            test::WriteBytes(one.Picture(), "jpeg");
        }
        EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    }
    // After every case, neither parent may hold anything.
    EXPECT_TRUE(std::filesystem::is_empty(runtimePath));
    EXPECT_TRUE(std::filesystem::is_empty(tempPath));
}
