// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace morvaine {

// Runs command through /bin/sh and returns the first line it prints (a
// password, or an OAuth 2 token from a helper such as a password manager).
// The wait keeps the event loop running. Raises Error naming `what` ("The
// token command") when the command cannot start, fails, prints nothing or
// runs past timeoutMs; a failure carries the first line of its error output.
std::string RunSecretCommand(const std::string& command, const std::string& what, int timeoutMs = 60000);

} // namespace morvaine
