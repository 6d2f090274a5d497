// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace morvaine {

enum : int { ExitOk = 0, ExitCardError = 1, ExitUsage = 2 };

// The whole `morvaine-card` program: args without the program name; messages
// go to err, results to out. Returns the exit status.
int RunCardTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Pixels a side of cardUnits gets at dpi: trunc(cardUnits / 254 x dpi), exact.
int64_t RenderPixels(int32_t cardUnits, int dpi);

} // namespace morvaine
