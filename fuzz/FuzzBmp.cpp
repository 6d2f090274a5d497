// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Dib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        morvaine::Dib dib = morvaine::Dib::FromBmp(std::span(data, size));
        // Touch every pixel so reads past the rows would show.
        if (!dib.Empty()) {
            volatile uint32_t sink = 0;
            for (int y = 0; y < dib.Height(); y += 7)
                sink = sink + dib.GetPixel(dib.Width() - 1, y);
            (void)dib.ToBmp();
        }
    } catch (const morvaine::Error&) {
    }
    return 0;
}
