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
