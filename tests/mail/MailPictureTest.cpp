#include "mail/MailPicture.h"

#include "codecs/TPMultiImage.h"
#include "document/CardPicture.h"
#include "document/ObjManager.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::RunAsAnotherUser;
using morvaine::test::ScopedEnv;
using morvaine::test::ScratchFolder;

TEST(MailPicture, CardDrawnAt150PixelsPerInch)
{
    ScratchFolder dir;
    ObjManager card;
    card.Clear();
    card.SetCardSize(1000, 1500);
    const std::string path = dir / "Picture.jpg";
    WriteMailPicture(card, path);
    TPMultiImage read;
    read.LoadFromFile(path);
    EXPECT_EQ(read.Picture().Width(), 590);
    EXPECT_EQ(read.Picture().Height(), 885);

    card.SetCardSize(1, 1500);
    EXPECT_NE(ErrorOf([&] { WriteMailPicture(card, dir / "tiny.jpg"); }).find("cannot be drawn"), std::string::npos);
}

TEST(MailPicture, GoesBesideTheProgramUnlessThatFolderIsReadOnly)
{
    ScratchFolder dir;
    ScratchFolder temp;
    ScopedEnv tmpdir("TMPDIR", temp.Path());
    EXPECT_EQ(MailPicturePath(dir.Path() + "/"), dir / "Picture.jpg");
    // An installed program's folder takes no files from its users.
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod(temp.Path().c_str(), 0777);
    const std::string install = dir.Path() + "/";
    const std::string expected = temp / "Picture.jpg";
    EXPECT_TRUE(RunAsAnotherUser([&] { return MailPicturePath(install) == expected; }));
}
