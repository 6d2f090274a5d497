// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/FoldedCard.h"
#include "platform/Dib.h"
#include "print/Imposition.h"

#include <cstddef>

namespace morvaine::print {

// Light grey, so the marks guide the fold without showing on the card.
inline constexpr ColorRef FoldMarkColor = 0xB4B4B4;

// One face drawn into a width x height picture: as large as fits, its
// proportions kept, in the middle, white around it (a face of another size
// than its panel); within a pixel of the panel's proportions it fills the
// panel. 32 bits.
Dib RenderFaceToFit(const ObjManager& face, int width, int height);

// One page of the imposition as a 24-bit picture of the whole sheet at
// pixelsPerInch: white paper, each face drawn into its panel and turned as
// placed, the fold ticks, and the fold lines dashed when foldLines is set.
// A position x on the sheet is pixel trunc(x / 254 x pixelsPerInch), as for
// the card's own picture. Raises Error when a side would be empty or larger
// than a bitmap may be.
Dib RenderImposedPage(const FoldedCard& card, const Imposition& imposition, size_t page, int pixelsPerInch,
                      bool foldLines = false);

// One side of the alignment sheet: the cross in black on white, a back
// side's moved by backShift. 24 bits, as RenderImposedPage.
Dib RenderAlignmentPage(Point sheet, bool back, Point backShift, int pixelsPerInch);

} // namespace morvaine::print
