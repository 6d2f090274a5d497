// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/SendMailRules.h"

#include "mail/SecretCommand.h"

#include <algorithm>
#include <limits>

namespace morvaine::sendmail {

std::vector<std::string> LinesOf(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t lf = text.find('\n', start);
        // Without a further line feed, the rest of the text is the last line.
        std::string line(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A trailing line feed yields a final empty line: "a\n" gives ["a", ""].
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

std::string LoginSecret(SmtpAuth auth, const std::string& password, const std::string& tokenCommand)
{
    // Only XOAuth2 with a token command runs it; any other case returns the password unchanged,
    // even when empty.
    if (auth == SmtpAuth::XOAuth2 && !tokenCommand.empty())
        return RunSecretCommand(tokenCommand, "The token command");
    return password;
}

} // namespace morvaine::sendmail
