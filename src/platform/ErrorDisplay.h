#pragma once
#include <functional>
#include <string>

namespace morvaine {

// The one application-wide error display. Core code that must report an error
// without raising (the raster operations) calls ShowError; the GUI installs a
// handler that shows a message box, the command-line tool prints to stderr.
using ErrorHandler = std::function<void(const std::string& message)>;

void ShowError(const std::string& message);
// Returns the previous handler.
ErrorHandler SetErrorHandler(ErrorHandler handler);

} // namespace morvaine
