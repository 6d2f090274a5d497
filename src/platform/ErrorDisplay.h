// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>
#include <string>

namespace morvaine {

// The one application-wide error display, used where an error reaches the
// edge of a command or of the event loop (core code raises instead). The GUI
// installs a handler that shows a message box, the command-line tool prints
// to stderr.
using ErrorHandler = std::function<void(const std::string& message)>;

void ShowError(const std::string& message);
// Returns the previous handler.
ErrorHandler SetErrorHandler(ErrorHandler handler);

} // namespace morvaine
