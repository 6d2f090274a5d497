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
static void BM_AdjustBrightnessContrast(benchmark::State& state)
{
    const Dib& photo = bench::Photo24MP();
    Dib work = photo;
    for (auto _ : state) {
        state.PauseTiming();
        work = photo;
        state.ResumeTiming();
        AdjustBrightnessContrast(work, 20, 30);
        benchmark::DoNotOptimize(work.Bits());
    }
}
BENCHMARK(BM_AdjustBrightnessContrast)->Unit(benchmark::kMillisecond);

static void BM_AdjustHSV(benchmark::State& state)
{
    const Dib& photo = bench::Photo24MP();
    Dib work = photo;
    for (auto _ : state) {
        state.PauseTiming();
        work = photo;
        state.ResumeTiming();
        AdjustHSV(work, 40, 20, -15);
        benchmark::DoNotOptimize(work.Bits());
    }
}
BENCHMARK(BM_AdjustHSV)->Unit(benchmark::kMillisecond);
