// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardView.h"

#include <gtest/gtest.h>

using namespace morvaine;

TEST(CardView, MapsWithTruncation)
{
    CardView v;
    EXPECT_EQ(v.CardToDevice(123, -45), (Point{123, -45}));
    EXPECT_EQ(v.DeviceToCard(-7, 9), (Point{-7, 9}));

    v.DeviceExtent = {100, 100};
    v.CardExtent = {254, 254};
    EXPECT_EQ(v.CardToDevice(254, 0).x, 100);
    EXPECT_EQ(v.CardToDevice(1, 0).x, 0);
    EXPECT_EQ(v.CardToDevice(-3, 0).x, -1); // toward zero, not floor
    v.DeviceOrigin = {10, 20};
    v.CardOrigin = {500, 1000};
    EXPECT_EQ(v.CardToDevice(754, 1254), (Point{110, 120}));
    EXPECT_EQ(v.DeviceToCard(110, 120), (Point{754, 1254}));

    // 1600 % of a large card: the product does not wrap.
    CardView zoom;
    zoom.DeviceExtent = {96 * 16, 96 * 16};
    zoom.CardExtent = {254, 254};
    EXPECT_EQ(zoom.CardToDevice(3'000'000, 0).x, int32_t(int64_t(3'000'000) * 1536 / 254));
}

TEST(CardView, IntersectsViewExcludesTouchingEdges)
{
    CardView v;
    v.CardOrigin = {100, 100};
    v.CardExtent = {50, 50};
    EXPECT_TRUE(v.IntersectsView(120, 120, 130, 130));
    EXPECT_TRUE(v.IntersectsView(0, 0, 101, 101));
    EXPECT_FALSE(v.IntersectsView(0, 0, 100, 200));   // ends where the window starts
    EXPECT_FALSE(v.IntersectsView(150, 100, 160, 120)); // starts where it ends
}

TEST(CardView, FrameHandlesAndHitTest)
{
    CardView v;
    v.SetFrame(10, 20, 31, 60);
    const Point expected[8] = {{20, 20}, {31, 20}, {31, 40}, {31, 60}, {20, 60}, {10, 60}, {10, 40}, {10, 20}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v.Handles[size_t(i)], expected[i]) << i;

    struct Case {
        Point p;
        int hit;
    } cases[] = {
        {{33, 40}, 2},  // two pixels right of a handle
        {{34, 40}, 9},  // three pixels: outside the frame, no handle
        {{31, 30}, 8},  // on the right edge counts as inside
        {{15, 30}, 8},
        {{9, 30}, 9},
        {{12, 22}, 7},
        {{20, 58}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(v.FrameHitTest(c.p.x, c.p.y), c.hit) << c.p.x << "," << c.p.y;

    // All handles on one point: the lowest index wins.
    v.SetFrame(50, 50, 50, 50);
    EXPECT_EQ(v.FrameHitTest(50, 50), 0);
}

TEST(CardView, DrawingTheFrameTwiceLeavesNothing)
{
    std::vector<uint32_t> px(40 * 40, 0xFF336699);
    Canvas canvas(px.data(), 40, 40, 40 * 4);
    CardView v;
    v.canvas = &canvas;
    v.SetFrame(5, 5, 30, 38);
    v.DrawFrame();
    EXPECT_NE(px, std::vector<uint32_t>(40 * 40, 0xFF336699));
    EXPECT_EQ(canvas.GetPixel(11, 5), PixelToColorRef(0x336699 ^ 0xFFFFFF)); // top edge between handles
    // A handle is a full 5 x 5 square (its pixels off the outline are set once).
    EXPECT_EQ(canvas.GetPixel(3, 3), PixelToColorRef(0x336699 ^ 0xFFFFFF));
    EXPECT_EQ(canvas.GetPixel(2, 2), PixelToColorRef(0x336699));
    v.DrawFrame();
    EXPECT_EQ(px, std::vector<uint32_t>(40 * 40, 0xFF336699));
    // Frames partly outside the surface are clipped.
    v.SetFrame(-10, -10, 60, 20);
    v.DrawFrame();
    v.DrawFrame();
    EXPECT_EQ(px, std::vector<uint32_t>(40 * 40, 0xFF336699));
}
