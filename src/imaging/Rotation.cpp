// SPDX-License-Identifier: GPL-3.0-or-later
// Rotation by a quarter turn.
#include "imaging/RasterOps.h"

#include "imaging/RasterRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace morvaine {

using namespace raster;

namespace {

// Source columns [xBegin, xEnd) become destination rows [xBegin, xEnd).
// Tiles of 16 x 16 pixels keep both sides in the first-level cache; tiles are
// grouped into blocks of 256 x 256 so that the pages a block touches (one per
// row on either side) stay in the TLB, which matters as much as the cache on
// big pictures. Two destination rows are filled per pass, sharing the loads.
constexpr int kRotateBlock = 256;

template <int Bpp>
void RotateBytes(const Dib& src, Dib& dst, int xBegin, int xEnd)
{
    constexpr int Tile = 16;
    constexpr int Block = kRotateBlock;
    // How far ahead, in tiles, destination lines are asked for.
    constexpr int Ahead = 2;
    const int w = src.Width();
    const int h = src.Height();
    const uint8_t* srcBits = src.Bits();
    const size_t srcStride = size_t(src.Stride());
    uint8_t* dstBits = dst.Bits();
    const size_t dstStride = size_t(dst.Stride());
    // Top-down row addressing over the bottom-up buffers.
    auto srcRow = [&](int y) { return srcBits + size_t(h - 1 - y) * srcStride; };
    auto dstRow = [&](int x) { return dstBits + size_t(w - 1 - x) * dstStride; };

    // With Bpp 3, pixels move as four bytes (eight for a pair): the extra
    // bytes read belong to the next pixels or the row above (every row but
    // the top one has one above it in memory), and the extra byte written is
    // overwritten by the next pixel. The last pixel of a run, which may come
    // from the top row, moves exactly.
    auto tile = [&](int x0, int x1, int y0, int y1) {
        const int n = y1 - y0;
        const uint8_t* rows[Tile];
        for (int k = 0; k < n; ++k)
            rows[k] = srcRow(y0 + k);
        // Tiles further down write further left in the same rows: asking for
        // those lines early keeps the stores from waiting for them.
        const bool prefetch = h - y1 >= Ahead * Tile;
        // Source row y lands in column h - 1 - y: the tile's rows are walked
        // bottom to top so each destination row is written left to right.
        const size_t first = size_t(h - y1) * Bpp;
        int x = x0;
        for (; x + 2 <= x1; x += 2) {
            uint8_t* out = dstRow(x) + first;
            uint8_t* out2 = out - dstStride; // row x + 1
            if (prefetch) {
                __builtin_prefetch(out - Ahead * Tile * Bpp, 1);
                __builtin_prefetch(out - (Ahead - 1) * Tile * Bpp - 1, 1);
                __builtin_prefetch(out2 - Ahead * Tile * Bpp, 1);
                __builtin_prefetch(out2 - (Ahead - 1) * Tile * Bpp - 1, 1);
            }
            const size_t at = size_t(x) * Bpp;
            if constexpr (Bpp == 3) {
                for (int k = n - 1; k > 0; --k, out += 3, out2 += 3) {
                    uint64_t v;
                    std::memcpy(&v, rows[k] + at, 8);
                    const auto a = uint32_t(v), b = uint32_t(v >> 24);
                    std::memcpy(out, &a, 4);
                    std::memcpy(out2, &b, 4);
                }
                std::memcpy(out, rows[0] + at, 3);
                std::memcpy(out2, rows[0] + at + 3, 3);
            } else {
                for (int k = n - 1; k >= 0; --k, out += Bpp, out2 += Bpp) {
                    std::memcpy(out, rows[k] + at, Bpp);
                    std::memcpy(out2, rows[k] + at + Bpp, Bpp);
                }
            }
        }
        if (x < x1) {
            uint8_t* out = dstRow(x) + first;
            const size_t at = size_t(x) * Bpp;
            for (int k = n - 1; k >= 0; --k, out += Bpp)
                std::memcpy(out, rows[k] + at, Bpp);
        }
    };

    for (int bx = xBegin; bx < xEnd; bx += Block) {
        const int bxEnd = std::min(xEnd, bx + Block);
        for (int by = 0; by < h; by += Block) {
            const int byEnd = std::min(h, by + Block);
            for (int x0 = bx; x0 < bxEnd; x0 += Tile)
                for (int y0 = by; y0 < byEnd; y0 += Tile)
                    tile(x0, std::min(bxEnd, x0 + Tile), y0, std::min(byEnd, y0 + Tile));
        }
    }
}

// Pictures of fewer than 8 bits: the result starts zeroed and each pixel's
// bits are OR-ed into place.
template <int Bits>
void RotateSubByte(const Dib& src, Dib& dst, int xBegin, int xEnd)
{
    constexpr int PerByte = 8 / Bits;
    constexpr unsigned Mask = (1u << Bits) - 1;
    const int w = src.Width();
    const int h = src.Height();
    uint8_t* dstBits = dst.Bits();
    const size_t dstStride = size_t(dst.Stride());
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = src.Row(y);
        const int col = h - 1 - y;
        // Destination row x, top-down, is memory row w - 1 - x.
        uint8_t* out = dstBits + size_t(w - 1 - xBegin) * dstStride + col / PerByte;
        const int outShift = 8 - Bits * (col % PerByte + 1);
        for (int x = xBegin; x < xEnd; ++x, out -= dstStride) {
            const unsigned v = (in[x / PerByte] >> (8 - Bits * (x % PerByte + 1))) & Mask;
            *out |= uint8_t(v << outShift);
        }
    }
}

void RotateInto(const Dib& src, Dib& dst)
{
    const int bits = src.BitCount();
    // Bands of destination rows never share bytes, whatever the depth.
    ForChunks(src.Width(), kRotateBlock, src.ImageSize(), [&](int begin, int end) {
        switch (bits) {
        case 8: RotateBytes<1>(src, dst, begin, end); break;
        case 16: RotateBytes<2>(src, dst, begin, end); break;
        case 24: RotateBytes<3>(src, dst, begin, end); break;
        case 32: RotateBytes<4>(src, dst, begin, end); break;
        case 4: RotateSubByte<4>(src, dst, begin, end); break;
        default: RotateSubByte<1>(src, dst, begin, end); break;
        }
    });
}

} // namespace

Dib Rotated90(const Dib& dib)
{
    Dib result;
    RaisingErrors("turn the picture", [&] {
        if (dib.Empty())
            return;
        // Palette pictures keep their colour table, entry count included;
        // deeper ones come out without one. Whole-byte pixels are all written
        // by the rotation, so their buffer need not be cleared first.
        result = dib.BitCount() >= 8 ? Dib::Uninitialized(dib.Height(), dib.Width(), dib.BitCount())
                                     : Dib(dib.Height(), dib.Width(), dib.BitCount());
        result.Palette() = dib.BitCount() <= 8 ? dib.Palette() : std::vector<RgbQuad>{};
        if (dib.Compression() == BI_BITFIELDS) {
            const auto& m = dib.Masks();
            result.SetMasks(m[0], m[1], m[2]);
        }
        result.XPelsPerMeter = dib.XPelsPerMeter;
        result.YPelsPerMeter = dib.YPelsPerMeter;
        RotateInto(dib, result);
    });
    return result;
}

void Rotate90(Dib& dib)
{
    if (!dib.Empty())
        dib = Rotated90(dib);
}

} // namespace morvaine
