// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// How the connection to the server is protected.
enum class SmtpSecurity {
    None,     // plain SMTP
    StartTls, // EHLO, STARTTLS, the handshake, EHLO again
    Tls,      // the handshake right after connecting
};

// How the client logs in.
enum class SmtpAuth {
    None,
    Auto, // PLAIN when the server offers it, else LOGIN
    Plain,
    Login,
    XOAuth2, // the password is an OAuth 2 bearer token
};

namespace smtp {

// What an EHLO reply says the server can do.
struct Extensions {
    bool startTls = false;
    std::vector<std::string> auth; // mechanisms, upper case
    bool Offers(std::string_view mechanism) const;
};
// lines: the reply's lines, each with its code (and line end, if any).
Extensions ParseEhlo(const std::vector<std::string>& lines);

// The mechanism to use for wanted among what the server offers (never Auto
// or None); raises Error with the reason when there is none.
SmtpAuth ChooseMechanism(SmtpAuth wanted, const Extensions& offered);

std::string Base64(std::string_view bytes);
// The initial response of AUTH PLAIN: no authorisation identity.
std::string PlainResponse(std::string_view user, std::string_view password);
// The initial response of AUTH XOAUTH2.
std::string XOAuth2Response(std::string_view user, std::string_view token);

// Names as the settings file and the card tool write them.
const char* SecurityName(SmtpSecurity security); // "none", "starttls", "tls"
std::optional<SmtpSecurity> ParseSecurity(std::string_view name);
const char* AuthName(SmtpAuth auth); // "none", "auto", "plain", "login", "xoauth2"
std::optional<SmtpAuth> ParseAuth(std::string_view name);

} // namespace smtp
} // namespace morvaine
