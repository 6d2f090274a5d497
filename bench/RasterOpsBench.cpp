// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchData.h"

#include "imaging/AdjustPreview.h"
#include "imaging/RasterOps.h"
#include "imaging/ToleranceFill.h"

#include <cstring>

#include <benchmark/benchmark.h>

using namespace morvaine;

// Rotates the same picture on and on: every pass moves the full 72 MB.
static void BM_Rotate90(benchmark::State& state)
{
    Dib work = bench::Photo24MP();
    for (auto _ : state) {
        Rotate90(work);
        benchmark::DoNotOptimize(work.Bits());
    }
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);

// Each pass adjusts a fresh copy of the photo so the work stays the same.
template <typename Adjust>
static void AdjustCopies(benchmark::State& state, Adjust adjust)
{
    const Dib& photo = bench::Photo24MP();
    Dib work = photo;
    for (auto _ : state) {
        state.PauseTiming();
        work = photo;
        state.ResumeTiming();
        adjust(work);
        benchmark::DoNotOptimize(work.Bits());
    }
}

static void BM_AdjustBrightnessContrast(benchmark::State& state)
{
    AdjustCopies(state, [](Dib& d) { AdjustBrightnessContrast(d, 20, 30); });
}
BENCHMARK(BM_AdjustBrightnessContrast)->Unit(benchmark::kMillisecond);

static void BM_AdjustHSV(benchmark::State& state)
{
    AdjustCopies(state, [](Dib& d) { AdjustHSV(d, 40, 20, -15); });
}
BENCHMARK(BM_AdjustHSV)->Unit(benchmark::kMillisecond);

// One timer tick of the hue/saturation dialog while the user drags: a fresh
// copy of the 200 x 133 preview of the photo, adjusted.
static void BM_PreviewHSV(benchmark::State& state)
{
    static const Dib source = MakeAdjustPreview(bench::Photo24MP());
    int hue = 0;
    for (auto _ : state) {
        hue = (hue + 7) % 361;
        Dib adjusted = HsvPreview(source, hue, 20, -15);
        benchmark::DoNotOptimize(adjusted.Bits());
    }
}
BENCHMARK(BM_PreviewHSV)->Unit(benchmark::kMicrosecond);

// A click on a picture of one colour: the fill covers all 24 million pixels.
static void BM_ToleranceFillFull24MP(benchmark::State& state)
{
    Dib picture(6000, 4000, 24);
    for (int y = 0; y < picture.Height(); ++y)
        std::memset(picture.Row(y), 0x80, size_t(picture.Width()) * 3);
    Dib white(6000, 4000, 1);
    std::memset(white.Bits(), 0xFF, white.ImageSize());
    Dib mask = white;
    for (auto _ : state) {
        state.PauseTiming();
        mask = white;
        state.ResumeTiming();
        ToleranceFill(picture, mask, 3000, 2000, 10, 0);
        benchmark::DoNotOptimize(mask.Bits());
    }
}
BENCHMARK(BM_ToleranceFillFull24MP)->Unit(benchmark::kMillisecond);
