#include "BenchData.h"

#include "imaging/RasterOps.h"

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
