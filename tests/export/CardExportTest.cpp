// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/CardExport.h"

#include "codecs/TPMultiImage.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace morvaine;

// Checks the export path from a card to a file. ExportFormatOf picks the format from the path's
// extension alone. ExportCard writes the card at a resolution, and it refuses an unknown format
// before any file is created. ExportSize gives the pixel size that the written picture must have.
// Each ExportCard test works in a folder of its own under the test temporary directory, and the
// test removes that folder at the end.
TEST(ExportFormatOf, OneRuleForTheEditorAndTheTool)
{
    // Only the last extension counts, whatever its case: a.pdf.bak and a.jpeg.txt are Unknown, a
    // directory named folder.png does not make its file a PNG, and .jpe is not taken as JPEG.
    const struct {
        const char* path;
        ExportFormat format;
    } cases[] = {
        {"a.bmp", ExportFormat::Bmp},
        {"/x/A.BMP", ExportFormat::Bmp},
        {"a.jpg", ExportFormat::Jpeg},
        {"a.jpeg", ExportFormat::Jpeg},
        {"a.JPEG", ExportFormat::Jpeg},
        {"a.png", ExportFormat::Png},
        {"a.Png", ExportFormat::Png},
        {"a.pdf", ExportFormat::Pdf},
        {"/x/A.PDF", ExportFormat::Pdf},
        {"a.pdf.bak", ExportFormat::Unknown},
        {"a.gif", ExportFormat::Unknown},
        {"a.jpe", ExportFormat::Unknown},
        {"a.jpeg.txt", ExportFormat::Unknown},
        {"folder.png/card", ExportFormat::Unknown},
        {"card", ExportFormat::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExportFormatOf(c.path), c.format) << c.path;
}

TEST(ExportCard, WritesAJpegNamedDotJpegAndRefusesOthersUntouched)
{
    // The process id in the folder name keeps two test runs at once from sharing files.
    const std::string dir = ::testing::TempDir() + "/export-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    ObjManager card;
    ImageObject background;
    background.Picture = Dib(8, 8, 24);
    card.SetBackground(std::move(background));
    // 508 tenths of a millimetre is two inches, so the 300 pixel width read back shows a default
    // of 150 pixels per inch.
    card.SetCardSize(508, 254);
    TPMultiImage io;
    ExportCard(card, dir + "/a.jpeg", io);
    TPMultiImage read;
    read.LoadFromFile(dir + "/a.jpeg");
    EXPECT_EQ(read.Picture().Width(), 300);
    EXPECT_EQ(read.Picture().Height(), 150);
    // An unknown extension throws Error, and the next line checks that no file was left behind.
    EXPECT_THROW(ExportCard(card, dir + "/a.gif", io), Error);
    EXPECT_FALSE(std::filesystem::exists(dir + "/a.gif"));
    std::filesystem::remove_all(dir);
}

TEST(ExportCard, ResolutionsScaleThePictureAndAreWrittenIntoTheFile)
{
    const std::string dir = ::testing::TempDir() + "/export-ppi-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    ObjManager card;
    card.SetCardSize(254, 127); // one inch by half an inch
    const struct {
        const char* name;
        int ppi;
        int width, height;
        // Pixels per inch over 0.0254, rounded: 300 ppi gives 11811.
        int32_t pelsPerMeter;
    } cases[] = {
        {"a.bmp", 150, 150, 75, 5905},   {"b.bmp", 300, 300, 150, 11811}, {"c.bmp", 600, 600, 300, 23622},
        {"d.png", 300, 300, 150, 11811}, {"e.jpg", 300, 300, 150, 11811}, {"f.jpeg", 600, 600, 300, 23622},
    };
    TPMultiImage io;
    for (const auto& c : cases) {
        ExportCard(card, dir + "/" + c.name, io, c.ppi);
        // After each write the codec object holds no picture, so io carries nothing from one case
        // into the next.
        EXPECT_TRUE(io.Picture().Empty()) << c.name;
        TPMultiImage read;
        read.LoadFromFile(dir + "/" + c.name);
        EXPECT_EQ(read.Picture().Width(), c.width) << c.name;
        EXPECT_EQ(read.Picture().Height(), c.height) << c.name;
        // JPEG keeps whole dots per inch, which read back one off per metre.
        EXPECT_NEAR(read.Picture().XPelsPerMeter, c.pelsPerMeter, 1) << c.name;
        EXPECT_NEAR(read.Picture().YPelsPerMeter, c.pelsPerMeter, 1) << c.name;
        // ExportSize must agree with the file actually written, for the same card size and
        // resolution.
        EXPECT_EQ(ExportSize(card.CardWidth(), card.CardHeight(), c.ppi), (Point{c.width, c.height})) << c.name;
    }
    std::filesystem::remove_all(dir);
}
