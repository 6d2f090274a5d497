// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// A list of "Name: text" lines, such as the header lines of a message.
class TExStringList {
public:
    std::vector<std::string> Lines;

    // Index of the first line whose text before its first colon equals name,
    // ignoring case; lines without a colon are skipped. -1 when none.
    int IndexOfName(std::string_view name) const;
    // A non-empty value replaces the found line (or is appended) as
    // name + ": " + value; an empty value deletes the found line.
    void SetValue(std::string_view name, std::string_view value);

    void Add(std::string line) { Lines.push_back(std::move(line)); }
    void Clear() { Lines.clear(); }
    size_t Count() const { return Lines.size(); }
    const std::string& operator[](size_t i) const { return Lines[i]; }
};

} // namespace morvaine
