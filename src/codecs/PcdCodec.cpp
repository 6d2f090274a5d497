// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvaine::codecs {

namespace {

// Where the three uncompressed images lie: 2048-byte sectors from the start.
struct PcdLayout {
    int Width, Height;
    size_t Offset;
};

PcdLayout LayoutOf(PcdImage image)
{
    switch (image) {
    case PcdImage::Base16: return {192, 128, 4 * 2048};
    case PcdImage::Base4: return {384, 256, 23 * 2048};
    case PcdImage::Base: break;
    }
    return {768, 512, 96 * 2048};
}

uint8_t Clamp(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

} // namespace

DecodedPicture DecodePcd(std::span<const uint8_t> data, PcdImage image)
{
    if (data.size() < 0x808 || std::memcmp(data.data() + 0x800, "PCD_IPI", 7) != 0)
        throw Error(data.size() < 0x808 ? "PCD: the file is truncated" : "PCD: the file is not a Photo CD picture");
    const PcdLayout layout = LayoutOf(image);
    CheckPictureSize(layout.Width, layout.Height, uint64_t(layout.Width) * uint64_t(layout.Height) * 3);
    // Each pair of rows: two rows of luma, then one row each of the two
    // chroma channels at half the width.
    const size_t pairBytes = size_t(layout.Width) * 3;
    if (data.size() < layout.Offset || (data.size() - layout.Offset) / pairBytes < size_t(layout.Height / 2))
        throw Error("PCD: the file is truncated");

    DecodedPicture out;
    out.Picture = Dib(layout.Width, layout.Height, 24);
    for (int pair = 0; pair < layout.Height / 2; ++pair) {
        const uint8_t* luma = data.data() + layout.Offset + size_t(pair) * pairBytes;
        const uint8_t* c1 = luma + 2 * size_t(layout.Width);
        const uint8_t* c2 = c1 + size_t(layout.Width) / 2;
        for (int k = 0; k < 2; ++k) {
            uint8_t* row = out.Picture.Row(2 * pair + k);
            const uint8_t* y = luma + size_t(k) * size_t(layout.Width);
            for (int x = 0; x < layout.Width; ++x) {
                // Photo YCC to RGB.
                const double l = 1.3584 * y[x];
                const double cb = 2.2179 * (double(c1[x / 2]) - 156.0);
                const double cr = 1.8215 * (double(c2[x / 2]) - 137.0);
                row[3 * x] = Clamp(l + cb);
                row[3 * x + 1] = Clamp(l - 0.194 * cb - 0.509 * cr);
                row[3 * x + 2] = Clamp(l + cr);
            }
        }
    }
    // The image pack's attributes say how many quarter turns anticlockwise
    // show the scan upright; as EXIF orientations.
    static constexpr int orientation[4] = {1, 8, 3, 6};
    const size_t attributes = 0xE02;
    if (data.size() > attributes)
        ApplyOrientation(out, orientation[data[attributes] & 3]);
    return out;
}

} // namespace morvaine::codecs
