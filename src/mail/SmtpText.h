// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text rules of the SMTP dialogue, as plain functions so that a fuzzer
// and the tests reach them without a socket.
namespace morvaine::smtp {

// The number formed by the line's leading decimal digits, at most ten of
// them; 0 when the line starts with no digit. A value that does not fit a
// 16-bit signed number raises Error (a server reply is untrusted input).
int16_t ParseReplyCode(std::string_view line);

// A reply line that says more lines follow: it starts with a blank or has
// "-" as its fourth character.
bool IsContinuation(std::string_view line);

// The most the client takes as one reply, all its lines together: a server
// that goes on past this is not answering.
inline constexpr size_t MaxReplySize = 64 * 1024;

// A line that starts as every SMTP reply must: three digits, the first from
// 1 to 5, then a blank, a "-" or the line end. Anything else ("abc", "2",
// "-250", "0250", a NUL) is no reply at all and must not pass for one.
bool HasReplyCode(std::string_view line);

// "The server's reply could not be read: " and the line, quoted, with its
// line end dropped, control bytes shown as \xHH and cut at 80 characters.
std::string UnreadableReply(std::string_view line);

// The address the envelope may carry: not empty and free of blanks, angle
// brackets and control characters, which would add ESMTP parameters or
// commands of the sender's making to MAIL FROM or RCPT TO.
bool IsEnvelopeAddress(std::string_view address);

// Takes everything up to and including the first line feed out of buffer;
// nothing when the buffer holds no line feed.
std::optional<std::string> TakeLine(std::string& buffer);

// The address of a recipient entry: between "<" and ">" when there is a "<",
// else after a ":", else the entry itself. Blanks are kept.
std::string ExtractAddress(std::string_view entry);

// The data block as it must travel: a full stop at the start of a line is
// doubled, so that a line "." cannot end the message early and a leading
// full stop survives the server's un-doubling.
std::string DotStuffed(std::string_view block);

// True when text holds a CR or an LF.
bool HasLineBreak(std::string_view text);

} // namespace morvaine::smtp
