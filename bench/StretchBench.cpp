// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchData.h"
#include "platform/Canvas.h"

#include <benchmark/benchmark.h>

using namespace morvaine;

namespace {

// px is declared before canvas, so it is built first and px.data() is valid when the canvas is
// made over it. The buffer starts all 0xFFFFFFFF, with rows w * 4 bytes apart.
struct Target {
    std::vector<uint32_t> px;
    Canvas canvas;
    Target(int w, int h) : px(size_t(w) * h, 0xFFFFFFFF), canvas(px.data(), w, h, ptrdiff_t(w) * 4) {}
};

const Dib& Mask24MP()
{
    // An ellipse: white inside, black outside.
    static const Dib mask = [] {
        Dib m(6000, 4000, 1);
        for (int y = 0; y < 4000; ++y) {
            // dx and dy run from -1 to 1, so dx² + dy² < 1 is an ellipse touching all four edges:
            // the centre (3000, 2000) is inside and every corner is outside.
            const double dy = (y - 2000) / 2000.0;
            for (int x = 0; x < 6000; ++x) {
                const double dx = (x - 3000) / 3000.0;
                // Eight pixels share a byte, highest bit first, so x = 10 sets bit 0x20 of byte 1.
                if (dx * dx + dy * dy < 1)
                    m.Row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7));
            }
        }
        return m;
    }();
    return mask;
}

// The whole 6000 x 4000 photo is drawn into w x h each pass. The target is made once, so
// allocation is not timed.
void Stretch(benchmark::State& state, int w, int h, StretchMode mode)
{
    const Dib& photo = bench::Photo24MP();
    Target t(w, h);
    for (auto _ : state) {
        t.canvas.StretchBlt({0, 0, w, h}, photo, Rop::SrcCopy, mode);
        benchmark::DoNotOptimize(t.px.data());
    }
}

// Only the mode passed before the mask varies between the two masked benchmarks; the one after it
// stays ColorOnColor.
void Masked(benchmark::State& state, StretchMode mode)
{
    const Dib& photo = bench::Photo24MP();
    const Dib& mask = Mask24MP();
    Target t(2362, 3543);
    for (auto _ : state) {
        t.canvas.MaskedStretchBlt({0, 0, 2362, 3543}, photo, mode, mask, StretchMode::ColorOnColor);
        benchmark::DoNotOptimize(t.px.data());
    }
}

// A 10 x 15 cm card at 600 pixels per inch is 2362 x 3543; at 150 it is 590 x 885.
void BM_StretchNearest600(benchmark::State& s) { Stretch(s, 2362, 3543, StretchMode::ColorOnColor); }
void BM_StretchHalftone600(benchmark::State& s) { Stretch(s, 2362, 3543, StretchMode::Halftone); }
void BM_StretchSmooth150(benchmark::State& s) { Stretch(s, 590, 885, StretchMode::Smooth); }
void BM_StretchSmooth600(benchmark::State& s) { Stretch(s, 2362, 3543, StretchMode::Smooth); }
void BM_MaskedDraw600(benchmark::State& s) { Masked(s, StretchMode::ColorOnColor); }
void BM_MaskedDrawSmooth600(benchmark::State& s) { Masked(s, StretchMode::Smooth); }

// The photo on a card at 1600 %: only an 800 x 600 window is computed.
void Zoom(benchmark::State& state, StretchMode mode)
{
    const Dib& photo = bench::Photo24MP();
    Target t(800, 600);
    // 10 x 15 cm at 96 pixels per inch x 16, scrolled to the middle.
    const int w = 6047, h = 9070;
    // Offsetting by half puts the canvas origin at the picture's centre, with x from -3023 to 3024
    // and y from -4535 to 4535. Only the 800 x 600 just past the centre lands on the target.
    const Rect dest{-w / 2, -h / 2, -w / 2 + w, -h / 2 + h};
    for (auto _ : state) {
        t.canvas.StretchBlt(dest, photo, Rop::SrcCopy, mode);
        benchmark::DoNotOptimize(t.px.data());
    }
}
void BM_Zoom1600Window(benchmark::State& s) { Zoom(s, StretchMode::ColorOnColor); }
void BM_Zoom1600WindowSmooth(benchmark::State& s) { Zoom(s, StretchMode::Smooth); }

} // namespace

BENCHMARK(BM_StretchNearest600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchHalftone600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchSmooth150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StretchSmooth600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaskedDraw600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaskedDrawSmooth600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Zoom1600Window)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Zoom1600WindowSmooth)->Unit(benchmark::kMillisecond)->UseRealTime();
