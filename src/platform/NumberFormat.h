// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace morvaine {

// Decimal and thousands separators of a locale (either may be several bytes
// of UTF-8, e.g. a narrow no-break space).
struct NumberSeparators {
    std::string Decimal = ".";
    std::string Thousands = ",";
};

// The separators of the user's locale (LC_ALL / LC_NUMERIC / LANG), read
// without touching the process's global locale.
NumberSeparators UserNumberSeparators();

// The "#,###.##" pattern: rounded to at most two decimals (halves away from
// zero), thousands grouped, trailing zeros and a lone decimal separator
// dropped, no digit before the separator below 1 (".5"), and "" for 0.
std::string FormatNumber(double value, const NumberSeparators& separators);
std::string FormatNumber(double value);

// A typed number: leading white space is skipped, then the longest leading
// decimal number is taken (optional sign, digits, one decimal separator,
// optional exponent) and the rest ignored; text without one reads as 0.
// Thousands separators between digit groups of three are read through, so
// that a length FormatNumber wrote reads back in full.
double ReadNumber(std::string_view text, const NumberSeparators& separators);
double ReadNumber(std::string_view text);

// The integer at the start of a text, as the zoom box and the send dialog's
// port field read it: blanks skipped, an optional sign, then decimal digits
// up to the first other character; no digits give 0. Values beyond 32 bits
// are held at the nearest limit. Never fails.
int32_t LeadingInteger(std::string_view text);

// A whole number as typed: leading blanks, an optional sign and decimal
// digits, nothing after them, within 32 bits. Anything else raises Error
// "'<text>' is not a valid integer value".
int StrToInt(const std::string& text);

} // namespace morvaine
