// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PictureLimits.h"

#include "platform/Dib.h"
#include "platform/Error.h"

#include <string>

namespace morvaine {

void CheckPictureSize(int64_t width, int64_t height, uint64_t extraBytes, int bitCount)
{
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // Non-positive sides are refused before int(width) is passed to StrideFor.
    if (width <= 0 || height <= 0)
        throw Error("The picture has an invalid size of " + size + " pixels.");
    // The side limit comes before the byte count, so the int(width) cast below always fits.
    if (width > MaxPictureSide || height > MaxPictureSide)
        throw Error("The picture is " + size + " pixels; pictures larger than " + std::to_string(MaxPictureSide) +
                    " pixels on a side cannot be loaded.");
    const uint64_t bytes = uint64_t(Dib::StrideFor(int(width), bitCount)) * uint64_t(height);
    // Testing bytes first keeps MaxPictureBytes - bytes from wrapping, and comparing extraBytes
    // against that difference avoids overflowing the sum.
    if (bytes > MaxPictureBytes || extraBytes > MaxPictureBytes - bytes)
        throw Error("The picture is " + size + " pixels and would need more than 1 GiB of memory; it cannot be loaded.");
}

} // namespace morvaine
