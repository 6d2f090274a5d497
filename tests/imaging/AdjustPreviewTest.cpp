// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/AdjustPreview.h"

#include "imaging/RasterOps.h"

#include <gtest/gtest.h>

using namespace morvaine;

namespace {

// A 24-bit picture with a different colour in every pixel.
Dib Colourful(int width, int height)
{
    Dib d(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            d.SetPixel(x, y, Rgb(uint8_t(x * 37 + y), uint8_t(y * 53 + 11), uint8_t((x ^ y) * 29)));
    return d;
}

} // namespace

TEST(AdjustPreview, SizeAndPlaceInTheBox)
{
    struct Case {
        int width, height;
        Point size, origin;
    } cases[] = {
        {400, 100, {200, 50}, {0, 75}},
        {100, 400, {50, 200}, {75, 0}},
        {6000, 4000, {200, 133}, {0, 33}},
        {30, 20, {200, 133}, {0, 33}},   // small pictures are enlarged
        {200, 200, {200, 200}, {0, 0}},
        {3, 7, {85, 200}, {57, 0}},      // 3 / (7 / 200) = 85.71...; 7 / (7 / 200) is 199.99...
        {1, 10000, {1, 200}, {99, 0}},   // a sliver keeps one column
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdjustPreviewSize(c.width, c.height), c.size) << c.width << " x " << c.height;
        const Dib preview = MakeAdjustPreview(Dib(c.width, c.height, 24));
        EXPECT_EQ((Point{preview.Width(), preview.Height()}), c.size);
        EXPECT_EQ(preview.BitCount(), 32);
        EXPECT_EQ(AdjustPreviewOrigin(preview), c.origin);
    }
    EXPECT_EQ(AdjustPreviewSize(0, 100), (Point{0, 0}));
    EXPECT_TRUE(MakeAdjustPreview(Dib()).Empty());
    EXPECT_EQ(AdjustPreviewOrigin(Dib()), (Point{100, 100}));
}

TEST(AdjustPreview, WholePictureIsAveragedIn)
{
    // Left half red, right half blue, in a palette picture.
    Dib picture(400, 100, 8, {RgbQuad{0, 0, 255, 0}, RgbQuad{255, 0, 0, 0}});
    for (int y = 0; y < 100; ++y)
        for (int x = 200; x < 400; ++x)
            picture.SetPixel(x, y, 1);
    const Dib preview = MakeAdjustPreview(picture);
    EXPECT_EQ(preview.GetPixel(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(preview.GetPixel(99, 49), Rgb(255, 0, 0));
    EXPECT_EQ(preview.GetPixel(100, 0), Rgb(0, 0, 255));
    EXPECT_EQ(preview.GetPixel(199, 49), Rgb(0, 0, 255));
}

TEST(AdjustPreview, AdjustsACopyOfTheSource)
{
    const Dib source = MakeAdjustPreview(Colourful(300, 120));
    const Dib kept = source;

    Dib expected = source;
    AdjustHSV(expected, 120, 30, -20);
    EXPECT_EQ(HsvPreview(source, 120, 30, -20), expected);
    expected = source;
    AdjustBrightnessContrast(expected, -40, 25);
    EXPECT_EQ(BrightnessContrastPreview(source, -40, 25), expected);
    EXPECT_EQ(source, kept);

    // A full turn of hue previews as no turn; zero brightness and contrast change nothing.
    EXPECT_EQ(HsvPreview(source, 360, 0, 0), HsvPreview(source, 0, 0, 0));
    EXPECT_EQ(BrightnessContrastPreview(source, 0, 0), source);
    // Pure red turned by 120 degrees is pure green.
    Dib red(2, 2, 32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            red.SetPixel(x, y, Rgb(255, 0, 0));
    EXPECT_EQ(HsvPreview(red, 120, 0, 0).GetPixel(1, 1), Rgb(0, 255, 0));
}
