// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardView.h"

namespace morvaine {

namespace {
// Maps linearly from one origin and extent to another, in 64 bits. The division truncates toward
// zero.
int32_t Map(int64_t v, int64_t from, int64_t scaleTo, int64_t scaleFrom, int64_t to)
{
    return int32_t((v - from) * scaleTo / scaleFrom + to);
}
} // namespace

Point CardView::CardToDevice(int32_t x, int32_t y) const
{
    return {Map(x, CardOrigin.x, DeviceExtent.x, CardExtent.x, DeviceOrigin.x),
            Map(y, CardOrigin.y, DeviceExtent.y, CardExtent.y, DeviceOrigin.y)};
}

Point CardView::DeviceToCard(int32_t x, int32_t y) const
{
    return {Map(x, DeviceOrigin.x, CardExtent.x, DeviceExtent.x, CardOrigin.x),
            Map(y, DeviceOrigin.y, CardExtent.y, DeviceExtent.y, CardOrigin.y)};
}

// The edges are half-open, so an object that only touches the view's edge does not intersect it.
bool CardView::IntersectsView(int32_t left, int32_t top, int32_t right, int32_t bottom) const
{
    return left < int64_t(CardOrigin.x) + CardExtent.x && CardOrigin.x < right &&
           top < int64_t(CardOrigin.y) + CardExtent.y && CardOrigin.y < bottom;
}

void CardView::SetFrame(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Frame = {left, top, right, bottom};
    const Point p1 = CardToDevice(left, top), p2 = CardToDevice(right, bottom);
    const int32_t mx = p1.x + (p2.x - p1.x) / 2, my = p1.y + (p2.y - p1.y) / 2;
    // Eight handles run clockwise from the top middle, so index 7 is the top-left corner, and the
    // sides are split at their midpoints.
    Handles = {Point{mx, p1.y}, Point{p2.x, p1.y}, Point{p2.x, my}, Point{p2.x, p2.y},
               Point{mx, p2.y}, Point{p1.x, p2.y}, Point{p1.x, my}, Point{p1.x, p1.y}};
}

void CardView::DrawFrame()
{
    if (!canvas)
        return;
    Canvas& c = *canvas;
    const Pen saved = c.pen;
    // Drawing with an XOR pen twice restores the pixels, so the same call both shows and hides the
    // frame.
    c.pen = Pen{0xFFFFFF, 1, PenStyle::Solid, PenMode::Xor};
    // The outline starts and ends at Handles[7] to close the rectangle.
    const Point outline[9] = {Handles[7], Handles[0], Handles[1], Handles[2], Handles[3],
                              Handles[4], Handles[5], Handles[6], Handles[7]};
    c.Polyline(outline);
    for (const Point& h : Handles)
        for (int y = h.y - 2; y <= h.y + 2; ++y) {
            c.MoveTo(h.x - 2, y);
            c.LineTo(h.x + 3, y); // the end point is excluded
        }
    c.pen = saved;
}

int CardView::FrameHitTest(int32_t x, int32_t y) const
{
    const Point p = CardToDevice(x, y);
    // Handles are tested first, in device pixels within 2 of their centre. Only the first
    // HitHandleCount handles can be hit.
    for (int i = 0; i < HitHandleCount; ++i)
        if (Handles[i].x - 2 <= p.x && p.x <= Handles[i].x + 2 && Handles[i].y - 2 <= p.y && p.y <= Handles[i].y + 2)
            return i;
    // The frame test is in card units and includes all four edges.
    if (x < Frame.Left || x > Frame.Right || y < Frame.Top || y > Frame.Bottom)
        return HitOutside;
    return HitInside;
}

} // namespace morvaine
