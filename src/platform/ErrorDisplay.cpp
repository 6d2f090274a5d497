// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ErrorDisplay.h"

#include <cstdio>
#include <utility>

namespace morvaine {

namespace {
// The handler is a function-local static, so it exists on first use, even before any
// SetErrorHandler call, and starts out printing each message to stderr.
ErrorHandler& Handler()
{
    static ErrorHandler handler = [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
    return handler;
}
} // namespace

void ShowError(const std::string& message)
{
    Handler()(message);
}

ErrorHandler SetErrorHandler(ErrorHandler handler)
{
    // std::exchange installs the new handler and hands back the old one, so a caller can put it
    // back later.
    return std::exchange(Handler(), std::move(handler));
}

} // namespace morvaine
