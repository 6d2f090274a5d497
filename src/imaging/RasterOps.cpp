#include "imaging/RasterOps.h"

#include "platform/Error.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace morvaine {

namespace {

// Jobs smaller than this stay on the calling thread: starting threads would
// cost more than it saves.
constexpr size_t kParallelBytes = size_t(1) << 20;

// Runs work(begin, end) over [0, count) in chunks of `grain`, spread over the
// cores for big jobs. Chunks are handed out as threads become free, so a core
// that is busy with another program does not hold the whole job up. Every
// chunk's work is independent of the others: results do not depend on how
// the chunks were shared out.
void ForChunks(int count, int grain, size_t bytes, const std::function<void(int, int)>& work)
{
    if (bytes < kParallelBytes || count <= grain) {
        work(0, count);
        return;
    }
    const int chunks = (count + grain - 1) / grain;
    std::atomic<int> next{0};
    ParallelRows(std::min(chunks, 8), true, [&](int, int) {
        for (int c = next++; c < chunks; c = next++)
            work(c * grain, std::min(count, (c + 1) * grain));
    });
}

// Pixel loops take this many rows at a time.
constexpr int kRowGrain = 64;

// Failures reach the caller as Error, whose message the command edge shows;
// the caller must know, as it may be about to change the object to match.
template <class F>
void RaisingErrors(const char* doing, F&& work)
{
    try {
        work();
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw Error(std::string("There is not enough memory to ") + doing + ".");
    } catch (const std::exception& e) {
        throw Error(e.what());
    }
}

// ---------------------------------------------------------------------------
// 15- and 16-bit words.

struct Pack555 {
    static void Unpack(uint16_t w, int& r, int& g, int& b)
    {
        r = (w >> 7) & 0xF8;
        g = (w >> 2) & 0xF8;
        b = (w << 3) & 0xF8;
    }
    static uint16_t Pack(int r, int g, int b) { return uint16_t((b >> 3) | ((g << 2) & 0x3E0) | ((r << 7) & 0x7C00)); }
};

struct Pack565 {
    static void Unpack(uint16_t w, int& r, int& g, int& b)
    {
        r = (w >> 8) & 0xF8;
        g = (w >> 3) & 0xFC;
        b = (w << 3) & 0xF8;
    }
    static uint16_t Pack(int r, int g, int b) { return uint16_t((b >> 3) | ((g << 3) & 0x7E0) | ((r >> 3) << 11)); }
};

// Applies fn(r, g, b) (ints, changed in place) to every pixel of a 15/16-bit picture.
template <class Packing, class Fn>
void ForEachWord(Dib& dib, const Fn& fn)
{
    const int w = dib.Width();
    ForChunks(dib.Height(), kRowGrain, dib.ImageSize(), [&](int begin, int end) {
        // Memory order: the last row first.
        for (int y = dib.Height() - 1 - begin; y >= dib.Height() - end; --y) {
            uint8_t* p = dib.Row(y);
            for (int x = 0; x < w; ++x, p += 2) {
                uint16_t word;
                std::memcpy(&word, p, 2);
                int r, g, b;
                Packing::Unpack(word, r, g, b);
                fn(r, g, b);
                word = Packing::Pack(r, g, b);
                std::memcpy(p, &word, 2);
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Rotation.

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

// ---------------------------------------------------------------------------
// Hexcone conversions. The helpers below are the floating-point formulas
// themselves; the fast pixel path builds its tables from them and falls back
// to them, so both paths give identical results.

// The six hue sectors: which component is the maximum, and whether the next
// one round the circle is the minimum (even) or not (odd).
enum Sector { RedMaxGreenMin, RedMax, GreenMaxBlueMin, GreenMax, BlueMaxRedMin, BlueMax };

// n = max minus the component the sector measures, d = max - min > 0.
int SectorHue(int sector, int n, int d)
{
    const double c = n / double(d);
    double h = 0;
    switch (sector) {
    case RedMaxGreenMin: h = 5 + c; break;
    case RedMax: h = 1 - c; break;
    case GreenMaxBlueMin: h = 1 + c; break;
    case GreenMax: h = 3 - c; break;
    case BlueMaxRedMin: h = 3 + c; break;
    default: h = 5 - c; break;
    }
    return int(std::floor(h * 60));
}

int Saturation(int d, int max)
{
    const double s = max == 0 ? 0.0 : d / double(max);
    return int(std::floor(s * 255));
}

// Sector and its n; when d is 0 this gives RedMaxGreenMin with n = 0.
inline int SectorOf(int r, int g, int b, int max, int min, int& n)
{
    const bool redMax = r == max;
    const bool greenMax = !redMax && g == max;
    const int k = redMax ? 0 : greenMax ? 1 : 2;
    const int x = redMax ? g : greenMax ? b : r; // "minus" component
    const int y = redMax ? b : greenMax ? r : g; // "plus" component
    const bool xMin = x == min;
    n = max - (xMin ? y : x);
    return 2 * k + (xMin ? 0 : 1);
}

// f of a hue already reduced to 0 ... 359.
double HueFraction(int hue)
{
    const double hh = hue / 60.0;
    return hh - int(std::floor(hh));
}

int ComponentP(int s, int v) { return int((1 - s / 255.0) * (v / 255.0) * 255); }
int ComponentQ(int hue, int s, int v) { return int((1 - s / 255.0 * HueFraction(hue)) * (v / 255.0) * 255); }
int ComponentT(int hue, int s, int v) { return int((1 - s / 255.0 * (1 - HueFraction(hue))) * (v / 255.0) * 255); }

// What the pixel path needs to know about a hue h (0 ... 719 before the
// reduction mod 360). Each sector i = h / 60 uses v, p and one of q (odd i)
// or t (even i); both are v (15300 - s weight) / 15300 in exact arithmetic,
// weight being m for q and 60 - m for t (m = h mod 60).
struct HueStep {
    uint16_t hue;     // h mod 360
    uint8_t weight;
    uint8_t odd;      // the sector uses q
    uint8_t shift[3]; // bit positions of r, g, b in v | w << 8 | p << 16
    uint8_t unused;
};

struct HsvTables {
    static constexpr int TriangleSize = 256 * 257 / 2;
    uint8_t sat[256][256];         // [max][d]
    uint16_t hue[6][TriangleSize]; // [sector][d * (d + 1) / 2 + n]
    uint8_t p[256][256];           // [s][v]
    uint16_t triangle[256];        // d * (d + 1) / 2
    HueStep steps[720];
};

std::unique_ptr<HsvTables> BuildHsvTables()
{
    auto t = std::make_unique<HsvTables>();
    for (int max = 0; max < 256; ++max)
        for (int d = 0; d < 256; ++d)
            t->sat[max][d] = uint8_t(d <= max ? Saturation(d, max) : 0);
    for (int d = 0; d < 256; ++d)
        t->triangle[d] = uint16_t(d * (d + 1) / 2);
    for (int sector = 0; sector < 6; ++sector) {
        t->hue[sector][0] = 0;
        for (int d = 1; d < 256; ++d)
            for (int n = 0; n <= d; ++n)
                t->hue[sector][t->triangle[d] + n] = uint16_t(SectorHue(sector, n, d));
    }
    for (int s = 0; s < 256; ++s)
        for (int v = 0; v < 256; ++v)
            t->p[s][v] = uint8_t(ComponentP(s, v));
    // (r, g, b) by sector as positions in v | w << 8 | p << 16.
    constexpr uint8_t kPick[6][3] = {{0, 8, 16}, {8, 0, 16}, {16, 0, 8}, {16, 8, 0}, {8, 16, 0}, {0, 16, 8}};
    for (int h = 0; h < 720; ++h) {
        HueStep& st = t->steps[h];
        st.hue = uint16_t(h % 360);
        const int i = st.hue / 60;
        const int m = st.hue % 60;
        st.odd = uint8_t(i & 1);
        st.weight = uint8_t(st.odd ? m : 60 - m);
        std::memcpy(st.shift, kPick[i], 3);
        st.unused = 0;
    }
    return t;
}

const HsvTables& Tables()
{
    static const std::unique_ptr<HsvTables> tables = BuildHsvTables();
    return *tables;
}

struct HsvAdjustment {
    int shift;        // 0 ... 359
    uint8_t sat[256]; // s -> clamp(s + sat), for s > 0
    uint8_t val[256]; // v -> clamp(v + val)

    HsvAdjustment(int hueShift, int saturation, int value)
    {
        shift = ((hueShift % 360) + 360) % 360;
        saturation = std::clamp(saturation, -100, 100);
        value = std::clamp(value, -100, 100);
        const int ds = saturation * 255 / 100;
        const int dv = value * 255 / 100;
        for (int i = 0; i < 256; ++i) {
            sat[i] = uint8_t(std::clamp(i + ds, 0, 255));
            val[i] = uint8_t(std::clamp(i + dv, 0, 255));
        }
    }
};

[[gnu::noinline]] unsigned ExactComponent(const HueStep& st, unsigned s, unsigned v)
{
    return unsigned(st.odd ? ComponentQ(st.hue, int(s), int(v)) : ComponentT(st.hue, int(s), int(v)));
}

// The whole RgbToHsv -> shift -> HsvToRgb chain for one pixel, exact to the
// floating-point formulas. Hue, saturation and p come from tables built with
// those formulas. q or t is the exact quotient, rounded down, which is what
// the formula gives unless the quotient is a whole number: then rounding may
// land just below it, and the formula itself is used. With v, s or the weight
// zero the formula is exact too. (Checked against the plain formulas for every
// 24-bit colour.)
struct HsvRowKernel {
    const HsvTables* tab;
    const HsvAdjustment* adj;

    // One row of count pixels, Step bytes apart (blue, green, red first).
    template <int Step>
    void Run(uint8_t* px, int count) const
    {
        // Local copies: stores through px could alias anything reached by pointer.
        const auto& hueTab = tab->hue;
        const uint16_t* triangle = tab->triangle;
        const auto& satTab = tab->sat;
        const auto& pTab = tab->p;
        const uint8_t* satAdj = adj->sat;
        const uint8_t* valAdj = adj->val;
        const HueStep* steps = tab->steps + adj->shift;
        for (int x = 0; x < count; ++x, px += Step) {
            const int b = px[0], g = px[1], r = px[2];
            const int max = std::max(r, std::max(g, b));
            const int min = std::min(r, std::min(g, b));
            const int d = max - min;
            int n;
            const int sector = SectorOf(r, g, b, max, min, n);
            const HueStep& st = steps[hueTab[sector][triangle[d] + n]];
            const unsigned s0 = satTab[max][d];
            const unsigned s = s0 != 0 ? satAdj[s0] : 0u; // greys stay grey
            const unsigned v = valAdj[max];
            const unsigned p = pTab[s][v];
            const unsigned num = v * (15300 - s * st.weight);
            unsigned w = num / 15300;
            if (w * 15300 == num && v * s * st.weight != 0) [[unlikely]]
                w = ExactComponent(st, s, v);
            const uint32_t all = v | (w << 8) | (p << 16);
            px[2] = uint8_t(all >> st.shift[0]);
            px[1] = uint8_t(all >> st.shift[1]);
            px[0] = uint8_t(all >> st.shift[2]);
        }
    }
};

template <int Step>
void AdjustHsvPixels(Dib& dib, const HsvRowKernel& kernel)
{
    const int w = dib.Width();
    const int h = dib.Height();
    ForChunks(h, kRowGrain, dib.ImageSize(), [&dib, kernel, w, h](int begin, int end) {
        for (int y = h - 1 - begin; y >= h - end; --y)
            kernel.Run<Step>(dib.Row(y), w);
    });
}

void AdjustRgb(const HsvAdjustment& adj, int& r, int& g, int& b)
{
    int h, s, v;
    RgbToHsv(r, g, b, h, s, v);
    h += adj.shift;
    // A colour without saturation has no hue (it reads as 0, red): more
    // saturation would paint whites and greys red, so they stay neutral.
    HsvToRgb(h % 360, s == 0 ? 0 : adj.sat[s], adj.val[v], r, g, b);
}

// ---------------------------------------------------------------------------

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

void SetMonochromeColors(Dib& dib, ColorRef color0, ColorRef color1)
{
    RaisingErrors("change the picture's colours", [&] {
        if (dib.Format() != PixelFormat::Bits1)
            return;
        auto& pal = dib.Palette();
        if (pal.size() < 2)
            pal.resize(2);
        pal[0] = RgbQuad::FromColorRef(color0);
        pal[1] = RgbQuad::FromColorRef(color1);
    });
}

void WritePalette(Dib& dib, int count, const RgbQuad* entries)
{
    auto& pal = dib.Palette();
    if (count < 0 || size_t(count) > pal.size())
        throw Error("The colour table has " + std::to_string(pal.size()) + " entries, not " + std::to_string(count));
    for (int i = 0; i < count; ++i) {
        pal[size_t(i)].Blue = entries[i].Blue;
        pal[size_t(i)].Green = entries[i].Green;
        pal[size_t(i)].Red = entries[i].Red;
    }
}

void AdjustHSV(Dib& dib, int hueShift, int saturation, int value)
{
    RaisingErrors("adjust the picture", [&] {
        const PixelFormat format = dib.Format();
        if (format == PixelFormat::Empty || format == PixelFormat::Custom)
            return;
        const HsvAdjustment adj(hueShift, saturation, value);
        if (format == PixelFormat::Bits1 || format == PixelFormat::Bits4 || format == PixelFormat::Bits8) {
            std::vector<RgbQuad> entries = dib.Palette();
            for (auto& e : entries) {
                int r = e.Red, g = e.Green, b = e.Blue;
                AdjustRgb(adj, r, g, b);
                e = {uint8_t(b), uint8_t(g), uint8_t(r), e.Reserved};
            }
            WritePalette(dib, int(entries.size()), entries.data());
            return;
        }
        const HsvRowKernel kernel{&Tables(), &adj};
        auto adjustRgb = [&kernel](int& r, int& g, int& b) {
            uint8_t px[3] = {uint8_t(b), uint8_t(g), uint8_t(r)};
            kernel.Run<3>(px, 1);
            b = px[0], g = px[1], r = px[2];
        };
        switch (format) {
        case PixelFormat::Bits15: ForEachWord<Pack555>(dib, adjustRgb); break;
        case PixelFormat::Bits16: ForEachWord<Pack565>(dib, adjustRgb); break;
        case PixelFormat::Bits24: AdjustHsvPixels<3>(dib, kernel); break;
        case PixelFormat::Bits32: AdjustHsvPixels<4>(dib, kernel); break;
        default: break;
        }
    });
}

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

void RgbToHsv(int r, int g, int b, int& h, int& s, int& v)
{
    const int max = std::max({r, g, b});
    const int min = std::min({r, g, b});
    const int d = max - min;
    v = max;
    s = Saturation(d, max);
    if (d == 0) {
        h = 0;
        return;
    }
    int n;
    const int sector = SectorOf(r, g, b, max, min, n);
    h = SectorHue(sector, n, d);
}

void HsvToRgb(int h, int s, int v, int& r, int& g, int& b)
{
    const int hue = ((h % 360) + 360) % 360;
    const int p = ComponentP(s, v);
    const int q = ComponentQ(hue, s, v);
    const int t = ComponentT(hue, s, v);
    switch (hue / 60) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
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
