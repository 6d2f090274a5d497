// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace morvaine {

// The editor's version, "major.minor.patch".
std::string EditorVersion();

// What the editor prints for an information option among its arguments
// (--help, -h, --version, -v; none after "--"), or nothing when it should
// start. Other arguments are left to the start-up command.
std::optional<std::string> InformationRequest(const std::vector<std::string>& args);

} // namespace morvaine
