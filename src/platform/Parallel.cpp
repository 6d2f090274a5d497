// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Parallel.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace morvaine {

void ParallelRows(int count, bool parallel, const std::function<void(int begin, int end)>& work)
{
    if (count <= 0)
        return;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = parallel ? std::min({cores, count, 8}) : 1;
    if (bands <= 1) {
        work(0, count);
        return;
    }
    // An exception in a band (out of memory) is raised again on the caller.
    std::vector<std::exception_ptr> errors(static_cast<size_t>(bands));
    auto band = [&](int b) {
        try {
            work(int(int64_t(count) * b / bands), int(int64_t(count) * (b + 1) / bands));
        } catch (...) {
            errors[size_t(b)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(bands - 1));
    // A band whose thread cannot be started runs here instead.
    std::vector<int> leftover;
    for (int b = 1; b < bands; ++b) {
        try {
            threads.emplace_back(band, b);
        } catch (const std::system_error&) {
            leftover.push_back(b);
        }
    }
    band(0);
    for (int b : leftover)
        band(b);
    for (auto& t : threads)
        t.join();
    for (auto& e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace morvaine
