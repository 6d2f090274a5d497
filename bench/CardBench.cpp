// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchData.h"
#include "document/ObjManager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

using namespace morvaine;

namespace {

// The card is built once with 25 pairs and shared by the save and render benchmarks; the load
// benchmark uses it only to write its file.
ObjManager& Card24MP()
{
    static const std::unique_ptr<ObjManager> card = bench::MakeCard24MP(25);
    return *card;
}

std::string BenchFile()
{
    // The process id keeps runs that overlap from writing the same file.
    return "/tmp/morvaine-bench-" + std::to_string(getpid()) + ".ziv";
}

void BM_SaveCard24MP(benchmark::State& state)
{
    ObjManager& card = Card24MP();
    const std::string path = BenchFile();
    for (auto _ : state)
        try {
            card.SaveToFile(path);
        } catch (const std::exception&) {
            // A failed save ends the run with an error instead of timing exceptions, and the file
            // is still removed below.
            state.SkipWithError("save failed");
            break;
        }
    std::remove(path.c_str());
}

void BM_LoadCard24MP(benchmark::State& state)
{
    const std::string path = BenchFile();
    // The file is saved before timing starts, so each pass reads a file this build wrote into the
    // same ObjManager again and again.
    Card24MP().SaveToFile(path);
    ObjManager card;
    for (auto _ : state)
        if (!card.LoadFromFile(path))
            state.SkipWithError("load failed");
    std::remove(path.c_str());
}

void Render(benchmark::State& state, int dpi)
{
    ObjManager& card = Card24MP();
    // Card units are tenths of a millimetre: 1000 / 254 * 150 gives 590 and 1500 gives 885 pixels,
    // and at 600 it is 2362 x 3543. The bitmap is made once, outside the timed loop.
    Dib bitmap(int(card.CardWidth() / 254.0 * dpi), int(card.CardHeight() / 254.0 * dpi), 32);
    for (auto _ : state) {
        card.RenderToBitmap(bitmap);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
}
void BM_RenderCard150(benchmark::State& s) { Render(s, 150); }
void BM_RenderCard600(benchmark::State& s) { Render(s, 600); }

} // namespace

BENCHMARK(BM_SaveCard24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCard24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCard150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCard600)->Unit(benchmark::kMillisecond)->UseRealTime();
