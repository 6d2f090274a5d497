// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FontEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace morvaine;

namespace {

Font BenchFont(int cell)
{
    Font f;
    f.Name = "Arial";
    f.CellHeight = cell;
    return f;
}

constexpr const char* ShortLine = "Happy birthday, Morvaine!";

} // namespace

// Measuring a short line at a typical screen size, faces already cached.
static void BM_FontTextWidth(benchmark::State& state)
{
    const Font f = BenchFont(int(state.range(0)));
    FontEngine& engine = FontEngine::Instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.TextWidth(f, ShortLine));
}
BENCHMARK(BM_FontTextWidth)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// Drawing the same line into a coverage surface its size (glyphs cached after the first pass).
static void BM_FontDrawText(benchmark::State& state)
{
    const Font f = BenchFont(int(state.range(0)));
    FontEngine& engine = FontEngine::Instance();
    const int w = engine.TextWidth(f, ShortLine), h = engine.TextHeight(f);
    std::vector<uint8_t> coverage(size_t(w) * h);
    for (auto _ : state) {
        engine.DrawText(f, ShortLine, coverage.data(), w, h, w, 0, 0);
        benchmark::DoNotOptimize(coverage.data());
    }
}
BENCHMARK(BM_FontDrawText)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// A line at a new size every time: face opening and glyph rendering included.
static void BM_FontDrawTextUncached(benchmark::State& state)
{
    FontEngine& engine = FontEngine::Instance();
    std::vector<uint8_t> coverage(size_t(1000) * 100);
    int cell = 20;
    for (auto _ : state) {
        cell = cell >= 99 ? 20 : cell + 1; // more sizes than the face cache keeps
        engine.DrawText(BenchFont(cell), ShortLine, coverage.data(), 1000, 100, 1000, 0, 0);
        benchmark::DoNotOptimize(coverage.data());
    }
}
BENCHMARK(BM_FontDrawTextUncached)->Unit(benchmark::kMicrosecond);

// Two lines of vertical CJK text in an "@" face (turned glyphs, vertical
// forms), glyphs cached after the first pass; Arial's line for comparison
// is BM_FontDrawText.
static void BM_FontDrawTextVertical(benchmark::State& state)
{
    Font f = BenchFont(int(state.range(0)));
    f.Name = "@Noto Sans CJK TC";
    FontEngine& engine = FontEngine::Instance();
    if (!engine.IsInstalledExactly(f.Name)) {
        state.SkipWithError("Noto Sans CJK TC is not installed (fonts-noto-cjk)");
        return;
    }
    const char* const lines[] = {"春眠不覺曉，處處聞啼鳥。", "夜來風雨聲，花落知多少。"};
    const int h = engine.TextHeight(f);
    const int w = std::max(engine.TextWidth(f, lines[0]), engine.TextWidth(f, lines[1]));
    std::vector<uint8_t> coverage(size_t(w) * h);
    for (auto _ : state) {
        for (const char* line : lines)
            engine.DrawText(f, line, coverage.data(), w, h, w, 0, 0);
        benchmark::DoNotOptimize(coverage.data());
    }
}
BENCHMARK(BM_FontDrawTextVertical)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// A line mixing Latin, a heart and CJK in a Latin face: three faces, glyphs cached after the first pass.
static void BM_FontDrawTextFallback(benchmark::State& state)
{
    Font f = BenchFont(16);
    f.Name = "Lato";
    FontEngine& engine = FontEngine::Instance();
    const char* line = "Happy birthday ♥ 生日快乐";
    const int w = engine.TextWidth(f, line), h = engine.TextHeight(f);
    std::vector<uint8_t> coverage(size_t(w) * h);
    for (auto _ : state) {
        engine.DrawText(f, line, coverage.data(), w, h, w, 0, 0);
        benchmark::DoNotOptimize(coverage.data());
    }
}
BENCHMARK(BM_FontDrawTextFallback)->Unit(benchmark::kMicrosecond);

// Colour emoji (one a joined sequence) into a colour layer at 32 pixels.
static void BM_FontDrawEmoji(benchmark::State& state)
{
    Font f = BenchFont(32);
    f.Name = "Lato";
    FontEngine& engine = FontEngine::Instance();
    const char* line = "🎂 🎉 ❤️ 🌸 👍🏽";
    const int w = engine.TextWidth(f, line), h = engine.TextHeight(f);
    std::vector<uint8_t> coverage(size_t(w) * h);
    std::vector<uint32_t> colors(size_t(w) * h);
    ColorLayer layer{reinterpret_cast<uint8_t*>(colors.data()), ptrdiff_t(w) * 4};
    for (auto _ : state) {
        engine.DrawText(f, line, coverage.data(), w, h, w, 0, 0, &layer);
        benchmark::DoNotOptimize(colors.data());
    }
}
BENCHMARK(BM_FontDrawEmoji)->Unit(benchmark::kMicrosecond);
