// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/ImposedSheet.h"

#include "document/CardView.h"
#include "document/ObjManager.h"
#include "platform/Canvas.h"
#include "platform/Error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace morvaine::print {

namespace {

// Sheet positions may lie left of or above the sheet (a back page moved for
// alignment): floor, not truncation toward zero.
int64_t Pixel(int32_t units, int pixelsPerInch)
{
    // The product is taken in 64 bits so that large unit values times the resolution cannot
    // overflow. There are 254 card units per inch.
    const int64_t scaled = int64_t(units) * pixelsPerInch;
    // Negative values round down: -1 unit at 300 ppi is -300/254, which becomes -2, not -1.
    return scaled >= 0 ? scaled / 254 : -((-scaled + 253) / 254);
}

Rect PixelRect(const Rect& r, int pixelsPerInch)
{
    // Each edge is converted on its own, so the pixel width is the difference of two floored
    // edges.
    return {int32_t(Pixel(r.Left, pixelsPerInch)), int32_t(Pixel(r.Top, pixelsPerInch)),
            int32_t(Pixel(r.Right, pixelsPerInch)), int32_t(Pixel(r.Bottom, pixelsPerInch))};
}

// Copies a 32-bit picture onto the canvas at `at`, stood on its head when
// turned, within the canvas.
void Place(Canvas& canvas, const Dib& picture, Point at, bool turned)
{
    const int w = picture.Width(), h = picture.Height();
    for (int y = 0; y < h; ++y) {
        // A turned picture is mirrored on both axes, which is a half turn. Rows and pixels outside
        // the canvas are clipped one by one.
        const int ty = at.y + (turned ? h - 1 - y : y);
        if (ty < 0 || ty >= canvas.Height())
            continue;
        const auto* src = reinterpret_cast<const uint32_t*>(picture.Row(y));
        uint32_t* dst = canvas.Scanline(ty);
        for (int x = 0; x < w; ++x) {
            const int tx = at.x + (turned ? w - 1 - x : x);
            if (tx >= 0 && tx < canvas.Width())
                dst[tx] = src[x];
        }
    }
}

// A fold mark or line, about a third of a millimetre wide; dashed in 3 mm
// strokes with 2 mm gaps.
void DrawSegment(Canvas& canvas, const Segment& s, int pixelsPerInch, bool dashed, ColorRef color = FoldMarkColor)
{
    // At 300 ppi the width is 4 pixels, about 0.34 mm, and never less than 1.
    const int width = std::max(1, pixelsPerInch / 75);
    const int64_t x0 = Pixel(s.From.x, pixelsPerInch), y0 = Pixel(s.From.y, pixelsPerInch);
    const int64_t x1 = Pixel(s.To.x, pixelsPerInch), y1 = Pixel(s.To.y, pixelsPerInch);
    // Only axis-parallel segments are drawn. Any segment whose ends differ in x is treated as
    // horizontal at y0.
    const bool vertical = x0 == x1;
    const int64_t from = vertical ? std::min(y0, y1) : std::min(x0, x1);
    const int64_t to = vertical ? std::max(y0, y1) : std::max(x0, x1);
    // An undashed segment is one stroke covering its whole length. At 300 ppi a dash is 35 pixels
    // and a gap is 23.
    const int64_t stroke = dashed ? std::max<int64_t>(1, Pixel(30, pixelsPerInch)) : to - from;
    const int64_t gap = dashed ? std::max<int64_t>(1, Pixel(20, pixelsPerInch)) : 0;
    const int64_t across = (vertical ? x0 : y0) - width / 2;
    // A segment of zero length fills nothing.
    for (int64_t at = from; at < to; at += stroke + gap) {
        const int64_t end = std::min(to, at + stroke);
        const Rect r = vertical ? Rect{int32_t(across), int32_t(at), int32_t(across + width), int32_t(end)}
                                : Rect{int32_t(at), int32_t(across), int32_t(end), int32_t(across + width)};
        canvas.FillRect(r, color);
    }
}

// White paper of the sheet's size, 32 bits.
Dib BlankSheet(Point size, int pixelsPerInch)
{
    const int64_t w = Pixel(size.x, pixelsPerInch), h = Pixel(size.y, pixelsPerInch);
    if (w < 1 || h < 1 || w > Dib::MaxSide || h > Dib::MaxSide)
        throw Error("The sheet cannot be drawn as a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels.");
    Dib sheet = Dib::Uninitialized(int(w), int(h), 32);
    // Setting every byte to 0xFF makes every pixel white.
    std::fill(sheet.Bits(), sheet.Bits() + sheet.ImageSize(), 0xFF);
    return sheet;
}

Dib Finished(const Dib& sheet, int pixelsPerInch)
{
    Dib picture = sheet.To24Bit();
    // The pixels-per-inch value is converted to pixels per metre, so 300 ppi gives 11811.
    picture.XPelsPerMeter = picture.YPelsPerMeter = int32_t(int64_t(pixelsPerInch) * 10000 / 254);
    return picture;
}

} // namespace

Dib RenderFaceToFit(const ObjManager& face, int width, int height)
{
    // The picture is allocated and whitened first, so an empty face or panel still returns blank
    // paper.
    Dib out(width, height, 32);
    std::fill(out.Bits(), out.Bits() + out.ImageSize(), 0xFF);
    if (width <= 0 || height <= 0 || face.CardWidth() <= 0 || face.CardHeight() <= 0)
        return out;
    // The larger ratio is used so that both sides fit. A face of 1050 x 1480 in a 500 x 700 panel
    // is drawn at 497 x 700, with one white pixel column on each side.
    const double scale = std::max(double(face.CardWidth()) / width, double(face.CardHeight()) / height);
    int ew = std::max(1, int(std::lround(face.CardWidth() / scale)));
    int eh = std::max(1, int(std::lround(face.CardHeight() / scale)));
    // A face of the panel's proportions covers the whole panel: a pixel
    // short would leave a white line at the fold.
    if (ew >= width - 1)
        ew = width;
    if (eh >= height - 1)
        eh = height;
    Canvas canvas(out);
    CardView view;
    view.canvas = &canvas;
    view.DeviceOrigin = {(width - ew) / 2, (height - eh) / 2};
    view.DeviceExtent = {ew, eh};
    view.CardExtent = {face.CardWidth(), face.CardHeight()};
    face.Draw(view);
    return out;
}

Dib RenderImposedPage(const FoldedCard& card, const Imposition& imposition, size_t page, int pixelsPerInch,
                      bool foldLines)
{
    // Reports the page number counted from 1.
    if (page >= imposition.Pages.size())
        throw Error("The folded card has no page " + std::to_string(page + 1) + ".");
    Dib sheet = BlankSheet(imposition.Sheet, pixelsPerInch);
    Canvas canvas(sheet);
    const ImposedPage& p = imposition.Pages[page];
    for (const PlacedFace& placed : p.Faces) {
        const Rect area = PixelRect(placed.Area, pixelsPerInch);
        // A panel that rounds to no pixels is skipped rather than drawn.
        if (area.IsEmpty())
            continue;
        const Dib face = RenderFaceToFit(card.FaceCard(placed.Which), area.Width(), area.Height());
        Place(canvas, face, {area.Left, area.Top}, placed.Turned);
    }
    // Fold ticks are always drawn solid. The dashed fold lines are drawn afterwards, over the
    // faces.
    for (const Segment& s : p.FoldMarks)
        DrawSegment(canvas, s, pixelsPerInch, false);
    if (foldLines)
        for (const Segment& s : p.FoldLines)
            DrawSegment(canvas, s, pixelsPerInch, true);
    return Finished(sheet, pixelsPerInch);
}

Dib RenderAlignmentPage(Point size, bool back, Point backShift, int pixelsPerInch)
{
    Dib sheet = BlankSheet(size, pixelsPerInch);
    Canvas canvas(sheet);
    // Only the back side is moved by backShift, and the cross is drawn in black (0) instead of the
    // mark grey.
    for (const Segment& s : AlignmentCross(size, back ? backShift : Point{}))
        DrawSegment(canvas, s, pixelsPerInch, false, 0);
    return Finished(sheet, pixelsPerInch);
}

} // namespace morvaine::print
