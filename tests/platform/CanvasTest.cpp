// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Canvas.h"

#include <gtest/gtest.h>

using namespace morvaine;

namespace {

// Exercises Canvas drawing on 32-bit pixel buffers: clipped fills, lines with pen styles and
// modes, stretched blits under raster operations and stretch modes, palette substitution, masked
// blits, coverage blending and drawing straight into a Dib. Each test builds a Surface, which owns
// a pixel vector and a Canvas over it, draws, and reads pixels back through GetPixel. Gradient
// gives a 24-bit source whose pixels differ by position, so sampling mistakes show. Several tests
// draw the same result two ways and compare the surfaces pixel for pixel instead of checking fixed
// values.
struct Surface {
    int w, h;
    std::vector<uint32_t> px;
    Canvas canvas;
    // Members initialise in declaration order, so px exists before canvas takes px.data(); the
    // stride is four bytes per pixel.
    Surface(int w_, int h_, ColorRef fill = 0xFFFFFF)
        : w(w_), h(h_), px(size_t(w_) * h_), canvas(px.data(), w_, h_, ptrdiff_t(w_) * 4)
    {
        // The default fill is white, which the clip test below relies on to tell untouched pixels
        // apart.
        canvas.FillRect({0, 0, w, h}, fill);
    }
    ColorRef At(int x, int y) const { return canvas.GetPixel(x, y); }
};

// The uint8_t casts wrap, so red repeats past x = 6 (7 * 40 = 280 becomes 24); blue mixes both
// coordinates.
Dib Gradient(int w, int h)
{
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, Rgb(uint8_t(x * 40), uint8_t(y * 40), uint8_t(x * 7 + y)));
    return d;
}

} // namespace

// Rect {2, 3, 5, 4} is half-open: columns 2 to 4 of row 3 only, so (5, 3) and (2, 4) keep the
// black fill.
TEST(Canvas, FillRectExcludesRightAndBottomEdges)
{
    Surface s(10, 10, 0);
    s.canvas.FillRect({2, 3, 5, 4}, 0x0000FF);
    EXPECT_EQ(s.At(2, 3), 0x0000FFu);
    EXPECT_EQ(s.At(4, 3), 0x0000FFu);
    EXPECT_EQ(s.At(5, 3), 0u);
    EXPECT_EQ(s.At(2, 4), 0u);
    // The clip limits every primitive.
    s.canvas.SetClipRect({0, 0, 3, 10});
    s.canvas.FillRect({0, 0, 10, 10}, 0x00FF00);
    EXPECT_EQ(s.At(2, 9), 0x00FF00u);
    EXPECT_EQ(s.At(3, 9), 0u);
}

TEST(Canvas, LineToExcludesTheEndPointAndXorPolylineUndoesItself)
{
    Surface s(20, 20, 0x123456);
    s.canvas.pen = Pen{0xFFFFFF, 1, PenStyle::Solid, PenMode::Copy};
    s.canvas.MoveTo(1, 1);
    // The line covers x = 1 to 4; the end point (5, 1) stays untouched.
    s.canvas.LineTo(5, 1);
    EXPECT_EQ(s.At(4, 1), 0xFFFFFFu);
    EXPECT_EQ(s.At(5, 1), 0x123456u);

    Surface t(20, 20, 0x123456);
    const std::vector<uint32_t> before = t.px;
    t.canvas.pen = Pen{0xFFFFFF, 1, PenStyle::Solid, PenMode::Xor};
    const Point square[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}, {2, 2}};
    // Under Xor a corner drawn by both of its segments would cancel back to the fill, so the check
    // proves each segment leaves out its end point. The second pass then restores every pixel.
    t.canvas.Polyline(square);
    // Every corner is set exactly once by a closed polyline.
    for (Point p : {Point{2, 2}, Point{12, 2}, Point{12, 12}, Point{2, 12}})
        EXPECT_EQ(t.At(p.x, p.y), 0x123456u ^ 0xFFFFFFu) << p.x << "," << p.y;
    t.canvas.Polyline(square);
    EXPECT_EQ(t.px, before);
}

TEST(Canvas, DottedPenSkipsPixels)
{
    Surface s(20, 3, 0);
    s.canvas.pen = Pen{0xFFFFFF, 1, PenStyle::Dot, PenMode::Copy};
    s.canvas.MoveTo(0, 1);
    s.canvas.LineTo(10, 1);
    int set = 0;
    for (int x = 0; x < 10; ++x)
        set += s.At(x, 1) == 0xFFFFFFu;
    // The dot pattern is not pinned down; only some, but not all, of the ten pixels may be set.
    EXPECT_GT(set, 2);
    EXPECT_LT(set, 10);
}

TEST(Canvas, RasterOperationsCombinePerChannel)
{
    Dib src(1, 1, 24);
    src.SetPixel(0, 0, Rgb(0xF0, 0x0F, 0xAA));
    const ColorRef dst = Rgb(0x3C, 0x3C, 0x55);
    struct Case {
        Rop rop;
        ColorRef expected;
    } cases[] = {
        {Rop::SrcCopy, Rgb(0xF0, 0x0F, 0xAA)},
        {Rop::SrcInvert, Rgb(0xF0 ^ 0x3C, 0x0F ^ 0x3C, 0xAA ^ 0x55)},
        {Rop::SrcAnd, Rgb(0xF0 & 0x3C, 0x0F & 0x3C, 0xAA & 0x55)},
        {Rop::SrcPaint, Rgb(0xF0 | 0x3C, 0x0F | 0x3C, 0xAA | 0x55)},
    };
    for (const Case& c : cases) {
        Surface s(2, 2, dst);
        // A 1 x 1 destination touches only (0, 0); (1, 0) must keep dst.
        s.canvas.StretchBlt({0, 0, 1, 1}, src, c.rop);
        EXPECT_EQ(s.At(0, 0), c.expected);
        EXPECT_EQ(s.At(1, 0), dst);
    }
}

TEST(Canvas, NearestSamplesPixelCentres)
{
    // 4 source columns onto 3 and onto 8: floor((dx + 0.5) * 4 / n).
    Dib src(4, 1, 24);
    for (int x = 0; x < 4; ++x)
        src.SetPixel(x, 0, Rgb(uint8_t(x), 0, 0));
    Surface s(8, 2);
    s.canvas.StretchBlt({0, 0, 3, 1}, src, Rop::SrcCopy);
    // Onto 3 columns: dx = 0, 1, 2 give floor(0.67) = 0, floor(2) = 2 and floor(3.33) = 3. Onto 8
    // the formula reduces to dx / 2.
    EXPECT_EQ(s.At(0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(s.At(1, 0), Rgb(2, 0, 0));
    EXPECT_EQ(s.At(2, 0), Rgb(3, 0, 0));
    s.canvas.StretchBlt({0, 1, 8, 2}, src, Rop::SrcCopy);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(s.At(x, 1), Rgb(uint8_t(x / 2), 0, 0));
}

TEST(Canvas, ClippedStretchEqualsTheVisibleWindowOfTheFullOne)
{
    const Dib src = Gradient(13, 9);
    for (StretchMode mode : {StretchMode::ColorOnColor, StretchMode::Halftone, StretchMode::Smooth}) {
        for (Rect dest : {Rect{-7, -3, 45, 30}, Rect{2, 1, 8, 6}, Rect{0, 0, 40, 5}}) {
            Surface full(40, 30), part(40, 30);
            full.canvas.StretchBlt(dest, src, Rop::SrcCopy, mode);
            // The window straddles the parts of each destination, including one that starts off
            // the surface. Sampling must not shift when clipped, and nothing outside may change
            // from white.
            part.canvas.SetClipRect({5, 4, 17, 11});
            part.canvas.StretchBlt(dest, src, Rop::SrcCopy, mode);
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const bool inside = x >= 5 && x < 17 && y >= 4 && y < 11;
                    ASSERT_EQ(part.At(x, y), inside ? full.At(x, y) : 0xFFFFFFu)
                        << int(mode) << " at " << x << "," << y;
                }
        }
    }
}

TEST(Canvas, HalftoneAveragesAndSmoothInterpolates)
{
    // 2 x 1 black and white: halved to one pixel it averages to grey.
    Dib bw(2, 1, 24);
    bw.SetPixel(1, 0, Rgb(255, 255, 255));
    Surface s(4, 4);
    s.canvas.StretchBlt({0, 0, 1, 1}, bw, Rop::SrcCopy, StretchMode::Halftone);
    // Black and white average to 127.5, which comes out as 128.
    EXPECT_EQ(s.At(0, 0), Rgb(128, 128, 128));
    // Doubled in halftone it repeats; in smooth the inner pixels blend.
    s.canvas.StretchBlt({0, 1, 4, 2}, bw, Rop::SrcCopy, StretchMode::Halftone);
    EXPECT_EQ(s.At(1, 1), Rgb(0, 0, 0));
    EXPECT_EQ(s.At(2, 1), Rgb(255, 255, 255));
    s.canvas.StretchBlt({0, 2, 4, 3}, bw, Rop::SrcCopy, StretchMode::Smooth);
    EXPECT_EQ(s.At(0, 2), Rgb(0, 0, 0));
    EXPECT_EQ(s.At(3, 2), Rgb(255, 255, 255));
    const uint8_t mid = RedOf(s.At(1, 2));
    EXPECT_GT(mid, 0);
    // The inner smooth pixel lies strictly between black and the grey midpoint.
    EXPECT_LT(mid, 128);
    // A flat picture stays exactly flat in every mode and scale.
    Dib flat(7, 5, 24);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            flat.SetPixel(x, y, Rgb(10, 200, 77));
    for (StretchMode mode : {StretchMode::Halftone, StretchMode::Smooth})
        for (Rect r : {Rect{0, 0, 3, 2}, Rect{0, 0, 40, 30}, Rect{0, 0, 3, 30}}) {
            Surface f(40, 30);
            f.canvas.StretchBlt(r, flat, Rop::SrcCopy, mode);
            // Both far corners are checked because edge samples are where rounding or overreach
            // would show first.
            EXPECT_EQ(f.At(r.Right - 1, r.Bottom - 1), Rgb(10, 200, 77));
            EXPECT_EQ(f.At(r.Left, r.Top), Rgb(10, 200, 77));
        }
}

TEST(Canvas, MonochromePaletteCanBeSubstitutedForOneBlit)
{
    Dib mono(2, 1, 1);
    mono.SetPixel(1, 0, 1);
    const std::vector<RgbQuad> red = {RgbQuad::FromColorRef(Rgb(255, 0, 0)), RgbQuad::FromColorRef(Rgb(0, 0, 255))};
    Surface s(2, 1);
    s.canvas.StretchBlt({0, 0, 2, 1}, mono, Rop::SrcCopy, &red);
    EXPECT_EQ(s.At(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(s.At(1, 0), Rgb(0, 0, 255));
    s.canvas.StretchBlt({0, 0, 2, 1}, mono, Rop::SrcCopy);
    // Without the substitute table the mono picture uses its own palette, here black for 0 and
    // white for 1, so the red and blue table applies to that one call only.
    EXPECT_EQ(s.At(0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(s.At(1, 0), Rgb(255, 255, 255));
}

TEST(Canvas, MaskedBlitEqualsTheThreeRasterOperations)
{
    const Dib picture = Gradient(5, 4);
    Dib mask(3, 2, 1);
    mask.SetPixel(0, 0, 1);
    mask.SetPixel(2, 1, 1);
    // Index 0 becomes white and 1 black. The XOR-AND-XOR sequence then keeps dst where mask bits
    // are 0 and shows the picture where they are 1.
    const std::vector<RgbQuad> swapped = {RgbQuad{255, 255, 255, 0}, RgbQuad{0, 0, 0, 0}};
    for (StretchMode maskMode : {StretchMode::ColorOnColor, StretchMode::Halftone}) {
        Surface three(12, 9, Rgb(9, 99, 199)), one(12, 9, Rgb(9, 99, 199));
        const Rect dest{1, 1, 11, 8};
        three.canvas.StretchBlt(dest, picture, Rop::SrcInvert, StretchMode::ColorOnColor);
        three.canvas.StretchBlt(dest, mask, Rop::SrcAnd, maskMode, &swapped);
        three.canvas.StretchBlt(dest, picture, Rop::SrcInvert, StretchMode::ColorOnColor);
        one.canvas.MaskedStretchBlt(dest, picture, StretchMode::ColorOnColor, mask, maskMode);
        EXPECT_EQ(one.px, three.px);
    }
}

TEST(Canvas, CoverageBlendGivesTheExactColourAtFullCoverage)
{
    Surface s(3, 1, Rgb(0, 0, 0));
    const uint8_t cov[3] = {255, 128, 0};
    s.canvas.BlendCoverage(0, 0, cov, 3, 1, 3, Rgb(200, 100, 50));
    EXPECT_EQ(s.At(0, 0), Rgb(200, 100, 50));
    // Half coverage of black: 200 * 128 / 255 gives 100, then 50 and 25.
    EXPECT_EQ(s.At(1, 0), Rgb(100, 50, 25));
    EXPECT_EQ(s.At(2, 0), Rgb(0, 0, 0));
    // Clipped at the surface edges without touching memory outside.
    s.canvas.BlendCoverage(-2, -1, cov, 3, 1, 3, Rgb(1, 2, 3));
    s.canvas.BlendCoverage(2, 0, cov, 3, 1, 3, Rgb(1, 2, 3));
    EXPECT_EQ(s.At(2, 0), Rgb(1, 2, 3));
}

TEST(Canvas, DrawsIntoA32BitDib)
{
    Dib d(3, 2, 32);
    Canvas c(d);
    c.FillRect({0, 0, 1, 1}, Rgb(10, 20, 30));
    EXPECT_EQ(d.GetPixel(0, 0), Rgb(10, 20, 30));
    EXPECT_EQ(d.GetPixel(0, 1), 0u);
    Dib rgb(1, 1, 24);
    // A Canvas can only wrap a 32-bit Dib; a 24-bit one throws Error.
    EXPECT_THROW(Canvas{rgb}, Error);
}
