// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/MaskScale.h"

#include <cstring>
#include <vector>

namespace morvaine {

Dib ScaleMask(const Dib& mask, int width, int height)
{
    // An empty mask comes back as it is, and so does a 1-bit mask already width x height; any
    // other size or depth builds a new bitmap.
    if (mask.Empty() || (mask.Width() == width && mask.Height() == height && mask.BitCount() == 1))
        return mask;
    const Dib mono = mask.BitCount() == 1 ? Dib() : mask.ToMonochrome();
    // from is the 1-bit source: the mask itself, or the monochrome copy held in mono for as long
    // as from is used.
    const Dib& from = mask.BitCount() == 1 ? mask : mono;
    const int64_t sw = from.Width(), sh = from.Height();
    Dib out(width, height, 1, from.Palette());
    // Source column of each destination column: floor((x + 0.5) * sw / width).
    std::vector<int> column(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        column[size_t(x)] = int((2 * int64_t(x) + 1) * sw / (2 * int64_t(width)));
    int previous = -1;
    for (int y = 0; y < height; ++y) {
        const int sy = int((2 * int64_t(y) + 1) * sh / (2 * int64_t(height)));
        uint8_t* row = out.Row(y);
        // Rows that sample the same source row copy the row above whole; previous starts at -1, so
        // row 0 is always sampled.
        if (sy == previous) {
            std::memcpy(row, out.Row(y - 1), size_t(out.Stride()));
            continue;
        }
        previous = sy;
        const uint8_t* in = from.Row(sy);
        for (int x = 0; x < width; ++x) {
            const int sx = column[size_t(x)];
            // Pixel sx is bit 7 - (sx & 7) of byte sx >> 3, most significant bit first.
            if (in[sx >> 3] & (0x80 >> (sx & 7)))
                row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    return out;
}

} // namespace morvaine
