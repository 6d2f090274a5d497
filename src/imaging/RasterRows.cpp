// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/RasterRows.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>

namespace morvaine::raster {

namespace {
// Jobs smaller than this stay on the calling thread: starting threads would
// cost more than it saves.
constexpr size_t kParallelBytes = size_t(1) << 20;
} // namespace

void ForChunks(int count, int grain, size_t bytes, const std::function<void(int, int)>& work)
{
    if (bytes < kParallelBytes || count <= grain) {
        work(0, count);
        return;
    }
    const int chunks = (count + grain - 1) / grain;
    std::atomic<int> next{0};
    ParallelRows(std::min(chunks, 8), true, [&](int, int) {
        for (int c = next++; c < chunks; c = next++)
            work(c * grain, std::min(count, (c + 1) * grain));
    });
}

} // namespace morvaine::raster
