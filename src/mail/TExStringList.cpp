// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/TExStringList.h"

#include <strings.h>

namespace morvaine {

int TExStringList::IndexOfName(std::string_view name) const
{
    for (size_t i = 0; i < Lines.size(); ++i) {
        const std::string& line = Lines[i];
        const size_t colon = line.find(':');
        // Comparing the colon's position with the name's length first means only a whole name
        // before the first colon can match. "Sub" does not match "Subject: x", and "Subject" does
        // not match "Sub: x".
        if (colon == std::string::npos || colon != name.size())
            continue;
        if (strncasecmp(line.data(), name.data(), colon) == 0)
            return int(i);
    }
    return -1;
}

void TExStringList::SetValue(std::string_view name, std::string_view value)
{
    const int found = IndexOfName(name);
    // An empty value with no matching line leaves the list unchanged.
    if (value.empty()) {
        if (found >= 0)
            Lines.erase(Lines.begin() + found);
        return;
    }
    // Only the first matching line is replaced or removed; later lines with the same name stay.
    std::string line = std::string(name) + ": " + std::string(value);
    if (found >= 0)
        Lines[size_t(found)] = std::move(line);
    else
        Lines.push_back(std::move(line));
}

} // namespace morvaine
