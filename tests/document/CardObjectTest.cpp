// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardView.h"
#include "document/ImageObject.h"
#include "document/TextObject.h"
#include "platform/FontEngine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace morvaine;

namespace {

// A device of w x h pixels showing the card window (0, 0, cw, ch) 1:1 in
// card units, white.
struct Device {
    int w, h;
    std::vector<uint32_t> px;
    Canvas canvas;
    CardView view;
    Device(int w_, int h_, ColorRef fill = 0xFFFFFF)
        : w(w_), h(h_), px(size_t(w_) * h_), canvas(px.data(), w_, h_, ptrdiff_t(w_) * 4)
    {
        canvas.FillRect({0, 0, w, h}, fill);
        view.canvas = &canvas;
        view.DeviceExtent = {w, h};
        view.CardExtent = {w, h};
    }
    ColorRef At(int x, int y) const { return canvas.GetPixel(x, y); }
    // Bounding box of pixels differing from `bg` inside r.
    Rect Ink(Rect r, ColorRef bg = 0xFFFFFF) const
    {
        Rect box{r.Right, r.Bottom, r.Left, r.Top};
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (At(x, y) != bg) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box;
    }
};

Dib Checker(int w, int h)
{
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, ((x + y) & 1) ? Rgb(200, 30, 30) : Rgb(20, 20, 180));
    return d;
}

Dib FilledMask(int w, int h, bool white)
{
    Dib m(w, h, 1);
    if (white)
        std::fill(m.Bits(), m.Bits() + m.ImageSize(), 0xFF);
    return m;
}

TextObject MakeText(std::vector<std::string> lines, uint8_t arrangement, Rect r)
{
    TextObject t;
    t.Lines = std::move(lines);
    t.Arrangement = arrangement;
    t.Font.Name = "DejaVu Sans";
    t.Font.Size = 20;
    t.Left = r.Left;
    t.Top = r.Top;
    t.Width = r.Width();
    t.Height = r.Height();
    return t;
}

} // namespace

TEST(CardObject, ContainsIncludesLeftAndTopEdgesOnly)
{
    ImageObject o;
    o.Left = 10;
    o.Top = 20;
    o.Width = 5;
    o.Height = 5;
    EXPECT_TRUE(o.Contains(10, 20));
    EXPECT_TRUE(o.Contains(14, 24));
    EXPECT_FALSE(o.Contains(15, 22));
    EXPECT_FALSE(o.Contains(12, 25));
    EXPECT_FALSE(o.Contains(9, 22));
}

TEST(CardObject, CloneIsDeepAndAssignIgnoresOtherKinds)
{
    ImageObject img;
    img.Left = 3;
    img.Width = 40;
    img.Picture = Checker(4, 4);
    img.Mask = FilledMask(4, 4, true);
    auto copy = img.Clone();
    auto& ic = static_cast<ImageObject&>(*copy);
    EXPECT_EQ(ic.Kind, KindImage);
    EXPECT_EQ(ic.Left, 3);
    EXPECT_EQ(ic.Picture, img.Picture);
    ic.Picture.SetPixel(0, 0, 0);
    EXPECT_NE(ic.Picture, img.Picture);

    TextObject text = MakeText({"a", "b"}, ArrangeRight, {1, 2, 30, 40});
    text.Font.Style = fsBold | fsUnderline;
    auto tc = text.Clone();
    EXPECT_EQ(static_cast<TextObject&>(*tc).Lines, text.Lines);
    EXPECT_EQ(static_cast<TextObject&>(*tc).Font, text.Font);
    EXPECT_EQ(static_cast<TextObject&>(*tc).Arrangement, ArrangeRight);
    EXPECT_EQ(tc->Height, 38);

    const ImageObject before = img;
    img.Assign(text);
    EXPECT_EQ(img.Left, before.Left);
    EXPECT_EQ(img.Picture, before.Picture);
    text.Assign(before);
    EXPECT_EQ(text.Lines.size(), 2u);
}

TEST(ImageObject, MaskSelectsPictureOrCard)
{
    ImageObject img;
    img.Left = 5;
    img.Top = 5;
    img.Width = 30;
    img.Height = 20;
    img.Picture = Checker(7, 5);

    Device plain(40, 30, Rgb(0, 200, 0));
    img.Draw(plain.view);

    img.Mask = FilledMask(7, 5, true);
    Device white(40, 30, Rgb(0, 200, 0));
    img.Draw(white.view);
    EXPECT_EQ(white.px, plain.px);

    // A mask of another pixel size still covers the whole rectangle.
    img.Mask = FilledMask(3, 2, true);
    Device other(40, 30, Rgb(0, 200, 0));
    img.Draw(other.view);
    EXPECT_EQ(other.px, plain.px);

    img.Mask = FilledMask(3, 2, false);
    Device black(40, 30, Rgb(0, 200, 0));
    const std::vector<uint32_t> card = black.px;
    img.Draw(black.view);
    EXPECT_EQ(black.px, card);

    // Left half of the mask white: picture on the left, card on the right.
    Dib half(2, 1, 1);
    half.SetPixel(0, 0, 1);
    img.Mask = half;
    Device mixed(40, 30, Rgb(0, 200, 0));
    img.Draw(mixed.view);
    EXPECT_EQ(mixed.At(10, 10), plain.At(10, 10));
    EXPECT_EQ(mixed.At(30, 10), Rgb(0, 200, 0));

    // Drawn through a scaled view onto its mapped rectangle only.
    img.Mask = Dib();
    Device half2(40, 30, Rgb(0, 200, 0));
    half2.view.CardExtent = {80, 60};
    img.Draw(half2.view);
    EXPECT_EQ(half2.Ink({0, 0, 40, 30}, Rgb(0, 200, 0)), (Rect{2, 2, 17, 12}));
}

TEST(ImageObject, LoadPictureSizesFromResolution)
{
    const std::string dir = ::testing::TempDir();
    Dib d(100, 50, 24);
    d.SaveToFile(dir + "/zero.bmp");
    d.XPelsPerMeter = d.YPelsPerMeter = 11811; // 300 dpi
    d.SaveToFile(dir + "/300.BMP");
    d.XPelsPerMeter = 1; // truncates to 0 dpi: taken as unset
    d.SaveToFile(dir + "/tiny.bmp");
    // So fine that 127 pixels come to less than one card unit: taken as unset
    // too, or the object could be neither seen nor selected.
    Dib fine(127, 50, 24);
    fine.XPelsPerMeter = fine.YPelsPerMeter = 10000000;
    fine.SaveToFile(dir + "/fine.bmp");

    ImageObject o;
    ASSERT_TRUE(o.LoadPicture(dir + "/zero.bmp"));
    EXPECT_EQ(o.Width, 352);
    EXPECT_EQ(o.Height, 176);
    EXPECT_EQ(o.Picture.Width(), 100);
    ASSERT_TRUE(o.LoadPicture(dir + "/300.BMP"));
    EXPECT_EQ(o.Width, 84); // 100 / (300 / 2.54) cm
    ASSERT_TRUE(o.LoadPicture(dir + "/tiny.bmp"));
    EXPECT_EQ(o.Width, 352);
    ASSERT_TRUE(o.LoadPicture(dir + "/fine.bmp"));
    EXPECT_EQ(o.Width, 448);
    EXPECT_EQ(o.Height, 176);

    // Refusals change nothing.
    const ImageObject before = o;
    std::filesystem::copy_file(dir + "/zero.bmp", dir + "/zero.png", std::filesystem::copy_options::overwrite_existing);
    EXPECT_FALSE(o.LoadPicture(dir + "/zero.png"));
    EXPECT_FALSE(o.LoadPicture(dir + "/missing.bmp"));
    Dib packed(4, 4, 32);
    packed.SaveToFile(dir + "/deep.bmp");
    EXPECT_FALSE(o.LoadPicture(dir + "/deep.bmp"));
    std::ofstream(dir + "/junk.bmp") << "BM not really";
    EXPECT_FALSE(o.LoadPicture(dir + "/junk.bmp"));
    EXPECT_EQ(o.Width, before.Width);
    EXPECT_EQ(o.Picture, before.Picture);
}

TEST(TextObject, LinesTakeEqualSlotsAndEmptyLinesKeepTheirs)
{
    TextObject t = MakeText({"Hig", "", "Hig"}, ArrangeLeft, {10, 10, 190, 160});
    Device d(200, 170);
    t.Draw(d.view);
    const int slot = 150 / 3;
    const Rect first = d.Ink({0, 10, 200, 10 + slot});
    const Rect middle = d.Ink({0, 10 + slot + 25, 200, 10 + 2 * slot});
    const Rect third = d.Ink({0, 10 + 2 * slot, 200, 170});
    EXPECT_GE(first.Top, 10);
    EXPECT_LE(first.Top, 10 + slot / 2);
    EXPECT_EQ(first.Left, third.Left);
    EXPECT_TRUE(middle.IsEmpty()) << "nothing in the middle third";
    EXPECT_EQ(third.Top - first.Top, 2 * slot);
    // The cell height is the scaled font size: 20 pt at 1 pixel per card unit.
    EXPECT_EQ(FontEngine::Instance().TextHeight(d.canvas.font), int(20 * 254 / 72.0));
}

TEST(TextObject, ArrangementsPlaceLinesInTheirSlots)
{
    const Rect r{20, 10, 280, 70};
    Device left(300, 120), center(300, 120), right(300, 120);
    MakeText({"Wide"}, ArrangeLeft, r).Draw(left.view);
    MakeText({"Wide"}, ArrangeCenter, r).Draw(center.view);
    MakeText({"Wide"}, ArrangeRight, r).Draw(right.view);
    TextObject probe = MakeText({"Wide"}, ArrangeLeft, r);
    Font f = probe.Font;
    f.CellHeight = int(20 * 254 / 72.0);
    const int w = FontEngine::Instance().TextWidth(f, "Wide");
    const Rect l = left.Ink({0, 0, 300, 120}), c = center.Ink({0, 0, 300, 120}), rr = right.Ink({0, 0, 300, 120});
    // Same glyphs, shifted by exactly the placement rule.
    EXPECT_EQ(c.Left - l.Left, (260 - w) / 2);
    EXPECT_EQ(rr.Left - l.Left, 260 - w);
    EXPECT_EQ(c.Top, l.Top);

    // Vertical, two lines: the first in the right half, the second in the left,
    // both from the top edge, reading downwards.
    Device v(300, 300);
    MakeText({"Ab", "Cd"}, ArrangeVertical, {20, 10, 220, 290}).Draw(v.view);
    const Rect firstCol = v.Ink({120, 0, 300, 300}), secondCol = v.Ink({0, 0, 120, 300});
    EXPECT_FALSE(firstCol.IsEmpty());
    EXPECT_FALSE(secondCol.IsEmpty());
    EXPECT_GE(firstCol.Left, 120);
    EXPECT_GE(secondCol.Left, 20);
    EXPECT_LT(firstCol.Top, 20);
    EXPECT_GT(firstCol.Height(), firstCol.Width()) << "a vertical line is taller than wide";
}

TEST(TextObject, FullCoverageTakesTheFontColourExactly)
{
    TextObject t = MakeText({"HHHH"}, ArrangeLeft, {0, 0, 200, 80});
    t.Font.Color = Rgb(12, 34, 210);
    t.Font.Size = 40;
    Device d(200, 80, Rgb(250, 250, 0));
    t.Draw(d.view);
    int exact = 0, other = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x) {
            const ColorRef c = d.At(x, y);
            if (c == Rgb(12, 34, 210))
                ++exact;
            else if (c != Rgb(250, 250, 0))
                ++other;
        }
    EXPECT_GT(exact, 200); // the stems of the H's
    EXPECT_GT(other, 0);   // anti-aliased edges blend
}

TEST(TextObject, FitTextToSize)
{
    TextObject t = MakeText({"Hello", "world"}, ArrangeLeft, {5, 7, 0, 0});
    t.Font.Size = 24;
    const TextBlock block = MeasureTextBlock(t);
    const int32_t w = int32_t(block.Width / 96.0 * 254), h = int32_t(block.Height / 96.0 * 254);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);

    // Fitting to exactly the measured size keeps the font size.
    FitTextToSize(t, w, h);
    EXPECT_EQ(t.Font.Size, 24);
    EXPECT_EQ(t.Width, w);
    EXPECT_EQ(t.Height, h);
    EXPECT_EQ(t.Left, 5);
    EXPECT_EQ(t.Top, 7);

    // Twice the size roughly doubles the points; far too small gives 1, never 0.
    FitTextToSize(t, 2 * w, 2 * h);
    EXPECT_NEAR(t.Font.Size, 48, 1);
    EXPECT_NEAR(t.Width, 2 * w, w / 5);
    FitTextToSize(t, 1, 1);
    EXPECT_EQ(t.Font.Size, 1);
    EXPECT_GT(t.Width, 0);

    // Vertical text exchanges width and height.
    TextObject v = MakeText({"Hello", "world"}, ArrangeVertical, {0, 0, 0, 0});
    v.Font.Size = 24;
    EXPECT_EQ(MeasureTextBlock(v).Width, block.Height);
    EXPECT_EQ(MeasureTextBlock(v).Height, block.Width);

    // An object with no text measures an "A".
    TextObject empty = MakeText({}, ArrangeLeft, {0, 0, 0, 0});
    FitTextToSize(empty, 100, 100);
    EXPECT_GT(empty.Width, 0);
    EXPECT_GT(empty.Height, 0);
}

TEST(TextObject, RemeasuredTextKeepsWhereItsArrangementReadsFrom)
{
    // A 600 x 200 text at (1000, 500) re-measured after an edit.
    const struct {
        uint8_t arrangement;
        int64_t width, height;
        int32_t left, expectWidth;
    } cases[] = {
        {ArrangeLeft, 800, 300, 1000, 800},
        {ArrangeCenter, 800, 300, 900, 800},   // the centre stays at 1300
        {ArrangeCenter, 401, 100, 1099, 401},  // half of 199, truncated
        {ArrangeRight, 800, 300, 800, 800},    // the right edge stays at 1600
        {ArrangeRight, 401, 100, 1199, 401},
        {ArrangeVertical, 800, 300, 1000, 800},
        // A size beyond the range stops at it.
        {ArrangeLeft, int64_t(INT32_MAX) + 5, 300, 1000, INT32_MAX - 1000},
        {ArrangeRight, int64_t(INT32_MAX) + 5, 300, int32_t(1600 - (int64_t(INT32_MAX) + 5)), INT32_MAX},
    };
    for (const auto& c : cases) {
        TextObject t = MakeText({"Happy"}, c.arrangement, {1000, 500, 1600, 700});
        SetRemeasuredSize(t, c.width, c.height);
        EXPECT_EQ(t.Left, c.left) << int(c.arrangement) << " " << c.width;
        EXPECT_EQ(t.Width, c.expectWidth) << int(c.arrangement) << " " << c.width;
        EXPECT_EQ(t.Top, 500);
        EXPECT_EQ(t.Height, c.height);
    }
}

TEST(TextObject, FittingAHugeTextKeepsItsFarEdgesInRange)
{
    // 30,000 "W" or 60,000 lines at the largest size measure beyond 32 bits
    // of card units; they came out negative.
    TextObject wide = MakeText({std::string(30000, 'W')}, ArrangeLeft, {5000, 7000, 5100, 7100});
    wide.Font.Size = 32767;
    FitTextToSize(wide, INT32_MAX, INT32_MAX);
    EXPECT_EQ(wide.Font.Size, 32767);
    EXPECT_EQ(wide.Width, INT32_MAX - 5000);
    EXPECT_GT(wide.Height, 0);

    TextObject tall = MakeText(std::vector<std::string>(60000, "W"), ArrangeLeft, {5000, 7000, 5100, 7100});
    tall.Font.Size = 32767;
    FitTextToSize(tall, INT32_MAX, INT32_MAX);
    EXPECT_EQ(tall.Height, INT32_MAX - 7000);
    EXPECT_GT(tall.Width, 0);
}
