// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzDecoded.h"

// Every reader behind the picture component, chosen the way a file of an
// unknown extension is: by its first bytes. EPS is left out: it runs
// Ghostscript, which is fuzzed by its own makers, not here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morvaine::codecs;
    const PictureFormat format = FormatFromContents(std::span<const uint8_t>(data, size));
    if (format == PictureFormat::Unknown || format == PictureFormat::Eps)
        return 0;
    return FuzzDecode(data, size, [&](std::span<const uint8_t> bytes) {
        return DecodePicture(bytes, format, int(size % 3));
    });
}
