// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardBands.h"
#include "document/ImageObject.h"
#include "document/ObjManager.h"
#include "document/TextObject.h"
#include "platform/Canvas.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace morvaine;

namespace {

// Background gradient, a masked picture crossing band edges, and a text.
std::unique_ptr<ObjManager> Card()
{
    auto card = std::make_unique<ObjManager>();
    ImageObject bg;
    // A 64 x 40 picture is shown at 900 x 550, so both the whole render and the banded one have to
    // scale it.
    bg.Picture = Dib(64, 40, 24);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            bg.Picture.SetPixel(x, y, Rgb(uint8_t(x * 4), uint8_t(y * 6), uint8_t(200 - x - y)));
    bg.Width = 900;
    bg.Height = 550;
    card->SetBackground(bg);
    auto picture = std::make_unique<ImageObject>();
    picture->Picture = Dib(30, 30, 24);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            picture->Picture.SetPixel(x, y, Rgb(uint8_t(x * 8), 0, uint8_t(y * 8)));
    // The 1-bit mask sets only x 3 to 26 and y 5 to 24, so the masked edge falls inside the
    // picture's area rather than on its border.
    picture->Mask = Dib(30, 30, 1);
    for (int y = 5; y < 25; ++y)
        for (int x = 3; x < 27; ++x)
            picture->Mask.SetPixel(x, y, 1);
    picture->Left = 133;
    picture->Top = 77;
    picture->Width = 401;
    picture->Height = 333;
    card->Add(std::move(picture));
    auto text = std::make_unique<TextObject>();
    text->Lines = {"Bands", "of rows"};
    text->Font.Name = "DejaVu Sans";
    text->Font.Size = 14;
    text->Font.Color = Rgb(20, 30, 200);
    text->Left = 420;
    text->Top = 180;
    text->Width = 400;
    text->Height = 220;
    card->Add(std::move(text));
    return card;
}

} // namespace

TEST(CardBands, GiveThePixelsOfTheWholeRenderingInAnyRowOrder)
{
    const auto card = Card();
    // Not the card's proportions: the right part stays white.
    for (const auto& [w, h] : {std::pair{241, 139}, std::pair{160, 120}}) {
        Dib whole(w, h, 32);
        // Every byte, the fourth one included, starts as 0xFF, so wherever the card draws nothing
        // the reference keeps those bytes.
        std::memset(whole.Bits(), 0xFF, whole.ImageSize());
        card->RenderToBitmap(whole);
        const Canvas reference(whole);

        // Three-row bands are read top-down, and each Row32 must match the one-shot render byte
        // for byte, at 4 bytes per pixel.
        CardBands down(*card, w, h, 3);
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(down.Row32(y), reference.Scanline(y), size_t(w) * 4), 0) << w << " row " << y;
        // Each band is drawn once. For h = 139 that is (139 + 2) / 3 = 47 bands, the rounded-up
        // quotient.
        EXPECT_EQ(down.BandsDrawn(), (h + 2) / 3);

        // Five-row bands are read bottom-up, so the bands are asked for in reverse order.
        CardBands up(*card, w, h, 5);
        for (int y = h - 1; y >= 0; --y) {
            const uint8_t* bgr = up.RowBgr(y);
            for (int x = 0; x < w; ++x) {
                const uint32_t px = reference.Scanline(y)[x];
                // RowBgr gives 3 bytes per pixel. The first byte is compared with the lowest byte
                // of the 32-bit reference pixel, and the top byte is ignored.
                ASSERT_EQ(bgr[3 * x] | bgr[3 * x + 1] << 8 | bgr[3 * x + 2] << 16, px & 0xFFFFFF) << x << ", " << y;
            }
        }
        // For h = 120 the count is (120 + 4) / 5 = 24, so the reverse order still draws each band
        // only once.
        EXPECT_EQ(up.BandsDrawn(), (h + 4) / 5);
    }
}

TEST(CardBands, DefaultBandsStayWithinTheirBudget)
{
    const auto card = Card();
    // With no band height given, the height comes from DefaultBandBytes, and an 8000-pixel row
    // takes 32,000 bytes.
    CardBands bands(*card, 8000, 9000);
    EXPECT_LE(size_t(bands.BandRows()) * 8000 * 4, CardBands::DefaultBandBytes);
    // However wide the row, a band holds at least one row.
    EXPECT_GE(bands.BandRows(), 1);
}
