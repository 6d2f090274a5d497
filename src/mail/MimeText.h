// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <string_view>

// Header texts of a composed message. Plain ASCII without line breaks goes
// out byte for byte; anything else is made safe for a header.
namespace morvaine::mime {

// True when every byte is below 128.
bool IsAscii(std::string_view text);

// Line breaks (CR, LF) replaced by blanks, so a text cannot start a new
// header line.
std::string OneLine(std::string_view text);

// OneLine, then, when the text is not ASCII, RFC 2047 encoded words
// ("=?utf-8?B?...?=", split on character boundaries, joined by blanks).
std::string HeaderText(std::string_view text);

// A recipient entry for the To or CC line: a non-ASCII display name in front
// of "<" becomes encoded words; the address part stays as it is.
std::string HeaderAddress(std::string_view entry);

// A header parameter, such as an attachment's file name, as "; " + name +
// "=" + a quoted string with its double quotes and backslashes escaped
// (RFC 2045); a value that is not ASCII goes as name + "*=utf-8''" and the
// value percent-encoded (RFC 2231). Line breaks become blanks first.
std::string Parameter(std::string_view name, std::string_view value);

// Plain base64 of RFC 2045, no line breaks.
std::string Base64(std::string_view bytes);

} // namespace morvaine::mime
