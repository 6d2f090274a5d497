// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"

#include <cstdint>

namespace morvaine {

class ObjManager;

// Pixels a side of cardUnits gets at ppi pixels per inch: trunc(units / 254 x ppi).
int64_t CardPixels(int32_t cardUnits, int pixelsPerInch);

// The whole card drawn on white into a 24-bit bitmap of CardPixels on each
// side, recording its resolution. Raises Error when a side would be empty or
// larger than a bitmap may be.
Dib RenderCardPicture(const ObjManager& card, int pixelsPerInch);

} // namespace morvaine
