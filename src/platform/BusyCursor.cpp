// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BusyCursor.h"

#include <utility>

namespace morvaine {

namespace {
std::function<void(bool)>& Handler()
{
    // A function-local static, so a BusyCursor made before SetHandler still finds a constructed,
    // empty handler.
    static std::function<void(bool)> handler;
    return handler;
}
int depth = 0;
} // namespace

BusyCursor::BusyCursor()
{
    // depth counts live objects: the handler sees only the outermost change from 0 to 1 and from 1
    // to 0.
    if (depth++ == 0 && Handler())
        Handler()(true);
}

BusyCursor::~BusyCursor()
{
    if (--depth == 0 && Handler())
        Handler()(false);
}

void BusyCursor::SetHandler(std::function<void(bool busy)> handler)
{
    Handler() = std::move(handler);
}

} // namespace morvaine
