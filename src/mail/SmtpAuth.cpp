// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/SmtpAuth.h"

#include "platform/Error.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace morvaine::smtp {

namespace {

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        // Spaces and tabs separate words; runs of them collapse, and the end > i test skips
        // trailing blanks.
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > i)
            words.emplace_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// Both name tables serve the lookups in each direction, so the written name and the parsed name of
// a value always match.
constexpr std::array<std::pair<SmtpSecurity, const char*>, 3> SecurityNames{{
    {SmtpSecurity::None, "none"},
    {SmtpSecurity::StartTls, "starttls"},
    {SmtpSecurity::Tls, "tls"},
}};
constexpr std::array<std::pair<SmtpAuth, const char*>, 5> AuthNames{{
    {SmtpAuth::None, "none"},
    {SmtpAuth::Auto, "auto"},
    {SmtpAuth::Plain, "plain"},
    {SmtpAuth::Login, "login"},
    {SmtpAuth::XOAuth2, "xoauth2"},
}};

} // namespace

bool Extensions::Offers(std::string_view mechanism) const
{
    // Exact, case-sensitive match; ParseEhlo stores upper case, so callers pass upper-case names.
    return std::find(auth.begin(), auth.end(), mechanism) != auth.end();
}

Extensions ParseEhlo(const std::vector<std::string>& lines)
{
    Extensions e;
    // The first line greets; each further one names an extension.
    for (size_t i = 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        // substr(4) drops the three-digit code and its "-" or space; shorter lines carry no
        // extension.
        if (line.size() < 4)
            continue;
        std::vector<std::string> words = Words(line.substr(4));
        if (words.empty())
            continue;
        std::string keyword = Upper(words[0]);
        // Old servers write "AUTH=LOGIN PLAIN".
        if (keyword.rfind("AUTH=", 0) == 0) {
            words[0] = keyword.substr(5);
            keyword = "AUTH";
        } else {
            // Other keywords are removed so words holds only their parameters.
            words.erase(words.begin());
        }
        if (keyword == "STARTTLS") {
            e.startTls = true;
        } else if (keyword == "AUTH") {
            // Already listed mechanisms are skipped, so a reply with both "AUTH PLAIN" and
            // "AUTH=PLAIN" lists PLAIN once.
            for (const std::string& w : words)
                if (!w.empty() && !e.Offers(Upper(w)))
                    e.auth.push_back(Upper(w));
        }
    }
    return e;
}

SmtpAuth ChooseMechanism(SmtpAuth wanted, const Extensions& offered)
{
    // Checked before wanted, so even None raises when the server lists no mechanism.
    if (offered.auth.empty())
        throw Error("The server does not offer authentication");
    switch (wanted) {
    case SmtpAuth::None:
    // None is treated like Auto here.
    case SmtpAuth::Auto:
        if (offered.Offers("PLAIN"))
            return SmtpAuth::Plain;
        if (offered.Offers("LOGIN"))
            return SmtpAuth::Login;
        throw Error("The server does not offer AUTH PLAIN or LOGIN");
    case SmtpAuth::Plain:
    case SmtpAuth::Login:
    case SmtpAuth::XOAuth2:
        break;
    }
    // AuthName is lower case; Upper matches the parsed list: XOAuth2 becomes "XOAUTH2".
    const std::string name = Upper(AuthName(wanted));
    if (!offered.Offers(name))
        throw Error("The server does not offer AUTH " + name);
    return wanted;
}

std::string Base64(std::string_view bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits per started group of three bytes: 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Only full three-byte groups here; a remainder of one or two bytes is handled below.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = unsigned(uint8_t(bytes[i])) << 16 | unsigned(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += digits[(v >> 6) & 63];
        out += digits[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = unsigned(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= unsigned(uint8_t(bytes[i + 1])) << 8;
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        // Two leftover bytes give three digits and one "=", one byte gives two digits and "==":
        // "M" encodes as "TQ==".
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string PlainResponse(std::string_view user, std::string_view password)
{
    std::string raw;
    // An empty authorisation identity, then NUL, user, NUL, password: user "u" and password "p"
    // give "\0u\0p".
    raw += '\0';
    raw += user;
    raw += '\0';
    raw += password;
    return Base64(raw);
}

std::string XOAuth2Response(std::string_view user, std::string_view token)
{
    std::string raw = "user=";
    raw += user;
    // Fields are separated by 0x01 and the whole ends with two of them.
    raw += "\x01" "auth=Bearer ";
    raw += token;
    raw += "\x01\x01";
    return Base64(raw);
}

const char* SecurityName(SmtpSecurity security)
{
    for (const auto& [value, name] : SecurityNames)
        if (value == security)
            return name;
    // A value missing from the table is written as "none".
    return "none";
}

std::optional<SmtpSecurity> ParseSecurity(std::string_view name)
{
    for (const auto& [value, n] : SecurityNames)
        if (name == n)
            return value;
    return std::nullopt;
}

const char* AuthName(SmtpAuth auth)
{
    for (const auto& [value, name] : AuthNames)
        if (value == auth)
            return name;
    return "none";
}

std::optional<SmtpAuth> ParseAuth(std::string_view name)
{
    for (const auto& [value, n] : AuthNames)
        if (name == n)
            return value;
    return std::nullopt;
}

} // namespace morvaine::smtp
