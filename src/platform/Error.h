// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <stdexcept>
#include <string>

namespace morvaine {

// Every failure the user may see travels as an Error carrying its message;
// commands catch it at their edge and hand it to the error display.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace morvaine
