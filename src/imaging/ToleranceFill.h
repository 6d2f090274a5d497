// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"

namespace morvaine {

// Paints `fill` (black or white) into the 1-bit mask over the 4-connected
// region around (px, py) whose picture colours lie within `tolerance`
// (clamped to 0 ... 127) of the clicked colour in each channel. Mask pixels
// that already carry the fill colour stop the region. The seed itself is
// always painted. The mask must be 1 bit with the picture's size; Error
// otherwise. Pending spans live in a work list, so a fill over a whole large
// picture needs no deep call stack and each span is listed at most once.
void ToleranceFill(const Dib& picture, Dib& mask, int px, int py, int tolerance, ColorRef fill);

} // namespace morvaine
