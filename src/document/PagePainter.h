// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/CardView.h"
#include "document/ObjManager.h"

namespace morvaine {

// The page as the canvas view paints it, inside the canvas clip: the white
// page with its 6-pixel shadow, the objects through the view, the dotted
// border and the selection frame. Free of widgets, so benchmarks run it.
// keepFrame draws the view's current frame (one being dragged) instead of
// the selected object's.
void PaintPage(Canvas& canvas, CardView& view, ObjManager& card, bool keepFrame);

// The page rectangle: the device window of the view.
Rect PageRect(const CardView& view);

} // namespace morvaine
