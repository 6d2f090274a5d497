// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string_view>

namespace morvaine {

// Blanks of profile and registry files: space and the ASCII control blanks.
inline constexpr std::string_view Blanks = " \t\r\v\f";

inline bool IsBlank(char c)
{
    return Blanks.find(c) != std::string_view::npos;
}

inline std::string_view Trim(std::string_view s)
{
    const size_t first = s.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    const size_t last = s.find_last_not_of(Blanks);
    return s.substr(first, last - first + 1);
}

} // namespace morvaine
