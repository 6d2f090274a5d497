// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/SmtpText.h"

#include "platform/Error.h"

namespace morvaine::smtp {

int16_t ParseReplyCode(std::string_view line)
{
    size_t n = 0;
    uint64_t value = 0;
    // At most ten digits are read, so the value stays far below 2^64; for "250 OK" the loop stops
    // at the blank with n = 3 and value 250.
    while (n < line.size() && n < 10 && line[n] >= '0' && line[n] <= '9') {
        value = value * 10 + uint64_t(line[n] - '0');
        ++n;
    }
    if (n == 0)
        return 0;
    // The two checks give different messages: ten digits such as "9999999999" fail the first,
    // while "40000" passes it and fails the 16-bit range check.
    if (value > 2147483647u)
        throw Error("'" + std::string(line.substr(0, n)) + "' is not a valid integer value");
    if (value > 32767u)
        throw Error("Range check error");
    return int16_t(value);
}

bool IsContinuation(std::string_view line)
{
    // A line starting with a blank counts as a continuation whatever follows; "250-" needs at
    // least four characters, so a bare "250" is a last line.
    return (!line.empty() && line[0] == ' ') || (line.size() > 3 && line[3] == '-');
}

bool HasReplyCode(std::string_view line)
{
    auto digit = [&](size_t i) { return line.size() > i && line[i] >= '0' && line[i] <= '9'; };
    if (!digit(0) || !digit(1) || !digit(2) || line[0] < '1' || line[0] > '5')
        return false;
    // Three digits with nothing after them also pass, so a line cut off before its line end is
    // still taken as a reply.
    return line.size() == 3 || line[3] == ' ' || line[3] == '-' || line[3] == '\r' || line[3] == '\n';
}

std::string UnreadableReply(std::string_view line)
{
    // Dropping the trailing CR and LF first keeps them out of the 80 shown characters and out of
    // the test for "...".
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    constexpr size_t Shown = 80;
    std::string text;
    for (size_t i = 0; i < line.size() && i < Shown; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        // Control bytes and DEL become \xHH in lowercase hex (a NUL shows as \x00). Bytes from
        // 0x80 up are copied unchanged.
        if (c < 0x20 || c == 0x7f) {
            static const char hex[] = "0123456789abcdef";
            text += "\\x";
            text += hex[c >> 4];
            text += hex[c & 15];
        } else {
            text += char(c);
        }
    }
    if (line.size() > Shown)
        text += "...";
    return "The server's reply could not be read: \"" + text + "\"";
}

bool IsEnvelopeAddress(std::string_view address)
{
    if (address.empty())
        return false;
    // Every byte up to and including the blank is rejected, which covers CR, LF, tab and NUL.
    for (unsigned char c : address)
        if (c <= ' ' || c == '<' || c == '>' || c == 0x7f)
            return false;
    return true;
}

std::optional<std::string> TakeLine(std::string& buffer)
{
    const size_t lf = buffer.find('\n');
    if (lf == std::string::npos)
        return std::nullopt;
    // The returned line keeps its LF and any CR before it. A partial line stays in buffer until a
    // later call finds its LF.
    std::string line = buffer.substr(0, lf + 1);
    buffer.erase(0, lf + 1);
    return line;
}

std::string ExtractAddress(std::string_view e)
{
    if (const size_t lt = e.find('<'); lt != std::string_view::npos) {
        std::string_view rest = e.substr(lt + 1);
        // The text is cut at a further "<" and then at ">". So "A <a@x> <b@y>" yields "a@x", and
        // "<<a@x>" yields an empty string.
        rest = rest.substr(0, rest.find('<'));
        return std::string(rest.substr(0, rest.find('>')));
    }
    if (const size_t colon = e.find(':'); colon != std::string_view::npos) {
        std::string_view rest = e.substr(colon + 1);
        // After a colon the address ends at a second colon, so "To:a@x:rest" gives "a@x".
        return std::string(rest.substr(0, rest.find(':')));
    }
    return std::string(e);
}

std::string DotStuffed(std::string_view block)
{
    std::string out;
    out.reserve(block.size() + block.size() / 64);
    // lineStart begins true, so a full stop at the very start of block is doubled too. Only LF
    // starts a new line: "a\n.b" becomes "a\n..b".
    bool lineStart = true;
    for (char c : block) {
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n';
    }
    return out;
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace morvaine::smtp
