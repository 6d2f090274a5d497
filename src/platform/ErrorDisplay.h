// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <optional>
#include <string>

namespace morvaine {

// The one application-wide error display. Core code that must report an error
// without raising (the raster operations) calls ShowError; the GUI installs a
// handler that shows a message box, the command-line tool prints to stderr.
using ErrorHandler = std::function<void(const std::string& message)>;

void ShowError(const std::string& message);
// Returns the previous handler.
ErrorHandler SetErrorHandler(ErrorHandler handler);

// While one lives, errors shown on its thread are kept in it instead of
// reaching the display: work on a helper thread hands them back to the
// thread that owns the display.
class HeldErrors {
public:
    HeldErrors();
    ~HeldErrors();
    HeldErrors(const HeldErrors&) = delete;
    HeldErrors& operator=(const HeldErrors&) = delete;
    // The first error shown meanwhile.
    const std::optional<std::string>& First() const { return first_; }

private:
    friend void ShowError(const std::string& message);
    std::optional<std::string> first_;
    HeldErrors* outer_;
};

} // namespace morvaine
