// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/RecentCards.h"

#include <algorithm>

namespace morvaine {

std::vector<std::string> ForgetRecentCard(std::vector<std::string> list, const std::string& path)
{
    // Removes every copy of path, not only the first; when path is absent the list comes back
    // unchanged.
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    return list;
}

std::vector<std::string> RememberRecentCard(std::vector<std::string> list, const std::string& path)
{
    if (path.empty())
        return list;
    // Forgetting before inserting keeps path exactly once, at the front: ["b", "a"] with "a"
    // becomes ["a", "b"].
    list = ForgetRecentCard(std::move(list), path);
    list.insert(list.begin(), path);
    // Entries read from a hand-edited file may be empty or repeated.
    list.erase(std::remove(list.begin(), list.end(), std::string()), list.end());
    // Empties are dropped before trimming, so they never take one of the eight places.
    if (list.size() > MaxRecentCards)
        list.resize(MaxRecentCards);
    return list;
}

std::string RecentCardKey(size_t index)
{
    return "RecentCard" + std::to_string(index + 1);
}

} // namespace morvaine
