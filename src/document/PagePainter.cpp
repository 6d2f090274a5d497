// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/PagePainter.h"

namespace morvaine {

Rect PageRect(const CardView& view)
{
    return {view.DeviceOrigin.x, view.DeviceOrigin.y, view.DeviceOrigin.x + view.DeviceExtent.x,
            view.DeviceOrigin.y + view.DeviceExtent.y};
}

// The order of the steps matters. The white page and its shadow go first so the objects cover
// them. The dotted border comes after the objects so none of them hides it. The frame comes last,
// over everything.
void PaintPage(Canvas& canvas, CardView& view, ObjManager& card, bool keepFrame)
{
    view.canvas = &canvas;
    // Repaints at the same zoom reuse the stretched pictures.
    view.CacheScaled = true;
    const Rect page = PageRect(view);
    canvas.FillRect(page, 0xFFFFFF);
    // The two black shadow strips are 6 pixels thick, right of and below the page. Each starts 6
    // pixels in from the page's top or left, so the shadow looks cast down and to the right.
    canvas.FillRect({page.Right, page.Top + 6, page.Right + 6, page.Bottom}, 0);
    canvas.FillRect({page.Left + 6, page.Bottom, page.Right + 6, page.Bottom + 6}, 0);

    card.Draw(view);

    const Pen saved = canvas.pen;
    canvas.pen = Pen{0, 1, PenStyle::Dot, PenMode::Copy};
    const Point a = view.CardToDevice(0, 0);
    Point z = view.CardToDevice(card.CardWidth(), card.CardHeight());
    // CardToDevice of the far corner gives the first pixel past the card, so one less puts the
    // border on the card's last pixel row and column.
    z.x -= 1;
    z.y -= 1;
    const Point border[5] = {a, {z.x, a.y}, z, {a.x, z.y}, a};
    canvas.Polyline(border);
    canvas.pen = saved;
    canvas.pen.Style = PenStyle::Solid;

    if (keepFrame) {
        view.DrawFrame();
    } else if (const CardObject* o = card.GetSelected()) {
        // The sums are made in 64 bits, so Left + Width cannot overflow before narrowing to
        // int32_t.
        view.SetFrame(o->Left, o->Top, int32_t(int64_t(o->Left) + o->Width), int32_t(int64_t(o->Top) + o->Height));
        view.DrawFrame();
    }
}

} // namespace morvaine
