// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NumberFormat.h"

#include "platform/Error.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace morvaine {

NumberSeparators UserNumberSeparators()
{
    NumberSeparators out;
    // An empty locale name builds the numeric locale from the environment into a separate object,
    // so the global locale stays as it is.
    locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    // If the locale cannot be built, the defaults "." and "," stand.
    if (user == locale_t(0))
        return out;
    out.Decimal = nl_langinfo_l(RADIXCHAR, user);
    // Both strings are copied into std::string before freelocale, because the pointers
    // nl_langinfo_l returns belong to that locale.
    out.Thousands = nl_langinfo_l(THOUSEP, user);
    freelocale(user);
    // An empty decimal separator would join the whole and fraction digits with nothing, so it
    // falls back to "."; an empty Thousands stays empty and only turns grouping off.
    if (out.Decimal.empty())
        out.Decimal = ".";
    return out;
}

std::string FormatNumber(double value, const NumberSeparators& separators)
{
    // NaN and the infinities give "", the same as zero.
    if (!std::isfinite(value))
        return {};
    // Rounding the absolute value sends halves away from zero for both signs; -1234.567 gives
    // 123456.7, rounded to 123457 hundredths, so "1234" and fraction 57, shown as "-1,234.57".
    const double hundredths = std::round(std::fabs(value) * 100.0);
    std::string whole;
    int fraction = 0;
    // The bound keeps the double well inside the range of uint64_t, so the cast below is defined.
    if (hundredths < 9.0e18) {
        const auto n = uint64_t(hundredths);
        // Anything below 0.005 in size rounds to zero and gives "", with no "-" for small
        // negatives.
        if (n == 0)
            return {};
        // Below 1 the whole part stays empty, which gives ".5" rather than "0.5".
        if (n >= 100)
            whole = std::to_string(n / 100);
        fraction = int(n % 100);
    } else {
        // Too large for two decimals to matter.
        char buffer[400];
        // %.0f prints every integer digit, and the 400 bytes hold the 309 digits of the largest
        // double.
        std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(value));
        whole = buffer;
    }
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits from it to the
        // end; "1234567" gets one before index 1 and one before index 4, giving "1,234,567".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += separators.Thousands;
        grouped += whole[i];
    }
    std::string out = value < 0 ? "-" + grouped : grouped;
    if (fraction != 0) {
        out += separators.Decimal;
        // The first decimal is always written, and the second only when it is not zero: 50 gives
        // ".5" and 7 gives ".07".
        out += char('0' + fraction / 10);
        if (fraction % 10 != 0)
            out += char('0' + fraction % 10);
    }
    return out;
}

std::string FormatNumber(double value)
{
    // The separators are read once, on the first call; a later change of locale is not seen.
    static const NumberSeparators user = UserNumberSeparators();
    return FormatNumber(value, user);
}


int32_t LeadingInteger(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t(1) << 32);
    if (negative)
        value = -value;
    // For example, "-99999999999" caps at 4294967296, is negated, and clamps to INT32_MIN.
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int StrToInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const size_t digits = i;
    int64_t value = 0;
    // Reading stops once the value passes 2^32, so an overlong number leaves digits unread and the
    // i != text.size() test below raises.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= int64_t(1) << 32)
        value = value * 10 + (text[i++] - '0');
    if (negative)
        value = -value;
    // The error is raised for no digits ("", "-"), any trailing text including trailing blanks
    // ("12 "), and values out of range such as "2147483648".
    if (i == digits || i != text.size() || value < INT32_MIN || value > INT32_MAX)
        throw Error("'" + text + "' is not a valid integer value");
    return int(value);
}

} // namespace morvaine

namespace morvaine {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool StartsWith(std::string_view text, size_t at, std::string_view what)
{
    // An empty separator never matches, so an empty Thousands turns off reading through groups.
    return !what.empty() && text.substr(at, what.size()) == what;
}

} // namespace

double ReadNumber(std::string_view text, const NumberSeparators& separators)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    // The number is rebuilt in the C form strtod reads whatever the locale.
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        number += text[i++];
    size_t digits = 0;
    for (;;) {
        if (i < text.size() && IsDigit(text[i])) {
            number += text[i++];
            ++digits;
            continue;
        }
        // "1,234" reads as 1234: a separator followed by exactly three digits.
        const std::string_view thousands = separators.Thousands;
        // If Thousands equals Decimal, the separator is taken as decimal only. The digits > 0 test
        // stops a leading separator from being read as grouping.
        if (digits > 0 && thousands != separators.Decimal && StartsWith(text, i, thousands)) {
            const size_t j = i + thousands.size();
            // With "," and ".", "1,234.5" skips the comma and reads 1234.5, while "1,23" and
            // "1,2345" stop at the comma and read 1.
            if (j + 3 <= text.size() && IsDigit(text[j]) && IsDigit(text[j + 1]) && IsDigit(text[j + 2]) &&
                (j + 3 == text.size() || !IsDigit(text[j + 3]))) {
                i = j;
                continue;
            }
        }
        break;
    }
    const std::string_view decimal = separators.Decimal.empty() ? std::string_view(".") : separators.Decimal;
    if (StartsWith(text, i, decimal)) {
        size_t j = i + decimal.size();
        size_t fraction = 0;
        // The locale's separator is rewritten as "." because strtod_l below parses in the C
        // locale.
        std::string part = ".";
        while (j < text.size() && IsDigit(text[j])) {
            part += text[j++];
            ++fraction;
        }
        // A lone separator with no digits on either side is left unread, so "." reads 0; ".5" and
        // "5." are both taken.
        if (digits + fraction > 0) {
            number += part;
            digits += fraction;
            i = j;
        }
    }
    // A sign with no digits also reads as 0.
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent += text[j++];
        const size_t start = j;
        while (j < text.size() && IsDigit(text[j]))
            exponent += text[j++];
        // The exponent is kept only when it has digits, so "3e" and "3e+" read as 3.
        if (j > start)
            number += exponent;
    }
    // Not the process's locale: the GUI switches LC_NUMERIC to the user's.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return strtod_l(number.c_str(), nullptr, c);
}

double ReadNumber(std::string_view text)
{
    static const NumberSeparators user = UserNumberSeparators();
    return ReadNumber(text, user);
}

} // namespace morvaine
