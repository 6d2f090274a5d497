// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ErrorDisplay.h"

#include <cstdio>
#include <utility>

namespace morvaine {

namespace {
ErrorHandler& Handler()
{
    static ErrorHandler handler = [](const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
    return handler;
}

thread_local HeldErrors* capture = nullptr;
} // namespace

void ShowError(const std::string& message)
{
    if (capture) {
        if (!capture->first_)
            capture->first_ = message;
        return;
    }
    Handler()(message);
}

HeldErrors::HeldErrors() : outer_(std::exchange(capture, this)) {}

HeldErrors::~HeldErrors()
{
    capture = outer_;
}

ErrorHandler SetErrorHandler(ErrorHandler handler)
{
    return std::exchange(Handler(), std::move(handler));
}

} // namespace morvaine
