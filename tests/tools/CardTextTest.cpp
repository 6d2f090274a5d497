// SPDX-License-Identifier: GPL-3.0-or-later
// Card text drawn through the card tool: characters the chosen face lacks
// come out as the face that has them draws them, emoji in their own colours.
#include "codecs/TPMultiImage.h"
#include "platform/Dib.h"
#include "platform/FontEngine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace morvaine;
namespace fs = std::filesystem;

namespace {

struct Ink {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<ColorRef> pixels;
};

class CardText : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override
    {
        dir = ::testing::TempDir() + "/cardtext-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
              "-" + std::to_string(getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // One line of black text at 40 points on a white card, rendered by the
    // real program at 150 dpi; the box around what differs from white.
    Ink Render(const std::string& text, const std::string& face)
    {
        const std::string json = dir + "/card.json", card = dir + "/card.ziv", png = dir + "/card.png";
        std::ofstream(json) << R"({"width":3000,"height":700,"background":{"color":"#FFFFFF"},"objects":[{"text":[")"
                            << text << R"("],"font":{"name":")" << face
                            << R"(","size":40,"color":"#000000"},"left":100,"top":100}]})";
        const std::string exe = MORVAINE_CARD_EXE;
        EXPECT_EQ(std::system(("'" + exe + "' build '" + json + "' '" + card + "' && '" + exe + "' render '" + card +
                               "' '" + png + "' --dpi 150")
                                  .c_str()),
                  0)
            << text << " in " << face;
        TPMultiImage image;
        image.LoadFromFile(png);
        const Dib& pic = image.Picture();
        Ink ink;
        int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
        for (int y = 0; y < pic.Height(); ++y)
            for (int x = 0; x < pic.Width(); ++x)
                if (pic.GetPixel(x, y) != Rgb(255, 255, 255)) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        if (x1 < 0)
            return ink;
        ink = {x0, y0, x1 - x0 + 1, y1 - y0 + 1, {}};
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                ink.pixels.push_back(pic.GetPixel(x, y));
        return ink;
    }
};

bool Colourful(const Ink& ink)
{
    return std::any_of(ink.pixels.begin(), ink.pixels.end(), [](ColorRef c) {
        return std::max({RedOf(c), GreenOf(c), BlueOf(c)}) - std::min({RedOf(c), GreenOf(c), BlueOf(c)}) > 80;
    });
}

} // namespace

TEST_F(CardText, CharactersTheFaceLacksAreDrawnNotBoxed)
{
    // A face with none of the line's characters draws it as the face
    // fontconfig finds for them does: Hebrew in a Latin face against the
    // same line in a face that holds Hebrew, both at the same card size.
    const Ink fallback = Render("שלום", "Lato"), direct = Render("שלום", "DejaVu Sans");
    const Ink boxes = Render("\U0010FFFD\U0010FFFD\U0010FFFD\U0010FFFD", "Lato");
    ASSERT_GT(fallback.width, 0);
    // The glyphs differ only in size (the chosen face's em), so their ink
    // keeps its proportions; four boxes are another shape.
    const double ratio = double(fallback.width) / fallback.height, directRatio = double(direct.width) / direct.height;
    EXPECT_NEAR(ratio, directRatio, 0.08 * directRatio);
    EXPECT_FALSE(boxes.width == fallback.width && boxes.height == fallback.height);
}

TEST_F(CardText, RightToLeftRunsRunRightToLeft)
{
    // Alef is far wider than yod: drawn right to left, "אי" has its wide
    // letter on the right, "יא" on the left.
    const Ink ay = Render("אי", "Lato"), ya = Render("יא", "Lato");
    ASSERT_EQ(ay.width, ya.width);
    auto inkColumns = [](const Ink& ink, int from, int to) {
        int n = 0;
        for (int y = 0; y < ink.height; ++y)
            for (int x = from; x < to; ++x)
                n += ink.pixels[size_t(y * ink.width + x)] != Rgb(255, 255, 255);
        return n;
    };
    const int half = ay.width / 2;
    EXPECT_GT(inkColumns(ay, half, ay.width), inkColumns(ay, 0, half));
    EXPECT_GT(inkColumns(ya, 0, half), inkColumns(ya, half, ya.width));
}

TEST_F(CardText, EmojiKeepTheirColoursAndSequencesDrawAsOneGlyph)
{
    const Ink cake = Render("🎂", "Lato");
    ASSERT_GT(cake.width, 20);
    EXPECT_TRUE(Colourful(cake)) << "black text, yet the cake keeps its colours";
    const char* sequences[] = {
        "❤️",         // variation selector 16
        "👍🏽",        // skin tone
        "🏳️‍🌈",     // joined sequence
        "🇩🇪",        // flag
    };
    for (const char* s : sequences) {
        const Ink ink = Render(s, "Lato");
        EXPECT_TRUE(Colourful(ink)) << s;
        // One emoji wide, not one per character of the sequence.
        EXPECT_LE(ink.width, cake.width * 3 / 2) << s;
        EXPECT_GE(ink.width, cake.width * 2 / 3) << s;
    }
    // Without the selector the heart is text: drawn in the text colour.
    EXPECT_FALSE(Colourful(Render("❤", "Lato")));
}
