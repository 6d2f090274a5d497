// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#include <cstring>
#include <utility>

namespace morvaine::codecs {

int ExifOrientation(std::span<const uint8_t> exif)
{
    // JPEG's APP1 starts with "Exif\0\0"; PNG's eXIf and most WebP EXIF chunks
    // start right at the TIFF header.
    if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0)
        exif = exif.subspan(6);
    if (exif.size() < 8)
        return 1;
    bool little;
    if (exif[0] == 'I' && exif[1] == 'I')
        little = true;
    else if (exif[0] == 'M' && exif[1] == 'M')
        little = false;
    else
        return 1;
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? exif[at] | exif[at + 1] << 8 : exif[at] << 8 | exif[at + 1];
    };
    auto u32 = [&](size_t at) -> uint32_t { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    if (u16(2) != 42)
        return 1;
    const uint64_t ifd = u32(4);
    if (ifd + 2 > exif.size())
        return 1;
    const uint32_t count = u16(size_t(ifd));
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t entry = ifd + 2 + uint64_t(i) * 12;
        if (entry + 12 > exif.size())
            return 1;
        if (u16(size_t(entry)) != 0x0112)
            continue;
        // Type SHORT, one value, stored in the first half of the value field.
        if (u16(size_t(entry) + 2) != 3 || u32(size_t(entry) + 4) != 1)
            return 1;
        const uint32_t value = u16(size_t(entry) + 8);
        return value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

namespace {

// Source pixel of displayed (x, y) for a picture stored w x h.
struct SourceMap {
    int orientation;
    int w;
    int h;
    std::pair<int, int> operator()(int x, int y) const
    {
        switch (orientation) {
        case 2: return {w - 1 - x, y};
        case 3: return {w - 1 - x, h - 1 - y};
        case 4: return {x, h - 1 - y};
        case 5: return {y, x};
        case 6: return {y, h - 1 - x};
        case 7: return {w - 1 - y, h - 1 - x};
        case 8: return {w - 1 - y, x};
        default: return {x, y};
        }
    }
};

} // namespace

Dib Oriented(const Dib& dib, int orientation)
{
    if (orientation < 2 || orientation > 8 || dib.Empty())
        return dib;
    if (dib.BitCount() != 24 && dib.BitCount() > 8)
        return Oriented(dib.To24Bit(), orientation);
    const bool swap = orientation >= 5;
    const int w = dib.Width(), h = dib.Height();
    const int outW = swap ? h : w, outH = swap ? w : h;
    Dib out(outW, outH, dib.BitCount(), dib.Palette());
    out.XPelsPerMeter = swap ? dib.YPelsPerMeter : dib.XPelsPerMeter;
    out.YPelsPerMeter = swap ? dib.XPelsPerMeter : dib.YPelsPerMeter;
    const SourceMap source{orientation, w, h};
    if (dib.BitCount() == 24) {
        // Photos are what gets rotated: walk whole rows of the 24-bit case.
        for (int y = 0; y < outH; ++y) {
            uint8_t* dst = out.Row(y);
            const auto [x0, y0] = source(0, y);
            const auto [x1, y1] = source(outW > 1 ? 1 : 0, y);
            const ptrdiff_t dx = ptrdiff_t(x1 - x0) * 3;
            // Moving one source row down is minus one stride in memory.
            const ptrdiff_t step = outW > 1 ? dx - ptrdiff_t(y1 - y0) * dib.Stride() : 0;
            const uint8_t* bits = dib.Bits();
            ptrdiff_t at = (dib.Row(y0) - bits) + ptrdiff_t(x0) * 3;
            for (int x = 0; x < outW; ++x, at += step, dst += 3) {
                dst[0] = bits[at];
                dst[1] = bits[at + 1];
                dst[2] = bits[at + 2];
            }
        }
        return out;
    }
    // Masks: one bit a pixel, palette indices carried over.
    const int bits = dib.BitCount();
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            const auto [sx, sy] = source(x, y);
            const int bit = sx * bits;
            const int index = (dib.Row(sy)[bit >> 3] >> (8 - bits - (bit & 7))) & ((1 << bits) - 1);
            out.SetPixel(x, y, uint32_t(index));
        }
    return out;
}

void ApplyOrientation(DecodedPicture& picture, int orientation)
{
    if (orientation < 2 || orientation > 8)
        return;
    picture.Picture = Oriented(picture.Picture, orientation);
    if (!picture.Mask.Empty())
        picture.Mask = Oriented(picture.Mask, orientation);
}

} // namespace morvaine::codecs
