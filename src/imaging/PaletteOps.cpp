// SPDX-License-Identifier: GPL-3.0-or-later
// Palette pictures' colour tables.
#include "imaging/RasterOps.h"

#include "imaging/RasterRows.h"

#include <string>
#include <vector>

namespace morvaine {

using namespace raster;

void SetMonochromeColors(Dib& dib, ColorRef color0, ColorRef color1)
{
    RaisingErrors("change the picture's colours", [&] {
        // Only 1-bit pictures change; any other format returns untouched.
        if (dib.Format() != PixelFormat::Bits1)
            return;
        auto& pal = dib.Palette();
        // A table shorter than two entries grows to two, so both colours have a slot.
        if (pal.size() < 2)
            pal.resize(2);
        pal[0] = RgbQuad::FromColorRef(color0);
        pal[1] = RgbQuad::FromColorRef(color1);
    });
}

void WritePalette(Dib& dib, int count, const RgbQuad* entries)
{
    auto& pal = dib.Palette();
    // Fewer entries than the table holds change just the first count; more, or a negative count,
    // raise Error.
    if (count < 0 || size_t(count) > pal.size())
        throw Error("The colour table has " + std::to_string(pal.size()) + " entries, not " + std::to_string(count));
    // Only blue, green and red are copied, so each entry keeps its Reserved byte.
    for (int i = 0; i < count; ++i) {
        pal[size_t(i)].Blue = entries[i].Blue;
        pal[size_t(i)].Green = entries[i].Green;
        pal[size_t(i)].Red = entries[i].Red;
    }
}

} // namespace morvaine
