// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MimeText.h"

#include "mail/NMUUE.h"

namespace morvaine::mime {

bool IsAscii(std::string_view text)
{
    // Reading as unsigned char keeps bytes 0x80 and above from turning negative.
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

std::string OneLine(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

std::string Base64(std::string_view bytes)
{
    // The alphabet comes from the uuMime table. Each 3 bytes become 4 characters; 4 input bytes
    // give one full group plus a 1-byte tail, 4 + 2 characters + "==", 8 in all.
    const char* t = TNMUUProcessor::Table(uuMime);
    std::string out;
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        out += t[d[i] >> 2];
        out += t[((d[i] << 4) | (d[i + 1] >> 4)) & 63];
        out += t[((d[i + 1] << 2) | (d[i + 2] >> 6)) & 63];
        out += t[d[i + 2] & 63];
    }
    // A leftover byte gives two characters and "=="; two leftover bytes give three characters and
    // "=".
    if (bytes.size() - i == 1) {
        out += t[d[i] >> 2];
        out += t[(d[i] << 4) & 48];
        out += "==";
    } else if (bytes.size() - i == 2) {
        out += t[d[i] >> 2];
        out += t[((d[i] << 4) & 48) | (d[i + 1] >> 4)];
        out += t[(d[i + 1] << 2) & 60];
        out += '=';
    }
    return out;
}

std::string HeaderText(std::string_view text)
{
    std::string plain = OneLine(text);
    if (IsAscii(plain))
        return plain;
    // At most 45 bytes a word keeps each encoded word within 75 characters.
    std::string out;
    size_t pos = 0;
    while (pos < plain.size()) {
        // 45 bytes encode to 60 characters; with "=?utf-8?B?" and "?=" a word is 72 long.
        size_t end = std::min(plain.size(), pos + 45);
        // Never split a UTF-8 sequence: back up over continuation bytes.
        while (end < plain.size() && end > pos + 1 && (static_cast<unsigned char>(plain[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += ' ';
        out += "=?utf-8?B?" + Base64(std::string_view(plain).substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

std::string Parameter(std::string_view name, std::string_view value)
{
    const std::string plain = OneLine(value);
    std::string out = "; " + std::string(name);
    // Plain values are quoted with quote and backslash escaped, so a"b goes out as "a\"b".
    if (IsAscii(plain)) {
        out += "=\"";
        for (char c : plain) {
            if (c == '"' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "\"";
    }
    out += "*=utf-8''";
    static const char hex[] = "0123456789ABCDEF";
    // Every byte not kept becomes %XX in uppercase hex, e.g. byte 0xC3 becomes %C3.
    for (unsigned char c : plain) {
        // What RFC 2231 lets stand as it is: letters, digits and a few marks.
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          std::string_view("!#$&+-.^_`{|}~").find(char(c)) != std::string_view::npos;
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string HeaderAddress(std::string_view entry)
{
    std::string line = OneLine(entry);
    if (IsAscii(line))
        return line;
    const size_t lt = line.find('<');
    // Without a '<' after some text there is no name to encode, so even a non-ASCII line is
    // returned as it is.
    if (lt == std::string::npos || lt == 0)
        return line;
    std::string_view name = std::string_view(line).substr(0, lt);
    // Trailing blanks are trimmed before encoding; the single joining blank is added back in the
    // return below.
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    // Non-ASCII bytes only in the address part leave the line unchanged.
    if (IsAscii(name))
        return line;
    return HeaderText(name) + " " + line.substr(lt);
}

} // namespace morvaine::mime
