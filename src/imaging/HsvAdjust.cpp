// SPDX-License-Identifier: GPL-3.0-or-later
// Hue, saturation and value: the hexcone conversions and the table-driven
// pixel path.
#include "imaging/RasterOps.h"

#include "imaging/RasterRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace morvaine {

using namespace raster;

namespace {

// The helpers below are the floating-point formulas themselves; the fast
// pixel path builds its tables from them and falls back to them, so both
// paths give identical results.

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

} // namespace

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

} // namespace morvaine
