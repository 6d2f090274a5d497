// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

// The cards last opened or saved, most recent first, as the File menu lists
// them and the settings file keeps them (keys "RecentCard1" ... "RecentCard8").
namespace morvaine {

inline constexpr size_t MaxRecentCards = 8;

// `path` put first; an earlier mention of it and what falls beyond the
// eighth entry dropped. Empty paths are never kept.
std::vector<std::string> RememberRecentCard(std::vector<std::string> list, const std::string& path);

// The list without `path`.
std::vector<std::string> ForgetRecentCard(std::vector<std::string> list, const std::string& path);

// The settings key of entry `index` (0-based): "RecentCard1" for the first.
std::string RecentCardKey(size_t index);

} // namespace morvaine
