// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"

namespace morvaine {

// The 1-bit mask brought to a width x height picture by whole pixels,
// repeated or dropped (nearest neighbour, sampled at pixel centres as the
// card stretches a mask when it draws it), so it covers the picture as it
// did. A mask of other depth is made monochrome first. An empty mask, or one
// of that size already, comes back as it is.
Dib ScaleMask(const Dib& mask, int width, int height);

} // namespace morvaine
