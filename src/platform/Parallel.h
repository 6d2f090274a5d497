// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>

namespace morvaine {

// Splits rows [0, count) into contiguous bands, one per core, when `parallel`
// is set and there is more than one core; the calling thread takes a band.
// Each band's work must not depend on another's, so results are the same as
// when run on one thread.
void ParallelRows(int count, bool parallel, const std::function<void(int begin, int end)>& work);

} // namespace morvaine
