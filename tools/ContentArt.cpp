// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ContentArt.h"

#include "platform/Error.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace morvaine::content {

namespace {

// ---- deterministic randomness -------------------------------------------------

uint64_t Mix(uint64_t x)
{
    // Adds a constant, then runs two xor-shift-and-multiply rounds, so inputs that differ in one
    // bit come out unrelated. Random and Hash both build on it, so changing it changes every
    // painted picture.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A counter-based generator: each draw mixes the current counter and then increments it, so one
// seed always gives the same sequence on any machine. The painters draw in a fixed order, so
// adding, removing or reordering a draw shifts every later value and changes the picture.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(Mix(seed)) {}
    // The top 53 bits of the mix times 2^-53 give a double in [0, 1) that never reaches 1. Index
    // code such as c[2 + size_t(Next() * (n - 2))] relies on that.
    double Next() { return double(Mix(state_++) >> 11) * 0x1.0p-53; }
    double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

  private:
    uint64_t state_;
};

// Packs both 32-bit coordinates into one word and folds in the seed shifted by 17. It then keeps
// the top 24 bits of the mix over 2^24, so each pixel or lattice corner gets a fixed value in [0,
// 1).
float Hash(int x, int y, uint32_t seed)
{
    const uint64_t h = Mix((uint64_t(uint32_t(x)) << 32 | uint32_t(y)) ^ (uint64_t(seed) << 17));
    return float(h >> 40) * (1.0f / 16777216.0f);
}

// The cubic 3t² - 2t³, which is 0 at 0 and 1 at 1 with flat ends; t = 0.25 gives 0.15625.
float Smooth(float t) { return t * t * (3 - 2 * t); }

// Hashes the four lattice corners around (x, y) and blends them bilinearly with smoothed
// fractions. For x = 2.25 it uses corners 2 and 3, weighting corner 3 by Smooth(0.25) = 0.15625.
// The result stays between the corner values, so it lies in [0, 1).
float ValueNoise(float x, float y, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = Smooth(x - fx), ty = Smooth(y - fy);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal noise in [0, 1).
float Fbm(float x, float y, uint32_t seed, int octaves)
{
    // Each octave has half the previous weight and about twice the frequency, and dividing by the
    // summed weights keeps the result in [0, 1). With 3 octaves the weights are 0.5, 0.25 and
    // 0.125, so norm is 0.875.
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave gets its own seed, and the offsets added below move its lattice relative to
        // the previous one.
        sum += amp * ValueNoise(x, y, seed + uint32_t(i) * 101);
        norm += amp;
        x = x * 2.03f + 17.1f;
        y = y * 2.03f + 5.7f;
        amp *= 0.5f;
    }
    return sum / norm;
}

// e0 may exceed e1 for a falling ramp: SmoothStep(1.0, 0.5, d) is 1 for d ≤ 0.5 and 0 for d ≥ 1.
// The two edges must differ.
float SmoothStep(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// ---- a float picture to paint on -----------------------------------------------

struct Color {
    // Channels run 0..1, but painters may push them outside that range; ToDib clamps them when
    // converting.
    float R = 0, G = 0, B = 0;
};

// Splits 0xRRGGBB into channels over 255; for example, 0xF4A7B9 gives R = 244 / 255 ≈ 0.957.
Color FromHex(uint32_t rgb)
{
    return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f, float(rgb & 0xFF) / 255.0f};
}

Color Lerp(Color a, Color b, float t)
{
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}

// A row-major float canvas of W x H pixels. Painters write to it through At, Each, Blend and
// Screen, and ToDib turns it into the 24-bit picture.
class Image {
  public:
    // S is the shorter side, so sizes given as fractions of S look the same in portrait and
    // landscape.
    Image(int w, int h) : W(w), H(h), S(float(std::min(w, h))), px_(size_t(w) * h) {}
    // No bounds check is done, so callers must keep 0 ≤ x < W and 0 ≤ y < H.
    Color& At(int x, int y) { return px_[size_t(y) * W + x]; }

    // Runs f(x, y, pixel) over every pixel, rows spread over the cores.
    void Each(const std::function<void(int, int, Color&)>& f)
    {
        // Rows may run at the same time, so f should change only the pixel it is handed.
        ParallelRows(H, true, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < W; ++x)
                    f(x, y, At(x, y));
        });
    }

    // Coverage-weighted paint over a bounding box, in normal (source-over) mode.
    void Blend(float cx, float cy, float reach, const std::function<float(float, float)>& coverage, Color c,
               float opacity)
    {
        // The box is the square of half side reach around the centre, clipped to the picture; the
        // +1 restores the pixel that truncation drops. A centre far outside gives x0 > x1, and
        // nothing is painted.
        const int x0 = std::max(0, int(cx - reach)), x1 = std::min(W - 1, int(cx + reach) + 1);
        const int y0 = std::max(0, int(cy - reach)), y1 = std::min(H - 1, int(cy + reach) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Coverage is sampled at the pixel centre relative to (cx, cy), scaled by opacity
                // and capped at 1 before mixing towards c.
                const float a = coverage(float(x) + 0.5f - cx, float(y) + 0.5f - cy) * opacity;
                if (a > 0)
                    At(x, y) = Lerp(At(x, y), c, std::min(a, 1.0f));
            }
    }

    // Light added with a screen blend, for glows and bokeh.
    void Screen(float cx, float cy, float reach, const std::function<float(float, float)>& coverage, Color c)
    {
        const int x0 = std::max(0, int(cx - reach)), x1 = std::min(W - 1, int(cx + reach) + 1);
        const int y0 = std::max(0, int(cy - reach)), y1 = std::min(H - 1, int(cy + reach) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Coverage is not capped here, so a strong light can push channels past 1; ToDib
                // clamps them.
                const float a = coverage(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
                if (a <= 0)
                    continue;
                Color& p = At(x, y);
                // Screen blend 1 - (1 - p)(1 - c·a): with p = 0.5, c = 1 and a = 0.4 the channel
                // becomes 0.7. For c·a in [0, 1] it only brightens.
                p.R = 1 - (1 - p.R) * (1 - c.R * a);
                p.G = 1 - (1 - p.G) * (1 - c.G * a);
                p.B = 1 - (1 - p.B) * (1 - c.B * a);
            }
    }

    // seed picks the dither pattern; the xor with a constant keeps it apart from the Hash values
    // the painters drew with the same seed.
    Dib ToDib(uint32_t seed) const
    {
        Dib dib = Dib::Uninitialized(W, H, 24);
        for (int y = 0; y < H; ++y) {
            uint8_t* row = dib.Row(y);
            for (int x = 0; x < W; ++x) {
                const Color& c = px_[size_t(y) * W + x];
                // A little dither keeps soft gradients free of bands.
                const float d = Hash(x, y, seed ^ 0x5bd1e995u) - 0.5f;
                auto byte = [&](float v) { return uint8_t(std::clamp(int(std::lround(v * 255 + d)), 0, 255)); };
                // Bytes are written blue, green, red, the channel order of a 24-bit BMP row.
                row[3 * x] = byte(c.B);
                row[3 * x + 1] = byte(c.G);
                row[3 * x + 2] = byte(c.R);
            }
        }
        // Stamped at 150 pixels per inch so the editor reads the size back in exact card units
        // (see BackgroundPixels).
        dib.XPelsPerMeter = dib.YPelsPerMeter = BackgroundPelsPerMeter;
        return dib;
    }

    const int W, H;
    const float S;  // the shorter side: patterns scale with it

  private:
    std::vector<Color> px_;
};

// Anti-aliased coverage of a signed distance (negative inside), in pixels.
float Cover(float sdf) { return std::clamp(0.5f - sdf, 0.0f, 1.0f); }

// Rotates the point into the frame of a box with half sizes hw and hh. It then combines the
// Euclidean overshoot outside with the negative depth inside, giving a signed distance.
float BoxSdf(float x, float y, float hw, float hh, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    const float rx = std::abs(c * x + s * y) - hw, ry = std::abs(-s * x + c * y) - hh;
    const float ox = std::max(rx, 0.0f), oy = std::max(ry, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(rx, ry), 0.0f);
}

// The classic heart curve, point up at the bottom; unit size about 1.
bool InHeart(float x, float y)
{
    // Image y grows downward, so y is flipped; it is then scaled by 1.1 and shifted by 0.15 before
    // testing (x² + y² - 1)³ - x²y³ ≤ 0.
    y = -y * 1.1f + 0.15f;
    x *= 1.1f;
    const float a = x * x + y * y - 1;
    return a * a * a - x * x * y * y * y <= 0;
}

// Pieces scattered more thickly towards the edges, so that text in the middle
// stays readable.
bool KeepNearEdges(Random& rnd, const Image& img, float x, float y, float calm)
{
    // dx and dy run from -1 to 1 across the picture; edge is the larger magnitude, 0 at the centre
    // and 1 on the border.
    const float dx = (x / float(img.W) - 0.5f) * 2, dy = (y / float(img.H) - 0.5f) * 2;
    const float edge = std::max(std::abs(dx), std::abs(dy));
    // Keep probability is 1 - calm(1 - edge²), floored at 0.05. With calm 0.85 the centre keeps
    // 15%, edge 0.5 keeps 36% and the border keeps all. Exactly one draw is taken either way, so
    // later draws never depend on the outcome.
    return rnd.Next() < std::clamp(1.0f - calm * (1.0f - edge * edge), 0.05f, 1.0f);
}

// Multiplies each pixel by 1 + strength·(0.5·fine + 0.7·fibre), with both terms in [-0.5, 0.5).
// Brightness therefore moves by at most 0.6·strength, which is 3% for Watercolour's 0.05.
void Grain(Image& img, uint32_t seed, float strength)
{
    img.Each([&](int x, int y, Color& p) {
        const float fine = Hash(x, y, seed) - 0.5f;
        // Scaling by 40 / S puts 40 noise cells across the shorter side at any resolution.
        const float fibre = Fbm(float(x) / img.S * 40, float(y) / img.S * 40, seed + 7, 3) - 0.5f;
        const float k = 1 + strength * (fine * 0.5f + fibre * 0.7f);
        p = {p.R * k, p.G * k, p.B * k};
    });
}

void LinearGradient(Image& img, const std::vector<Color>& stops, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // span is the picture's extent along (c, s), so a centre offset projected and divided by span
    // runs from -0.5 to 0.5, corner to corner.
    const float span = std::abs(c) * float(img.W) + std::abs(s) * float(img.H);
    img.Each([&](int x, int y, Color& p) {
        const float dx = float(x) - float(img.W) / 2, dy = float(y) - float(img.H) / 2;
        // t runs from 0 to stops - 1 across the picture, so at least two stops are needed.
        const float t = std::clamp((dx * c + dy * s) / span + 0.5f, 0.0f, 1.0f) * float(stops.size() - 1);
        // Capping i keeps the far end in the last segment, with fraction 1, instead of indexing
        // past it. With 3 stops, t = 1.4 blends stops 1 and 2 at Smooth(0.4).
        const size_t i = std::min(size_t(t), stops.size() - 2);
        p = Lerp(stops[i], stops[i + 1], Smooth(t - float(i)));
    });
}

// ---- the painters --------------------------------------------------------------

void Watercolour(Image& img, const std::vector<Color>& c, uint32_t seed)
{
    // c[0] is the paper, and c[1] onwards are pigments taken in turn; PaintBackground's two-colour
    // check keeps c.size() - 1 above zero.
    img.Each([&](int, int, Color& p) { p = c[0]; });
    Random rnd(seed);
    const int washes = 9;
    for (int k = 0; k < washes; ++k) {
        const Color pigment = c[1 + size_t(k) % (c.size() - 1)];
        // Centres may lie up to 10% outside the picture, so washes bleed off the edges.
        const float cx = float(rnd.Range(-0.1, 1.1)) * float(img.W), cy = float(rnd.Range(-0.1, 1.1)) * float(img.H);
        const float r = img.S * float(rnd.Range(0.35, 0.65));
        const float opacity = float(rnd.Range(0.22, 0.42));
        const uint32_t ns = seed * 31 + uint32_t(k);
        const int x0 = std::max(0, int(cx - 1.4f * r)), x1 = std::min(img.W - 1, int(cx + 1.4f * r));
        // Each chunk of rows clips the wash's vertical range to its own rows, so no two chunks
        // write the same pixel.
        ParallelRows(img.H, true, [&](int ya, int yb) {
            for (int y = std::max(ya, int(cy - 1.4f * r)); y < std::min(yb, int(cy + 1.4f * r) + 1); ++y)
                for (int x = x0; x <= x1; ++x) {
                    const float u = float(x) / img.S, v = float(y) / img.S;
                    float d = std::hypot(float(x) - cx, float(y) - cy) / r;
                    // Noise bends the normalised distance by up to ±0.35, giving the wash a ragged
                    // outline.
                    d += (Fbm(u * 2.2f, v * 2.2f, ns, 4) - 0.5f) * 0.7f;
                    if (d > 1.15f)
                        continue;
                    // body is full inside d = 0.5 and gone at d = 1, mottled by a finer noise to
                    // between 0.7 and 1.3 times that.
                    const float body = SmoothStep(1.0f, 0.5f, d) * (0.7f + 0.6f * Fbm(u * 6, v * 6, ns + 3, 3));
                    // A narrow Gaussian around d = 0.98 adds extra pigment at the border, giving a
                    // darker rim.
                    const float rim = std::exp(-((d - 0.98f) * (d - 0.98f)) / 0.004f) * 0.16f;
                    const float a = std::min(1.0f, (body + rim) * opacity);
                    // Pigment filters the light, so washes darken where they overlap.
                    Color& p = img.At(x, y);
                    // Multiplies by 1 - a(1 - pigment), so a white pigment leaves the pixel
                    // unchanged. With R = 0.957 and a = 0.3, the red channel keeps 98.7%.
                    p.R *= 1 - a * (1 - pigment.R);
                    p.G *= 1 - a * (1 - pigment.G);
                    p.B *= 1 - a * (1 - pigment.B);
                }
        });
    }
    Grain(img, seed + 99, 0.05f);
}

void SoftGradient(Image& img, const std::vector<Color>& c, uint32_t seed)
{
    Random rnd(seed);
    // The gradient angle is drawn between 0.6 and 1.1 radians, so each seed tilts it differently.
    LinearGradient(img, c, float(rnd.Range(0.6, 1.1)));
    // The glow centre falls in the upper-left part: 15-40% across and 10-30% down.
    const float gx = float(rnd.Range(0.15, 0.4)) * float(img.W), gy = float(rnd.Range(0.1, 0.3)) * float(img.H);
    img.Each([&](int x, int y, Color& p) {
        const float d = std::hypot(float(x) - gx, float(y) - gy) / (img.S * 0.9f);
        // Strength is 0.35·exp(-2d²), with d measured in units of 0.9·S: 35% at the centre and
        // about 4.7% at d = 1.
        p = Lerp(p, {1, 1, 1}, 0.35f * std::exp(-d * d * 2));
    });
    Grain(img, seed + 5, 0.02f);
}

void Confetti(Image& img, const std::vector<Color>& c, uint32_t seed)
{
    // c[0] and c[1] form the ground and c[2] onwards colour the pieces, so this style needs at
    // least three colours.
    LinearGradient(img, {c[0], c[1]}, 1.2f);
    Random rnd(seed);
    // 260 tries per S x S square; an 886 x 591 picture gives int(886 / 591 · 260) = 389.
    const int pieces = int(float(img.W) * float(img.H) / (img.S * img.S) * 260);
    for (int i = 0; i < pieces; ++i) {
        const float x = float(rnd.Next()) * float(img.W), y = float(rnd.Next()) * float(img.H);
        const Color col = c[2 + size_t(rnd.Next() * double(c.size() - 2))];
        const float size = img.S * float(rnd.Range(0.008, 0.02));
        const float angle = float(rnd.Range(0, std::numbers::pi));
        const bool round = rnd.Next() < 0.35;
        // Every draw for a piece comes before the keep test, so each try uses the same number of
        // draws.
        if (!KeepNearEdges(rnd, img, x, y, 0.85f))
            continue;
        // Round pieces are discs of radius 0.7·size; the others are rotated strips with half sizes
        // size by 0.42·size.
        const auto shape = [=](float dx, float dy) {
            return round ? Cover(std::hypot(dx, dy) - size * 0.7f) : Cover(BoxSdf(dx, dy, size, size * 0.42f, angle));
        };
        // reach 1.5·size covers the strip's corners at any angle, since its half diagonal is about
        // 1.08·size.
        img.Blend(x, y, size * 1.5f, shape, col, 0.92f);
    }
    Grain(img, seed + 3, 0.015f);
}

void Dots(Image& img, const std::vector<Color>& c, uint32_t seed)
{
    // Grid pitch is 8.5% of S: with S = 591 that is 50.2 pixels, and dots have radius 10.0.
    const float pitch = img.S * 0.085f, radius = pitch * 0.2f;
    img.Each([&](int x, int y, Color& p) {
        const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
        // Odd rows move half a pitch to stagger the dots; each pixel looks only at the nearest
        // centre within its own row.
        const int row = int(std::floor(fy / pitch));
        const float shift = (row & 1) ? pitch / 2 : 0;
        const float cx = (std::floor((fx - shift) / pitch) + 0.5f) * pitch + shift;
        const float cy = (float(row) + 0.5f) * pitch;
        // Anti-aliased dot: c[1] inside, c[0] outside.
        p = Lerp(c[0], c[1], Cover(std::hypot(fx - cx, fy - cy) - radius));
    });
    Grain(img, seed, 0.02f);
}

void Stripes(Image& img, const std::vector<Color>& c, uint32_t seed)
{
    // 45° stripes with a period of 12% of S.
    const float pitch = img.S * 0.12f, angle = float(std::numbers::pi) / 4;
    const float cs = std::cos(angle), sn = std::sin(angle);
    img.Each([&](int x, int y, Color& p) {
        // t counts periods along the diagonal, and f is the position within the current period in
        // pixels.
        const float t = (float(x) * cs + float(y) * sn) / pitch;
        const float f = (t - std::floor(t)) * pitch;  // pixels into the period
        // band fills the middle half of each period with c[1]. line adds c[2] at 60% in a strip
        // about two pixels wide at the band's centre, only where band shows.
        const float band = Cover(std::abs(f - pitch * 0.5f) - pitch * 0.25f);
        const float line = Cover(std::abs(f - pitch * 0.5f) - 1.0f) * 0.6f;
        p = Lerp(Lerp(c[0], c[1], band), c[2], line * band);
    });
    Grain(img, seed, 0.02f);
}

void Paper(Image& img, const std::vector<Color>& c, uint32_t seed)
{
    img.Each([&](int x, int y, Color& p) {
        const float u = float(x) / img.S, v = float(y) / img.S;
        // Five-octave clouds, three noise cells per S, mix c[0] and c[1]; the 1.6 gain spreads the
        // mostly middling noise over more of the range.
        const float cloud = Fbm(u * 3, v * 3, seed, 5) - 0.5f;
        p = Lerp(c[0], c[1], std::clamp(0.5f + cloud * 1.6f, 0.0f, 1.0f));
        // dx and dy reduce to x / W - 0.5 and y / H - 0.5, so the vignette dims to 0.88 at the
        // corners.
        const float dx = u * img.S / float(img.W) - 0.5f, dy = v * img.S / float(img.H) - 0.5f;
        const float vignette = 1 - 0.12f * (dx * dx + dy * dy) * 2;
        p = {p.R * vignette, p.G * vignette, p.B * vignette};
    });
    Grain(img, seed + 1, 0.06f);
    // Speckles use a fresh generator after Grain, so their placement does not depend on the
    // painting above.
    Random rnd(seed);
    // One speckle per 9000 pixels, which is 58 on 886 x 591.
    for (int i = 0; i < int(float(img.W) * float(img.H) / 9000); ++i) {
        const float x = float(rnd.Next()) * float(img.W), y = float(rnd.Next()) * float(img.H);
        const float r = float(rnd.Range(0.4, 1.3));
        // Tiny c[1] dots of radius 0.4..1.3 pixels, drawn within a 3-pixel reach at 20-50%
        // opacity.
        img.Blend(x, y, 3, [=](float dx, float dy) { return Cover(std::hypot(dx, dy) - r); }, c[1],
                  float(rnd.Range(0.2, 0.5)));
    }
}

void Bokeh(Image& img, const std::vector<Color>& c, uint32_t seed)
{
    LinearGradient(img, {c[0], c[1]}, 1.0f);
    Random rnd(seed);
    // 70 lights per S x S square.
    const int lights = int(float(img.W) * float(img.H) / (img.S * img.S) * 70);
    for (int i = 0; i < lights; ++i) {
        const float x = float(rnd.Next()) * float(img.W), y = float(rnd.Next()) * float(img.H);
        const float r = img.S * float(rnd.Range(0.02, 0.11));
        // soft is the half-width of the edge ramp: body is full inside r - soft and gone at r +
        // soft, and the reach below adds margin beyond that.
        const float soft = r * float(rnd.Range(0.08, 0.5));
        const float strength = float(rnd.Range(0.12, 0.45));
        const Color col = c[2 + size_t(rnd.Next() * double(c.size() - 2))];
        const auto disc = [=](float dx, float dy) {
            const float d = std::hypot(dx, dy);
            const float body = SmoothStep(r + soft, r - soft, d);
            // ring brightens the disc just inside its edge; the +1 keeps the Gaussian's width
            // above zero when soft is tiny.
            const float ring = std::exp(-((d - r * 0.92f) * (d - r * 0.92f)) / (soft * soft + 1)) * 0.35f;
            return (body * 0.8f + ring) * strength;
        };
        img.Screen(x, y, r + 2 * soft, disc, col);
    }
    Grain(img, seed + 2, 0.015f);
}

void StarryNight(Image& img, const std::vector<Color>& c, uint32_t seed)
{
    // An angle of π/2 gives a top-to-bottom gradient through three stops.
    LinearGradient(img, {c[0], c[1], c[2]}, float(std::numbers::pi) / 2);
    Random rnd(seed);
    // One star per 1500 pixels, which is 349 on 886 x 591.
    const int stars = int(float(img.W) * float(img.H) / 1500);
    for (int i = 0; i < stars; ++i) {
        const float x = float(rnd.Next()) * float(img.W), y = float(rnd.Next()) * float(img.H);
        // At the shipped sizes S is 591 (BackgroundPixels(1000)), so radii stay at 0.4..1.4
        // pixels; they scale with S at other sizes.
        const float r = float(rnd.Range(0.4, 1.4)) * img.S / 591;
        const float b = float(rnd.Range(0.3, 1.0));
        img.Screen(x, y, r * 4, [=](float dx, float dy) {
            const float d = std::hypot(dx, dy);
            // A hard core plus a halo of 0.4·exp(-d²/4r²).
            return b * (Cover(d - r) + 0.4f * std::exp(-d * d / (r * r * 4)));
        }, {1, 0.97f, 0.88f});
    }
    // These bright sparkles are drawn after the star field, so they sit on top of it.
    for (int i = 0; i < 14; ++i) {
        const float x = float(rnd.Next()) * float(img.W), y = float(rnd.Next()) * float(img.H);
        const float r = img.S * float(rnd.Range(0.012, 0.03));
        img.Screen(x, y, r, [=](float dx, float dy) {
            const float ax = std::abs(dx), ay = std::abs(dy);
            // ax·ay is small only near the axes, so the exponential forms a four-ray cross fading
            // linearly to zero at ax + ay = r. A tight central Gaussian is added, and the sum is
            // capped at 1.
            const float cross = std::exp(-ax * ay * 9 / (r * 0.6f)) * std::max(0.0f, 1 - (ax + ay) / r);
            return std::min(1.0f, cross + std::exp(-(dx * dx + dy * dy) / (r * r * 0.02f)));
        }, {1, 0.95f, 0.75f});
    }
}

void Snow(Image& img, const std::vector<Color>& c, uint32_t seed)
{
    LinearGradient(img, {c[0], c[1]}, float(std::numbers::pi) / 2);
    Random rnd(seed);
    // One flake per 1300 pixels.
    const int flakes = int(float(img.W) * float(img.H) / 1300);
    for (int i = 0; i < flakes; ++i) {
        const float x = float(rnd.Next()) * float(img.W), y = float(rnd.Next()) * float(img.H);
        const float depth = float(rnd.Next());
        // Squaring depth keeps most flakes small. Near flakes grow to 6.3 times the base size, and
        // their blur grows with depth cubed.
        const float r = (0.8f + depth * depth * 5.5f) * img.S / 591;
        const float blur = 0.5f + depth * depth * depth * r * 0.8f;
        const float a = 0.55f + 0.4f * float(rnd.Next());
        img.Blend(x, y, r + 2 * blur, [=](float dx, float dy) {
            // Falls from 1 at r - blur to 0 at r + blur.
            return SmoothStep(r + blur, r - blur, std::hypot(dx, dy));
        }, {1, 1, 1}, a);
    }
}

void Hearts(Image& img, const std::vector<Color>& c, uint32_t seed)
{
    LinearGradient(img, {c[0], c[1]}, 1.0f);
    Random rnd(seed);
    // 120 tries per S x S square, thinned towards the middle by KeepNearEdges.
    const int hearts = int(float(img.W) * float(img.H) / (img.S * img.S) * 120);
    for (int i = 0; i < hearts; ++i) {
        const float x = float(rnd.Next()) * float(img.W), y = float(rnd.Next()) * float(img.H);
        const float size = img.S * float(rnd.Range(0.015, 0.035));
        const float angle = float(rnd.Range(-0.45, 0.45));
        const Color col = c[2 + size_t(rnd.Next() * double(c.size() - 2))];
        if (!KeepNearEdges(rnd, img, x, y, 0.8f))
            continue;
        const float cs = std::cos(angle), sn = std::sin(angle);
        // 3 x 3 samples a pixel smooth the implicit curve's edge.
        const auto heart = [=](float dx, float dy) {
            int in = 0;
            for (int sy = -1; sy <= 1; ++sy)
                for (int sx = -1; sx <= 1; ++sx) {
                    // Samples at offsets -1/3, 0 and 1/3 around the pixel centre, rotated by
                    // -angle and divided by size into heart units.
                    const float px = dx + float(sx) / 3, py = dy + float(sy) / 3;
                    in += InHeart((cs * px + sn * py) / size, (-sn * px + cs * py) / size);
                }
            return float(in) / 9;
        };
        // The opacity draw comes after the keep test, so only kept hearts consume it.
        img.Blend(x, y, size * 1.6f, heart, col, float(rnd.Range(0.55, 0.9)));
    }
    Grain(img, seed + 4, 0.015f);
}

using Painter = void (*)(Image&, const std::vector<Color>&, uint32_t);

// A linear search by name; an unknown style throws Error.
Painter PainterFor(const std::string& style)
{
    static const std::pair<const char*, Painter> painters[] = {
        {"watercolour", Watercolour}, {"gradient", SoftGradient}, {"confetti", Confetti}, {"dots", Dots},
        {"stripes", Stripes},         {"paper", Paper},           {"bokeh", Bokeh},       {"night", StarryNight},
        {"snow", Snow},               {"hearts", Hearts},
    };
    for (const auto& [name, painter] : painters)
        if (style == name)
            return painter;
    throw Error("unknown background style \"" + style + "\"");
}

// ---- masks ---------------------------------------------------------------------

// Inside tests on coordinates scaled to [-1, 1] across the picture.
bool InRoundedBox(float x, float y, float hw, float hh, float r)
{
    // qx and qy measure how far the point reaches into a corner square of side r. The point is
    // inside when it is within the box and within r of that corner's centre, with r ≤ hw, hh.
    const float qx = std::max(std::abs(x) - (hw - r), 0.0f), qy = std::max(std::abs(y) - (hh - r), 0.0f);
    return std::abs(x) <= hw && std::abs(y) <= hh && qx * qx + qy * qy <= r * r;
}

bool InPolygon(float x, float y, const std::vector<std::pair<float, float>>& pts)
{
    bool in = false;
    // Even-odd crossing test: j trails i, starting at the last vertex so the closing edge counts.
    // The division runs only when the edge straddles y, so yj ≠ yi.
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const auto [xi, yi] = pts[i];
        const auto [xj, yj] = pts[j];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

std::vector<std::pair<float, float>> StarPoints(int points, float outer, float inner)
{
    std::vector<std::pair<float, float>> pts;
    for (int i = 0; i < 2 * points; ++i) {
        const float r = i % 2 ? inner : outer;
        // 2·points vertices alternate between outer and inner radius, π/points apart (36° for
        // five), starting straight up because negative y is up. Each is then shifted 0.06 down.
        const float a = -float(std::numbers::pi) / 2 + float(i) * float(std::numbers::pi) / float(points);
        pts.emplace_back(r * std::cos(a), r * std::sin(a) + 0.06f);
    }
    return pts;
}

// Distance from (x, y) to the nearest of `count` points spread evenly around
// the rectangle's outline (half sizes hw, hh), in the same scaled units.
float NearestOnOutline(float x, float y, float hw, float hh, int perLongSide, float aspect)
{
    // Points are spaced evenly in pixels, so the scaled x and y differ by aspect.
    const float wpx = 2 * hw * aspect, hpx = 2 * hh;
    // step gives the longer side perLongSide gaps; the shorter side gets the rounded proportion,
    // at least one.
    const float step = std::max(wpx, hpx) / float(perLongSide);
    // For the scalloped 1200 x 1800 mask (aspect 2/3, hw = hh = 0.86): wpx ≈ 1.147 and hpx = 1.72,
    // so step ≈ 0.191, nx = 6 and ny = 9.
    const int nx = std::max(1, int(std::lround(wpx / step))), ny = std::max(1, int(std::lround(hpx / step)));
    float best = 1e9f;
    // x differences are scaled by aspect, so distances come out in half-height units, the units of
    // the radii the callers test.
    auto visit = [&](float px, float py) { best = std::min(best, std::hypot((x - px) * aspect, y - py)); };
    // Corners are visited twice, which leaves the minimum unchanged.
    for (int i = 0; i <= nx; ++i) {
        const float px = -hw + 2 * hw * float(i) / float(nx);
        visit(px, -hh);
        visit(px, hh);
    }
    for (int i = 0; i <= ny; ++i) {
        const float py = -hh + 2 * hh * float(i) / float(ny);
        visit(-hw, py);
        visit(hw, py);
    }
    return best;
}

bool InShape(const std::string& shape, float x, float y, float aspect)
{
    // aspect = width / height; (x * aspect, y) is a square-pixel coordinate.
    const float ax = x * aspect;
    // Shapes that test ax stay round or regular in a non-square mask; the circle's radius is 0.94
    // half-heights.
    if (shape == "circle")
        return ax * ax + y * y <= 0.94f * 0.94f;
    // The oval and diamond use x and y unscaled, so they stretch with the mask: 78% of the
    // half-width and 96% of the half-height for the oval.
    if (shape == "oval")
        return (x / 0.78f) * (x / 0.78f) + (y / 0.96f) * (y / 0.96f) <= 1;
    if (shape == "heart")
        return InHeart(ax / 0.86f, y / 0.86f + 0.04f);
    if (shape == "star")
        return InPolygon(ax, y, StarPoints(5, 0.98f, 0.42f));
    if (shape == "rounded")
        return InRoundedBox(ax, y, 0.94f * aspect, 0.94f, 0.18f);
    if (shape == "diamond")
        return std::abs(x) / 0.96f + std::abs(y) / 0.96f <= 1;
    if (shape == "hexagon") {
        // Flat top and bottom at 0.866·h, with slanted sides meeting in points at ±h on the x
        // axis.
        const float h = 0.94f, px = std::abs(ax), py = std::abs(y);
        return py <= h * 0.866f && px <= h - py * 0.5774f;
    }
    if (shape == "flower") {
        // The radius swings between 0.60 and 0.96 six times around the centre, giving six petals.
        const float r = std::hypot(ax, y), a = std::atan2(y, ax);
        return r <= 0.78f + 0.18f * std::cos(6 * a);
    }
    if (shape == "cloud") {
        // Six discs in a space stretched 1.5 across and 1.4 down, over a flat rounded base.
        const float cx = ax / 1.5f, cy = y / 1.4f + 0.1f;
        static const float blobs[][3] = {{-0.5f, 0.2f, 0.36f}, {-0.1f, -0.15f, 0.48f}, {0.42f, 0.0f, 0.42f},
                                         {0.1f, 0.3f, 0.42f},  {-0.62f, 0.38f, 0.3f},  {0.66f, 0.32f, 0.3f}};
        for (const auto& b : blobs)
            if (std::hypot(cx - b[0], cy - b[1]) <= b[2])
                return true;
        return InRoundedBox(cx, cy - 0.42f, 0.8f, 0.2f, 0.2f);
    }
    if (shape == "scalloped") {
        // A box with a bead of half discs all round.
        const float hw = 0.86f, hh = 0.86f;
        // A point is inside if it lies in the box or within 0.1 of an outline point, so half discs
        // bulge from every side.
        if (std::abs(x) <= hw && std::abs(y) <= hh)
            return true;
        return NearestOnOutline(x, y, hw, hh, 9, aspect) <= 0.1f;
    }
    if (shape == "stamp") {
        // Postage-stamp perforations bitten out of the edge.
        const float hw = 0.93f, hh = 0.93f;
        if (std::abs(x) > hw || std::abs(y) > hh)
            return false;
        // Points within 0.055 of an outline point are bitten out, leaving perforations along the
        // edge.
        return NearestOnOutline(x, y, hw, hh, 14, aspect) > 0.055f;
    }
    if (shape == "arch") {
        // top is where the straight sides end: for aspect 2/3 it is -0.307. The circle of radius
        // 0.92·aspect ≈ 0.613 around (0, top) then reaches y = -0.92.
        const float hw = 0.92f, top = -0.92f + 0.92f * aspect;
        if (std::abs(x) > hw || y > 0.95f)
            return false;
        if (y >= top)
            return true;
        return std::hypot(ax, y - top) <= hw * aspect;
    }
    if (shape == "wavy") {
        // Each edge wiggles by ±0.035, its sine taken along the other axis.
        const float wx = 0.9f + 0.035f * std::sin(y * 22), wy = 0.9f + 0.035f * std::sin(ax * 22);
        return std::abs(x) <= wx && std::abs(y) <= wy;
    }
    if (shape == "soft-edge") {
        // Rough, torn-paper border from noise.
        const float n = Fbm(x * 9 + 3, y * 9 + 7, 4242, 4) - 0.5f;
        return InRoundedBox(x, y, 0.88f + 0.09f * n, 0.88f + 0.09f * n, 0.05f);
    }
    throw Error("unknown mask shape \"" + shape + "\"");
}

} // namespace

int32_t BmpSideToCard(int pixels, int32_t pelsPerMeter)
{
    // As the editor reads a BMP's size: whole dots per inch, then centimetres.
    int dpi = int(pelsPerMeter * 2.54 * 0.01);
    // Zero pixels per metre, or few enough to truncate to zero dots per inch, falls back to 72.
    if (pelsPerMeter == 0 || dpi == 0)
        dpi = 72;
    // Pixels over dots per centimetre give centimetres, and times 100 give card units, truncated.
    // For example, 591 pixels at 150 dpi give 1000.77, so 1000.
    return int32_t(pixels / (dpi / 2.54) * 100);
}

int BackgroundPixels(int32_t cardUnits)
{
    // For 1500 units the first guess is 886, which reads back as 1500.3 and so as 1500.
    const int guess = int(std::lround(double(cardUnits) * 150 / 254));
    // Truncation in BmpSideToCard can make the rounded guess miss, so neighbours up to two away
    // are tried, nearest first.
    for (int d : {0, 1, -1, 2, -2})
        if (BmpSideToCard(guess + d, BackgroundPelsPerMeter) == cardUnits)
            return guess + d;
    throw Error("no pixel count gives " + std::to_string(cardUnits) + " card units at 150 pixels per inch");
}

const std::vector<Background>& Backgrounds()
{
    // Each seed fixes its entry's picture. Colours take the roles their painter gives them, such
    // as c[0] as the paper for watercolour.
    static const std::vector<Background> list = {
        {"Watercolour Rose", "watercolour", {0xFFFCF7, 0xF4A7B9, 0xF9C6D3, 0xE58CA6, 0xFBE3C8}, 11},
        {"Watercolour Sky", "watercolour", {0xFBFDFF, 0x9CC9EC, 0xBFE0F2, 0x7FB3DE, 0xD9ECF7}, 12},
        {"Watercolour Meadow", "watercolour", {0xFEFDF6, 0xB9DC9A, 0xF3E49A, 0x9FCFA4, 0xDDEDB4}, 13},
        {"Watercolour Sunset", "watercolour", {0xFFFBF6, 0xF9BE8F, 0xF4A1A1, 0xC9B3E6, 0xFCD9A7}, 14},
        {"Watercolour Lavender", "watercolour", {0xFDFBFF, 0xD9CCF0, 0xEBD8F2, 0xC4B8E6, 0xF3E4F4}, 15},
        {"Soft Peach", "gradient", {0xFFE3D3, 0xFFC9B5, 0xF7A99A}, 21},
        {"Soft Mint", "gradient", {0xE4F7EE, 0xBDEBD7, 0x93D9C1}, 22},
        {"Soft Lilac", "gradient", {0xF1E8FB, 0xD9C7F2, 0xBDA6E6}, 23},
        {"Soft Sky", "gradient", {0xE8F4FD, 0xC3E1F7, 0x9BCBEE}, 24},
        {"Confetti", "confetti", {0xFFFDF8, 0xFFF4E6, 0xF25C5C, 0x3FA9F5, 0xFFC93C, 0x7AC74F, 0xC86DD7}, 31},
        {"Pastel Confetti", "confetti", {0xFFF7FA, 0xF3F0FF, 0xF7A8C4, 0xA8D8F7, 0xFFE08A, 0xB5E3A1}, 32},
        {"Pink Polka Dots", "dots", {0xFDE4EC, 0xFFFFFF}, 41},
        {"Blue Polka Dots", "dots", {0xDCEEFB, 0xFFFFFF}, 42},
        {"Candy Stripes", "stripes", {0xFFFFFF, 0xFBD3DF, 0xFFFFFF}, 51},
        {"Mint Stripes", "stripes", {0xFFFFFF, 0xD3F1E4, 0xFFFFFF}, 52},
        {"Cream Paper", "paper", {0xFBF6EA, 0xEFE4CC}, 61},
        {"Kraft Paper", "paper", {0xD9B98C, 0xC49E6C}, 62},
        {"Golden Bokeh", "bokeh", {0x3A2418, 0x8A5A2B, 0xFFD27A, 0xFFB347, 0xFFF0C0}, 71},
        {"Blue Bokeh", "bokeh", {0x0E1A3A, 0x24508A, 0x8FD3FF, 0xB7A6FF, 0xFFFFFF}, 72},
        {"Starry Night", "night", {0x0B1230, 0x1B2B63, 0x3B4F9A}, 81},
        {"Snowfall", "snow", {0x3A68AD, 0xD8E9F7}, 91},
        {"Little Hearts", "hearts", {0xFFF5F7, 0xFDE6EC, 0xF06A8A, 0xF7A1B5, 0xE8475F}, 101},
    };
    return list;
}

const std::vector<CardSize>& BackgroundSizes()
{
    // Each suffix is appended straight to the name, hence the leading space.
    static const std::vector<CardSize> sizes = {
        {" 15 x 10 cm", 1500, 1000},
        {" 10 x 15 cm", 1000, 1500},
    };
    return sizes;
}

Dib PaintBackground(const Background& background, int width, int height)
{
    // Every painter reads c[0] and c[1]; this check does not cover styles that read more.
    if (background.Colors.size() < 2)
        throw Error(background.Name + ": a background needs at least two colours");
    std::vector<Color> colors;
    for (uint32_t c : background.Colors)
        colors.push_back(FromHex(c));
    Image img(width, height);
    PainterFor(background.Style)(img, colors, background.Seed);
    // The painter's seed also drives the dither.
    return img.ToDib(background.Seed);
}

Dib ColorTemplate(int32_t width, int32_t height)
{
    // Find a whole number of dots per inch at which both sides come out exact.
    for (int dpi = 150; dpi <= 1200; ++dpi) {
        // Takes the smallest pixels-per-metre at or above dpi and keeps only dpi values that
        // truncation reads back unchanged. 150 gives 5906, which reads back as 150.
        const int32_t ppm = int32_t(std::ceil(dpi / 0.0254));
        if (int(ppm * 2.54 * 0.01) != dpi)
            continue;
        auto side = [&](int32_t units) {
            // Works like BackgroundPixels but tries one step either side; a 0 means no fit and
            // moves on to the next dpi.
            const int guess = int(std::lround(units * dpi / 254.0));
            for (int d : {0, 1, -1})
                if (BmpSideToCard(guess + d, ppm) == units)
                    return guess + d;
            return 0;
        };
        const int w = side(width), h = side(height);
        // Both sides must come out exact at the same dpi.
        if (w > 0 && h > 0) {
            Dib dib(w, h, 1);
            // Every bit of the image is set to 1, giving a single colour.
            std::fill(dib.Bits(), dib.Bits() + dib.ImageSize(), 0xFF);
            dib.XPelsPerMeter = dib.YPelsPerMeter = ppm;
            return dib;
        }
    }
    throw Error("no resolution gives " + std::to_string(width) + " x " + std::to_string(height) + " card units");
}

// Width and Height are pixels; PaintMask derives the aspect from them, so shapes that use ax stay
// round while box shapes fill the frame.
const std::vector<MaskShape>& Masks()
{
    // Photo-shaped masks come in the 2:3 of a 10 x 15 cm print; the others square.
    static const std::vector<MaskShape> list = {
        {"Heart", "heart", 1200, 1200},
        {"Circle", "circle", 1200, 1200},
        {"Oval", "oval", 1200, 1200},
        {"Star", "star", 1200, 1200},
        {"Flower", "flower", 1200, 1200},
        {"Cloud", "cloud", 1500, 1000},
        {"Diamond", "diamond", 1200, 1200},
        {"Hexagon", "hexagon", 1200, 1200},
        {"Rounded Rectangle", "rounded", 1200, 1800},
        {"Scalloped Frame", "scalloped", 1200, 1800},
        {"Stamp Edge", "stamp", 1200, 1800},
        {"Arch", "arch", 1200, 1800},
        {"Wavy Edge", "wavy", 1200, 1800},
        {"Torn Paper", "soft-edge", 1200, 1800},
    };
    return list;
}

Dib PaintMask(const MaskShape& mask)
{
    Dib dib(mask.Width, mask.Height, 1);
    const float aspect = float(mask.Width) / float(mask.Height);
    ParallelRows(mask.Height, true, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uint8_t* row = dib.Row(y);
            // Pixel centres are mapped to -1..1 along each axis.
            const float v = (float(y) + 0.5f) / float(mask.Height) * 2 - 1;
            for (int x = 0; x < mask.Width; ++x) {
                const float u = (float(x) + 0.5f) / float(mask.Width) * 2 - 1;
                // Bits are packed most significant first: x = 10 sets 0x20 in byte 1. Bits are
                // only set here, never cleared, and each worker writes only its own rows.
                if (InShape(mask.Shape, u, v, aspect))
                    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        }
    });
    return dib;
}

} // namespace morvaine::content
