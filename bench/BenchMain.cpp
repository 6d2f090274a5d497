// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchData.h"

#include "document/TextObject.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace morvaine::bench {

// Later calls return the same object, so every benchmark reads identical pixels and only the first
// caller pays for building the 72,000,000-byte picture.
const Dib& Photo24MP()
{
    static const Dib photo = [] {
        Dib d(6000, 4000, 24);
        // A fixed seed makes the noise, and so the whole picture, the same on every run, which
        // keeps timings comparable.
        uint32_t seed = 12345;
        for (int y = 0; y < d.Height(); ++y) {
            uint8_t* row = d.Row(y);
            for (int x = 0; x < d.Width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, so the noise spans -8 to 7.
                int noise = int(seed >> 28) - 8;
                auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
                // Byte 0 ramps with x and byte 1 with y (x = 3000 gives 3000 * 255 / 6000 = 127).
                // Byte 2 steps every 20 pixels along x + y and wraps once, since (x + y) / 20
                // reaches 499. The clamp stops noise from wrapping past 0 or 255.
                row[3 * x + 0] = clamp(x * 255 / 6000 + noise);
                row[3 * x + 1] = clamp(y * 255 / 4000 + noise);
                row[3 * x + 2] = clamp(((x + y) / 20) % 256 + noise);
            }
        }
        return d;
    }();
    return photo;
}

std::unique_ptr<ObjManager> MakeCard24MP(int pairs)
{
    auto card = std::make_unique<ObjManager>();
    ImageObject bg;
    bg.Picture = Photo24MP();
    bg.Width = 1000;
    bg.Height = 1500;
    card->SetBackground(std::move(bg));
    // 25 pairs give 5 columns, 5 rows and 200 x 300 cells. 10 pairs give 4 columns, 3 rows and 250
    // x 500 cells, in the background's 1000 x 1500 units.
    const int columns = pairs > 10 ? 5 : 4;
    const int rows = (pairs + columns - 1) / columns;
    const int cellWidth = 1000 / columns, cellHeight = 1500 / rows;
    for (int i = 0; i < pairs; ++i) {
        const int left = (i % columns) * cellWidth, top = (i / columns) * cellHeight;
        auto img = std::make_unique<ImageObject>();
        img->Picture = Dib(640, 480, 24);
        for (int y = 0; y < 480; ++y) {
            uint8_t* row = img->Picture.Row(y);
            for (int x = 0; x < 640; ++x)
                row[3 * x + (i % 3)] = uint8_t(x ^ y);
        }
        // Odd pictures get a 1-bit mask with bytes 10 to 69 of rows 100 to 379 set. At eight
        // pixels per byte that is a band from x = 80 to 559.
        if (i % 2) {
            img->Mask = Dib(640, 480, 1);
            for (int y = 100; y < 380; ++y)
                std::fill_n(img->Mask.Row(y) + 10, 60, 0xFF);
        }
        img->Left = left + 10;
        img->Top = top + 20;
        // Each picture is nine tenths of the cell wide with the 3:4 shape of its pixels, so a
        // 200-wide cell gives 180 x 135.
        img->Width = cellWidth * 9 / 10;
        img->Height = img->Width * 3 / 4;
        card->Add(std::move(img));
        auto text = std::make_unique<TextObject>();
        text->Lines = {"Happy birthday", "from all of us"};
        text->Font.Name = i % 2 ? "Liberation Serif" : "DejaVu Sans";
        text->Font.Size = 10 + i;
        text->Font.Color = Rgb(uint8_t(i * 10), 40, 90);
        text->Arrangement = uint8_t(i % 4);
        text->Left = left;
        // cellWidth * 27 / 40 matches the picture height (200 gives 135), so the text starts 10
        // units below the picture.
        text->Top = top + 20 + cellWidth * 27 / 40 + 10;
        text->Width = 400;
        text->Height = 120;
        card->Add(std::move(text));
    }
    return card;
}

} // namespace morvaine::bench

// The yardstick every other benchmark is read against: copying the bytes of a
// 6000 x 4000 24-bit picture.
static void BM_Memcpy24MP(benchmark::State& state)
{
    const size_t size = size_t(6000) * 4000 * 3;
    std::vector<uint8_t> src(size, 1), dst(size, 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), size);
        // Without these two calls the compiler may drop the copy, since dst is never read.
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy24MP)->Unit(benchmark::kMillisecond);

// This supplies main for the whole binary, so benchmarks registered in the other files run from
// here too.
BENCHMARK_MAIN();
