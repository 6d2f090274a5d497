// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "mail/SmtpAuth.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the send dialog computes from its fields, reachable without a window.
namespace morvaine::sendmail {

// The lines of a memo's text: split at line feeds (a CR before one is
// dropped); an empty text is one empty line.
std::vector<std::string> LinesOf(std::string_view text);

// What the status box says after a successful send: "The card was sent to "
// + the addresses the server took, joined by ", ", + ".".
std::string SentNotice(const std::vector<std::string>& addresses);

// The secret the client logs in with: for an OAuth 2 token with a token
// command set, the command's first output line (RunSecretCommand, errors
// included); otherwise the password as given.
std::string LoginSecret(SmtpAuth auth, const std::string& password, const std::string& tokenCommand);

} // namespace morvaine::sendmail
