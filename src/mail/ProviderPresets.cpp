// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ProviderPresets.h"

#include <cctype>
#include <string>

namespace morvaine {

namespace {

// Pairs one lowercase domain with the preset to offer for it; several entries share one preset, so
// a provider's aliases all lead to the same server.
struct Entry {
    const char* domain;
    ProviderPreset preset;
};

// Each preset names the provider, its outgoing server, the port and the security; in this table
// port 465 always goes with TLS from the start and 587 or the bridge port with STARTTLS.
constexpr ProviderPreset Gmail{"Gmail", "smtp.gmail.com", 465, SmtpSecurity::Tls};
constexpr ProviderPreset Outlook{"Outlook", "smtp-mail.outlook.com", 587, SmtpSecurity::StartTls};
constexpr ProviderPreset Yahoo{"Yahoo", "smtp.mail.yahoo.com", 465, SmtpSecurity::Tls};
constexpr ProviderPreset ICloud{"iCloud", "smtp.mail.me.com", 587, SmtpSecurity::StartTls};
constexpr ProviderPreset Gmx{"GMX", "mail.gmx.net", 465, SmtpSecurity::Tls};
// Same provider name as Gmx but a different server, reached only through the gmx.com domain.
constexpr ProviderPreset GmxCom{"GMX", "mail.gmx.com", 465, SmtpSecurity::Tls};
constexpr ProviderPreset WebDe{"Web.de", "smtp.web.de", 587, SmtpSecurity::StartTls};
constexpr ProviderPreset Fastmail{"Fastmail", "smtp.fastmail.com", 465, SmtpSecurity::Tls};
constexpr ProviderPreset Zoho{"Zoho", "smtp.zoho.com", 465, SmtpSecurity::Tls};
// Zoho's European domains get their own server, as GMX's .com domain does above.
constexpr ProviderPreset ZohoEu{"Zoho", "smtp.zoho.eu", 465, SmtpSecurity::Tls};
// The provider's bridge runs on the user's own machine.
constexpr ProviderPreset Proton{"Proton Mail Bridge", "127.0.0.1", 1025, SmtpSecurity::StartTls};

// Searched front to back by PresetForAddress, first match wins; domains here must be lowercase
// because the address side is lowered before the comparison and nothing lowers these.
constexpr Entry Table[] = {
    {"gmail.com", Gmail},       {"googlemail.com", Gmail},  {"outlook.com", Outlook},  {"hotmail.com", Outlook},
    {"live.com", Outlook},      {"msn.com", Outlook},       {"yahoo.com", Yahoo},      {"ymail.com", Yahoo},
    {"icloud.com", ICloud},     {"me.com", ICloud},         {"mac.com", ICloud},       {"gmx.de", Gmx},
    {"gmx.net", Gmx},           {"gmx.at", Gmx},            {"gmx.ch", Gmx},           {"gmx.com", GmxCom},
    {"web.de", WebDe},          {"fastmail.com", Fastmail}, {"fastmail.fm", Fastmail}, {"zoho.com", Zoho},
    {"zohomail.com", Zoho},     {"zoho.eu", ZohoEu},        {"zohomail.eu", ZohoEu},   {"proton.me", Proton},
    {"protonmail.com", Proton}, {"protonmail.ch", Proton},  {"pm.me", Proton},
};

} // namespace

std::optional<ProviderPreset> PresetForAddress(std::string_view address)
{
    const size_t at = address.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string domain(address.substr(at + 1));
    // Only the trailing end is trimmed, of spaces and the closing ">" of a bracketed address;
    // anything leading the domain stays and makes the match fail.
    while (!domain.empty() && (domain.back() == ' ' || domain.back() == '>'))
        domain.pop_back();
    // The cast keeps bytes above 127 out of the negative range that tolower does not accept.
    for (char& c : domain)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const Entry& e : Table)
        if (domain == e.domain)
            return e.preset;
    // Reached for an unknown domain and for an empty one, as in "ann@".
    return std::nullopt;
}

} // namespace morvaine
