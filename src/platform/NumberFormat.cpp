#include "platform/NumberFormat.h"

#include "platform/Error.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace morvaine {

NumberSeparators UserNumberSeparators()
{
    NumberSeparators out;
    locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    if (user == locale_t(0))
        return out;
    out.Decimal = nl_langinfo_l(RADIXCHAR, user);
    out.Thousands = nl_langinfo_l(THOUSEP, user);
    freelocale(user);
    if (out.Decimal.empty())
        out.Decimal = ".";
    return out;
}

std::string FormatNumber(double value, const NumberSeparators& separators)
{
    if (!std::isfinite(value))
        return {};
    const double hundredths = std::round(std::fabs(value) * 100.0);
    std::string whole;
    int fraction = 0;
    if (hundredths < 9.0e18) {
        const auto n = uint64_t(hundredths);
        if (n == 0)
            return {};
        if (n >= 100)
            whole = std::to_string(n / 100);
        fraction = int(n % 100);
    } else {
        // Too large for two decimals to matter.
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(value));
        whole = buffer;
    }
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += separators.Thousands;
        grouped += whole[i];
    }
    std::string out = value < 0 ? "-" + grouped : grouped;
    if (fraction != 0) {
        out += separators.Decimal;
        out += char('0' + fraction / 10);
        if (fraction % 10 != 0)
            out += char('0' + fraction % 10);
    }
    return out;
}

std::string FormatNumber(double value)
{
    static const NumberSeparators user = UserNumberSeparators();
    return FormatNumber(value, user);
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
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && value <= int64_t(1) << 32)
        value = value * 10 + (text[i++] - '0');
    if (negative)
        value = -value;
    if (i == digits || i != text.size() || value < INT32_MIN || value > INT32_MAX)
        throw Error("'" + text + "' is not a valid integer value");
    return int(value);
}

} // namespace morvaine
