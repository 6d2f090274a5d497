// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/ObjManager.h"

#include <string>

namespace morvaine {

// A page's size in PDF points (1/72 inch).
struct PageSize {
    double Width;
    double Height;
};

// The card's physical size: card units are tenths of a millimetre, 254 to
// the inch, as the printed page and the picture export count them.
PageSize CardPageSize(int32_t cardWidth, int32_t cardHeight);

// Writes the card as a one-page PDF of its physical size. Pictures go in at
// their own resolution, compressed losslessly, or as the JPEG file they were
// read from while they still hold its pixels; masks as soft masks. Text stays
// text: the glyphs of subsets of the font files, placed as the picture
// export at pixelsPerInch places them, so both show the same lines. Raises
// Error as WriteCardPicture does.
void WriteCardPdf(const ObjManager& card, const std::string& path, int pixelsPerInch);

} // namespace morvaine
