// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardPicture.h"

#include "document/ObjManager.h"
#include "platform/Error.h"

#include <algorithm>
#include <string>

namespace morvaine {

// 254 units per inch makes a card unit a tenth of a millimetre. At 300 ppi, 2100 units gives
// 630000 / 254 = 2480 pixels, truncated.
int64_t CardPixels(int32_t cardUnits, int pixelsPerInch)
{
    return int64_t(cardUnits) * pixelsPerInch / 254;
}

Dib RenderCardPicture(const ObjManager& card, int pixelsPerInch)
{
    const int64_t w = CardPixels(card.CardWidth(), pixelsPerInch);
    const int64_t h = CardPixels(card.CardHeight(), pixelsPerInch);
    if (w < 1 || h < 1 || w > Dib::MaxSide || h > Dib::MaxSide)
        throw Error("The card cannot be drawn as a picture of " + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels.");
    Dib bitmap = Dib::Uninitialized(int(w), int(h), 32);
    // The bitmap is not cleared when made, so every byte is set to 0xFF to give a white, opaque
    // background first.
    std::fill(bitmap.Bits(), bitmap.Bits() + bitmap.ImageSize(), 0xFF);
    card.RenderToBitmap(bitmap);
    Dib picture = bitmap.To24Bit();
    // Pixels per metre are 10000 / 254 times ppi: 300 ppi gives 11811.
    picture.XPelsPerMeter = picture.YPelsPerMeter = int32_t(int64_t(pixelsPerInch) * 10000 / 254);
    return picture;
}

} // namespace morvaine
