// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#include <cstddef>
#include <cstdint>

// Every reader behind the picture component, chosen the way a file of an
// unknown extension is: by its first bytes. EPS is left out: it runs
// Ghostscript, which is fuzzed by its own makers, not here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morvaine::codecs;
    const std::span<const uint8_t> bytes(data, size);
    const PictureFormat format = FormatFromContents(bytes);
    if (format == PictureFormat::Unknown || format == PictureFormat::Eps)
        return 0;
    try {
        DecodedPicture picture = DecodePicture(bytes, format, int(size % 3));
        // Touch the corners so rows shorter than claimed would show.
        const morvaine::Dib& p = picture.Picture;
        if (p.Empty())
            return 0;
        volatile uint32_t sink = p.GetPixel(0, 0) ^ p.GetPixel(p.Width() - 1, p.Height() - 1);
        if (!picture.Mask.Empty())
            sink = sink ^ picture.Mask.GetPixel(picture.Mask.Width() - 1, picture.Mask.Height() - 1);
        (void)sink;
    } catch (const morvaine::Error&) {
    }
    return 0;
}
