#include "mail/SendMailRules.h"

#include <algorithm>
#include <limits>

namespace morvaine::sendmail {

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
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::vector<std::string> LinesOf(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find('\n', start);
        std::string line(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (lf == std::string_view::npos)
            return lines;
        start = lf + 1;
    }
}

std::string SentNotice(const std::vector<std::string>& addresses)
{
    std::string text = "The card was sent";
    for (size_t i = 0; i < addresses.size(); ++i)
        text += (i == 0 ? " to " : ", ") + addresses[i];
    return text + ".";
}

} // namespace morvaine::sendmail
