#include "BenchData.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace morvaine::bench {

const Dib& Photo24MP()
{
    static const Dib photo = [] {
        Dib d(6000, 4000, 24);
        uint32_t seed = 12345;
        for (int y = 0; y < d.Height(); ++y) {
            uint8_t* row = d.Row(y);
            for (int x = 0; x < d.Width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                int noise = int(seed >> 28) - 8;
                auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
                row[3 * x + 0] = clamp(x * 255 / 6000 + noise);
                row[3 * x + 1] = clamp(y * 255 / 4000 + noise);
                row[3 * x + 2] = clamp(((x + y) / 20) % 256 + noise);
            }
        }
        return d;
    }();
    return photo;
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
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy24MP)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
