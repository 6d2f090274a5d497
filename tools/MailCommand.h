// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace morvaine {

extern const char* const MailHelp;

// `morvaine-card mail`: args after the command name. Returns the exit status.
int RunMailCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace morvaine
