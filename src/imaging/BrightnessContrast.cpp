// SPDX-License-Identifier: GPL-3.0-or-later
// Brightness and contrast: one table look-up per component, 64 bytes at a
// time on processors with byte permutes.
#include "imaging/RasterOps.h"

#include "imaging/RasterRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace morvaine {

using namespace raster;

namespace {

// Replaces each colour byte of `bytes` bytes of pixels by its table entry;
// the fourth byte of 32-bit pixels stays.
template <int Step>
void MapRow(uint8_t* p, size_t bytes, const uint8_t* table)
{
    if constexpr (Step == 3) {
        // All three components share the table: a plain byte map.
        const size_t n = bytes;
        size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const uint8_t a = table[p[i]], b = table[p[i + 1]], c = table[p[i + 2]], d = table[p[i + 3]];
            p[i] = a, p[i + 1] = b, p[i + 2] = c, p[i + 3] = d;
        }
        for (; i < n; ++i)
            p[i] = table[p[i]];
    } else {
        for (size_t x = 0; x < bytes; x += 4, p += 4) {
            const uint8_t a = table[p[0]], b = table[p[1]], c = table[p[2]];
            p[0] = a, p[1] = b, p[2] = c;
        }
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVAINE_VBMI_MAP 1

// Processors with byte permutes look up 64 bytes at once: the table sits in
// four registers, two permutes cover its halves and the top bit of each byte
// picks between them. Maps the leading whole 64-byte blocks of a row and
// returns how many bytes it did; the rest goes through MapRow.
template <int Step>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t MapRowVbmi(uint8_t* p, size_t bytes, const uint8_t* table)
{
    const __m512i t0 = _mm512_loadu_si512(table);
    const __m512i t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128);
    const __m512i t3 = _mm512_loadu_si512(table + 192);
    // 32-bit pixels: every fourth byte keeps its value.
    const __mmask64 colour = Step == 4 ? __mmask64(0x7777777777777777ull) : ~__mmask64(0);
    const size_t blocks = bytes / 64;
    for (size_t i = 0; i < blocks; ++i, p += 64) {
        const __m512i x = _mm512_loadu_si512(p);
        const __m512i low = _mm512_permutex2var_epi8(t0, x, t1);
        const __m512i high = _mm512_permutex2var_epi8(t2, x, t3);
        const __m512i mapped = _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
        _mm512_storeu_si512(p, _mm512_mask_blend_epi8(colour, x, mapped));
    }
    return blocks * 64;
}

bool HaveVbmi()
{
    static const bool have = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
    return have;
}
#endif

template <int Step>
void MapBytes(Dib& dib, const uint8_t* table)
{
    const int h = dib.Height();
    const size_t rowBytes = size_t(dib.Width()) * Step;
    bool vbmi = false;
#ifdef MORVAINE_VBMI_MAP
    vbmi = HaveVbmi();
#endif
    ForChunks(h, kRowGrain, dib.ImageSize(), [&dib, table, rowBytes, h, vbmi](int begin, int end) {
        for (int y = h - 1 - begin; y >= h - end; --y) {
            uint8_t* row = dib.Row(y);
            size_t done = 0;
#ifdef MORVAINE_VBMI_MAP
            if (vbmi)
                done = MapRowVbmi<Step>(row, rowBytes, table);
#endif
            MapRow<Step>(row + done, rowBytes - done, table);
        }
    });
}

} // namespace

void AdjustBrightnessContrast(Dib& dib, int brightness, int contrast)
{
    RaisingErrors("adjust the picture", [&] {
        uint8_t table[256];
        BuildBCTable(table, brightness, contrast);
        auto map = [&](int& r, int& g, int& b) {
            r = table[r];
            g = table[g];
            b = table[b];
        };
        switch (dib.Format()) {
        case PixelFormat::Bits1:
        case PixelFormat::Bits4:
        case PixelFormat::Bits8: {
            std::vector<RgbQuad> entries = dib.Palette();
            for (auto& e : entries)
                e = {table[e.Blue], table[e.Green], table[e.Red], e.Reserved};
            WritePalette(dib, int(entries.size()), entries.data());
            break;
        }
        case PixelFormat::Bits15: ForEachWord<Pack555>(dib, map); break;
        case PixelFormat::Bits16: ForEachWord<Pack565>(dib, map); break;
        case PixelFormat::Bits24: MapBytes<3>(dib, table); break;
        case PixelFormat::Bits32: MapBytes<4>(dib, table); break;
        default: break;
        }
    });
}

void BuildBCTable(uint8_t table[256], int brightness, int contrast)
{
    brightness = std::clamp(brightness, -100, 100);
    contrast = std::clamp(contrast, -100, 100);
    int t[256];
    const int c = contrast * 127 / 100;
    const int n = c < 0 ? -c : c;
    const int span = 255 - 2 * n;
    if (c >= 0) {
        for (int i = 0; i < n; ++i)
            t[i] = 0;
        for (int i = 0; i <= span; ++i)
            t[n + i] = i * 255 / span;
        for (int i = 256 - n; i < 256; ++i)
            t[i] = 255;
    } else {
        for (int i = 0; i < 256; ++i)
            t[i] = n + i * span / 255;
    }
    const int k = brightness * 255 / 100;
    const int offset = k >= 0 ? k : 0;
    const int scale = k >= 0 ? 255 - k : 255 + k;
    for (int i = 0; i < 256; ++i)
        table[i] = uint8_t(offset + t[i] * scale / 255);
}

} // namespace morvaine
