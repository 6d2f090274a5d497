// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/BackgroundRules.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace morvaine;

TEST(OwnBackground, CardSizeKeptOrTakenFromThePicture)
{
    const struct {
        const char* name;
        int pw, ph;
        int32_t cardW, cardH;
        BackgroundFit fit;
        Point size;
    } cases[] = {
        {"kept", 4000, 3000, 1000, 1500, BackgroundFit::KeepCardSize, {1000, 1500}},
        {"landscape photo on a portrait card", 4000, 3000, 1000, 1500, BackgroundFit::PictureProportions,
         {1500, 1125}},
        {"portrait photo on a landscape card", 3000, 4000, 1500, 1000, BackgroundFit::PictureProportions,
         {1125, 1500}},
        {"square photo", 500, 500, 900, 550, BackgroundFit::PictureProportions, {900, 900}},
        {"truncated toward zero", 3, 1, 1000, 1000, BackgroundFit::PictureProportions, {1000, 333}},
        {"a sliver keeps one unit", 100000, 1, 1000, 1000, BackgroundFit::PictureProportions, {1000, 1}},
    };
    // PictureProportions makes the longer card side the picture's longer side and scales the other
    // side to match, truncating. For example, 4000 x 3000 on 1000 x 1500 gives 1500 x 3000 / 4000
    // x 1500 = 1125. A 3 x 1 picture gives 1000 / 3 = 333. A 100000 x 1 sliver would give 0 but is
    // held at 1.
    for (const auto& c : cases)
        EXPECT_EQ(OwnBackgroundCardSize(c.pw, c.ph, c.cardW, c.cardH, c.fit), c.size) << c.name;
}

TEST(OwnBackground, KeepingTheCardSizeCutsTheMiddleWithTheCardsProportions)
{
    const struct {
        const char* name;
        int pw, ph;
        int32_t cardW, cardH;
        Rect crop;
    } cases[] = {
        {"wider: the sides go", 400, 300, 1000, 1500, {100, 0, 300, 300}},
        {"taller: top and bottom go", 300, 400, 1500, 1000, {0, 100, 300, 300}},
        {"same proportions: all of it", 200, 300, 1000, 1500, {0, 0, 200, 300}},
        {"odd margin rounds toward the left", 11, 10, 1000, 1000, {0, 0, 10, 10}},
    };
    // The crop keeps the picture's full height or width and cuts the other to the card's
    // proportions, centred. For example, 400 x 300 with a 2:3 card keeps 300 x 2 / 3 = 200 columns
    // starting at (400 - 200) / 2 = 100. For 11 x 10 on a square card, the spare column gives a
    // margin of 1 / 2 = 0.
    for (const auto& c : cases) {
        const Rect r = OwnBackgroundCrop(c.pw, c.ph, c.cardW, c.cardH);
        EXPECT_EQ(std::tie(r.Left, r.Top, r.Right, r.Bottom),
                  std::tie(c.crop.Left, c.crop.Top, c.crop.Right, c.crop.Bottom))
            << c.name;
    }
}

TEST(OwnBackground, CutsThePixelsOfTheMiddle)
{
    // Four columns of four colours; a square card keeps the middle two.
    Dib picture(4, 2, 24);
    const ColorRef colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            picture.SetPixel(x, y, colours[x]);
    picture.XPelsPerMeter = picture.YPelsPerMeter = 2835;

    // A square card on this 4 x 2 picture keeps 2 columns from column 1. The resolution carries
    // over to the cut picture.
    const ImageObject kept = OwnBackground(picture, 800, 800, BackgroundFit::KeepCardSize);
    EXPECT_EQ(kept.Width, 800);
    EXPECT_EQ(kept.Height, 800);
    ASSERT_EQ(kept.Picture.Width(), 2);
    ASSERT_EQ(kept.Picture.Height(), 2);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(kept.Picture.GetPixel(0, y), colours[1]);
        EXPECT_EQ(kept.Picture.GetPixel(1, y), colours[2]);
    }
    EXPECT_EQ(kept.Picture.XPelsPerMeter, 2835);

    // Taking the picture's proportions leaves the pixels untouched and only sizes the card: 800 x
    // 800 becomes 800 x 400.
    const ImageObject taken = OwnBackground(picture, 800, 800, BackgroundFit::PictureProportions);
    EXPECT_EQ(taken.Width, 800);
    EXPECT_EQ(taken.Height, 400);
    EXPECT_EQ(taken.Picture, picture);

    // A palette picture is cut as well, into true colour.
    Dib grey(4, 4, 8); // a grey ramp
    grey.SetPixel(2, 1, 200);
    // A 400 x 200 card keeps 2 of the 4 rows from row 1, so the pixel set at row 1 reads back at
    // row 0.
    const ImageObject cut = OwnBackground(grey, 400, 200, BackgroundFit::KeepCardSize);
    ASSERT_EQ(cut.Picture.Height(), 2);
    EXPECT_EQ(cut.Picture.BitCount(), 24);
    EXPECT_EQ(cut.Picture.GetPixel(2, 0), Rgb(200, 200, 200));
}
