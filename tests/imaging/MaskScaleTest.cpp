// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/MaskScale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace morvaine;

namespace {

// A mask from rows of '#' (shows the picture) and '.' (transparent).
Dib MaskOf(const std::vector<std::string>& rows)
{
    Dib m(int(rows[0].size()), int(rows.size()), 1);
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x)
            m.SetPixel(x, y, rows[size_t(y)][size_t(x)] == '#' ? 1 : 0);
    return m;
}

std::vector<std::string> RowsOf(const Dib& m)
{
    std::vector<std::string> rows;
    for (int y = 0; y < m.Height(); ++y) {
        std::string row;
        for (int x = 0; x < m.Width(); ++x)
            row += m.GetPixel(x, y) == 0xFFFFFF ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

} // namespace

// Whole pixels, sampled at pixel centres: each source pixel covers the same
// part of the picture as before, as the card draws a stretched mask.
TEST(ScaleMask, NearestPixelAtEachCentre)
{
    const Dib mask = MaskOf({"#.",
                             ".."});
    struct Case {
        int width, height;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {7, 5, {"###....", "###....", ".......", ".......", "......."}},
        {4, 2, {"##..", "...."}},
        {1, 1, {"."}}, // the centre lies in the bottom-right pixel
        {3, 2, {"#..", "..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Dib scaled = ScaleMask(mask, c.width, c.height);
        ASSERT_EQ(scaled.BitCount(), 1);
        EXPECT_EQ(RowsOf(scaled), c.rows);
        EXPECT_EQ(scaled.Palette(), mask.Palette());
    }
    // Shrinking drops pixels the same way.
    EXPECT_EQ(RowsOf(ScaleMask(MaskOf({"##..##", "##..##", "......"}), 3, 1)), std::vector<std::string>{"#.#"});
}

TEST(ScaleMask, LeavesFittingAndEmptyMasksAloneAndMakesOthersMonochrome)
{
    const Dib mask = MaskOf({"#.#", ".#."});
    EXPECT_TRUE(ScaleMask(mask, 3, 2) == mask);
    EXPECT_TRUE(ScaleMask(Dib(), 30, 20).Empty());

    // A mask of another depth: white shows, everything else is transparent.
    Dib colour(2, 1, 24);
    colour.SetPixel(0, 0, 0xFFFFFF);
    colour.SetPixel(1, 0, 0x808080);
    const Dib scaled = ScaleMask(colour, 4, 1);
    EXPECT_EQ(scaled.BitCount(), 1);
    EXPECT_EQ(RowsOf(scaled), std::vector<std::string>{"##.."});
}
