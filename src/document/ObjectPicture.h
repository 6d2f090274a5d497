// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"

namespace morvaine {

class CardObject;

// Pixels a side of `units` card units takes at `pixelsPerInch`, at least 1.
int ObjectPixels(int32_t units, int pixelsPerInch);

// The resolution an object is drawn at for other programs: `preferred`
// pixels per inch, less where its longer side would pass `maxSide` pixels.
int PictureResolutionFor(const CardObject& object, int preferred, int maxSide);

// One object drawn alone, at `pixelsPerInch`, as a 32-bit picture whose
// fourth byte is its cover (straight alpha: 0 where the object leaves the
// card showing). The object is drawn over black and over white; what
// changes between the two is how much of a pixel it leaves showing, so
// smoothed text edges keep their partial cover.
Dib ObjectAsPicture(const CardObject& object, int pixelsPerInch);

} // namespace morvaine
