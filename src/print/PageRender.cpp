// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/PageRender.h"

#include "document/CardView.h"

#include <algorithm>
#include <cstring>

namespace morvaine::print {

// When the extent fits the caching limits, the card is drawn once into picture_; otherwise the
// constructor returns early and Draw goes through a view for each copy instead.
CopyPainter::CopyPainter(const ObjManager& card, Point extent, Point cardOrigin, Point cardExtent,
                         int64_t maxCachedPixels, const Progress& progress)
    : card_(card), extent_(extent), cardOrigin_(cardOrigin), cardExtent_(cardExtent)
{
    // The product is taken in 64 bits so that two large sides cannot overflow int: 5000 x 4000 =
    // 20,000,000 is over the default 16,777,216 pixels and is not cached.
    if (extent.x <= 0 || extent.y <= 0 || extent.x > Dib::MaxSide || extent.y > Dib::MaxSide ||
        int64_t(extent.x) * extent.y > maxCachedPixels)
        return;
    picture_ = Dib::Uninitialized(extent.x, extent.y, 32);
    // Every byte set to 0xFF makes each pixel opaque white, the same as the 0xFFFFFFFF background
    // RenderPage gives its bands.
    std::fill(picture_.Bits(), picture_.Bits() + picture_.ImageSize(), 0xFF);
    Canvas canvas(picture_);
    CardView view;
    view.canvas = &canvas;
    view.DeviceExtent = extent;
    view.CardOrigin = cardOrigin;
    view.CardExtent = cardExtent;
    // As ObjManager::Draw, an object at a time.
    for (int32_t i = 0; i < card.Count(); ++i) {
        const CardObject& o = *card.Item(i);
        // Objects outside the view are skipped, but progress below is still reported for them, so
        // done always reaches Count().
        if (view.IntersectsView(o.Left, o.Top, int32_t(int64_t(o.Left) + o.Width), int32_t(int64_t(o.Top) + o.Height)))
            o.Draw(view);
        if (progress)
            progress(i + 1, card.Count());
    }
}

void DrawCutLine(Canvas& canvas, Point o, Point e)
{
    canvas.pen = Pen{0, 1, PenStyle::Solid, PenMode::Copy};
    const Point corners[] = {o, {o.x + e.x, o.y}, {o.x + e.x, o.y + e.y}, {o.x, o.y + e.y}, o};
    canvas.Polyline(corners);
}

void CopyPainter::Draw(Canvas& canvas, Point shift, const std::vector<Point>& origins, bool cutLines) const
{
    const Rect clip = canvas.ClipRect();
    for (const Point& device : origins) {
        const Point o{device.x - shift.x, device.y - shift.y};
        const Rect dest{o.x, o.y, o.x + extent_.x, o.y + extent_.y};
        const Rect vis = dest.Intersect(clip);
        if (!vis.IsEmpty()) {
            if (!picture_.Empty()) {
                Canvas source(const_cast<Dib&>(picture_));
                // Canvas row y is picture row y - o.y, and column vis.Left is picture column
                // vis.Left - o.x, at 4 bytes a pixel: a copy at device y 70 seen in a band whose
                // top is 100 has o.y = -30, so band row 0 takes picture row 30.
                for (int y = vis.Top; y < vis.Bottom; ++y)
                    std::memcpy(canvas.Scanline(y) + vis.Left, source.Scanline(y - o.y) + (vis.Left - o.x),
                                size_t(vis.Width()) * 4);
            } else {
                CardView view;
                view.canvas = &canvas;
                view.DeviceOrigin = o;
                view.DeviceExtent = extent_;
                view.CardOrigin = cardOrigin_;
                view.CardExtent = cardExtent_;
                card_.Draw(view);
            }
        }
        // The line runs along the right and bottom edges too.
        if (cutLines && !Rect{dest.Left, dest.Top, dest.Right + 1, dest.Bottom + 1}.Intersect(clip).IsEmpty())
            DrawCutLine(canvas, o, extent_);
    }
}

void RenderPage(const CopyPainter& painter, int pageWidth, int pageHeight, const std::vector<Point>& origins,
                bool cutLines, int bandRows, const BandSink& sink, int overlap)
{
    if (pageWidth <= 0 || pageHeight <= 0)
        return;
    // bandRows is held to 1..pageHeight and overlap to under bandRows, so each band moves at least
    // one row further and the loop ends.
    bandRows = std::clamp(bandRows, 1, pageHeight);
    overlap = std::clamp(overlap, 0, bandRows - 1);
    std::vector<uint32_t> band(size_t(pageWidth) * size_t(bandRows));
    for (int next = 0; next < pageHeight;) {
        // With pageHeight 250, bandRows 100 and overlap 10, the bands are rows 0..99, 90..189 and
        // 180..249 (70 rows).
        const int top = next == 0 ? 0 : next - overlap;
        const int rows = std::min(bandRows, pageHeight - top);
        next = top + rows;
        // Only the rows this band uses are whitened; the buffer is reused from band to band.
        std::fill(band.begin(), band.begin() + ptrdiff_t(size_t(pageWidth) * rows), 0xFFFFFFFFu);
        Canvas canvas(band.data(), pageWidth, rows, ptrdiff_t(pageWidth) * 4);
        painter.Draw(canvas, {0, top}, origins, cutLines);
        // The pixels belong to the reused buffer, so the sink must copy what it keeps before
        // returning.
        sink(top, rows, band.data(), pageWidth);
    }
}

} // namespace morvaine::print
