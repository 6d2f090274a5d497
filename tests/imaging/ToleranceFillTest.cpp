// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ToleranceFill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <queue>
#include <random>

using namespace morvaine;

namespace {

// The region as defined: 4-connected open pixels reached from the seed, the
// seed itself always painted. Breadth first, one pixel at a time.
void ReferenceFill(const Dib& picture, Dib& mask, int px, int py, int t, ColorRef fill)
{
    t = std::clamp(t, 0, 127);
    const ColorRef seed = picture.GetPixel(px, py);
    auto near = [&](ColorRef c, int shift) { return std::abs(int((c >> shift) & 0xFF) - int((seed >> shift) & 0xFF)) <= t; };
    auto open = [&](int x, int y) {
        const ColorRef c = picture.GetPixel(x, y);
        return near(c, 0) && near(c, 8) && near(c, 16) && mask.GetPixel(x, y) != fill;
    };
    const uint32_t index = fill == 0xFFFFFF ? 1 : 0;
    std::queue<std::pair<int, int>> todo;
    mask.SetPixel(px, py, index);
    todo.push({px, py});
    while (!todo.empty()) {
        auto [x, y] = todo.front();
        todo.pop();
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= picture.Width() || ny >= picture.Height() || !open(nx, ny))
                continue;
            mask.SetPixel(nx, ny, index);
            todo.push({nx, ny});
        }
    }
}

Dib WhiteMask(int w, int h)
{
    Dib mask(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.SetPixel(x, y, 1);
    return mask;
}

} // namespace

TEST(ToleranceFill, MatchesTheRegionDefinitionOnNoisyPictures)
{
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + int(random() % 37), h = 1 + int(random() % 23);
        Dib picture(w, h, 24);
        // Few levels, so regions of similar colour form and meet.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.SetPixel(x, y, Rgb(uint8_t(random() % 4 * 40), uint8_t(random() % 2 * 30), 200));
        Dib mask = WhiteMask(w, h);
        // Some pixels already transparent.
        for (int i = 0; i < w * h / 5; ++i)
            mask.SetPixel(int(random() % w), int(random() % h), 0);
        const int px = int(random() % w), py = int(random() % h);
        const int t = std::vector<int>{0, 35, 45, 300, -4}[random() % 5];
        const ColorRef fill = random() % 2 ? 0xFFFFFF : 0;
        Dib expected = mask;
        ReferenceFill(picture, expected, px, py, t, fill);
        ToleranceFill(picture, mask, px, py, t, fill);
        ASSERT_EQ(mask.ToBmp(), expected.ToBmp()) << "round " << round << " " << w << "x" << h << " t=" << t;
    }
}

TEST(ToleranceFill, ToleranceErasingAndConnectivity)
{
    // Columns of 10, 20 and 200 grey; a diagonal pair does not connect.
    Dib picture(6, 3, 24);
    const uint8_t level[6] = {10, 10, 20, 20, 200, 10};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            picture.SetPixel(x, y, Rgb(level[x], level[x], level[x]));
    picture.SetPixel(5, 0, Rgb(200, 200, 200));
    auto transparent = [](const Dib& mask) {
        std::string s;
        for (int y = 0; y < mask.Height(); ++y)
            for (int x = 0; x < mask.Width(); ++x)
                s += mask.GetPixel(x, y) == 0 ? '#' : '.';
        return s;
    };
    struct Case {
        int t;
        const char* expected;
    } cases[] = {
        {0, "##....##....##...."},   // only the exact colour
        {10, "####..####..####.."},  // 20 is within 10 of 10
        {-3, "##....##....##...."},  // negative acts as 0
        {500, "####..####..####.."}, // above 127 acts as 127: 200 is 190 away, still out
    };
    for (const Case& c : cases) {
        Dib mask = WhiteMask(6, 3);
        ToleranceFill(picture, mask, 0, 1, c.t, 0);
        EXPECT_EQ(transparent(mask), c.expected) << c.t;
    }
    // Erasing brings the connected transparent part back; on an opaque
    // area it changes nothing.
    Dib mask = WhiteMask(6, 3);
    ToleranceFill(picture, mask, 0, 0, 10, 0);
    ToleranceFill(picture, mask, 1, 2, 0, 0xFFFFFF);
    EXPECT_EQ(transparent(mask), "..##....##....##..");
    const std::vector<uint8_t> before = mask.ToBmp();
    ToleranceFill(picture, mask, 4, 1, 0, 0xFFFFFF);
    EXPECT_EQ(mask.ToBmp(), before);
    // The mask must fit the picture.
    Dib small(3, 3, 1);
    EXPECT_THROW(ToleranceFill(picture, small, 0, 0, 0, 0), Error);
}

TEST(ToleranceFill, CoversAHugePictureWithoutDeepRecursion)
{
    // A maze of one-pixel corridors: every row a run, joined at alternate ends,
    // which a recursive fill would follow thousands of calls deep.
    const int w = 301, h = 4001;
    Dib picture(w, h, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool wall = y % 2 == 1 && x != (y % 4 == 1 ? w - 1 : 0);
            picture.SetPixel(x, y, wall ? 255 : 0);
        }
    Dib mask = WhiteMask(w, h);
    ToleranceFill(picture, mask, 0, 0, 0, 0);
    EXPECT_EQ(mask.GetPixel(w / 2, h - 1), 0u);
    EXPECT_EQ(mask.GetPixel(w / 2, h - 2), 0xFFFFFFu);
    EXPECT_EQ(mask.GetPixel(0, h - 2), 0u); // the last corridor's opening
}
