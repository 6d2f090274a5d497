// SPDX-License-Identifier: GPL-3.0-or-later
// Server replies are untrusted: split arbitrary bytes into lines the way the
// socket layer does and read each one as the SMTP client does.
#include "mail/SmtpAuth.h"
#include "mail/SmtpText.h"
#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string buffer(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    while (auto line = morvaine::smtp::TakeLine(buffer)) {
        lines.push_back(*line);
        try {
            const int16_t code = morvaine::smtp::ParseReplyCode(*line);
            if (code < 0)
                __builtin_trap();
            // A line that passes for a reply carries a code of three digits.
            if (morvaine::smtp::HasReplyCode(*line) && (code < 100 || code > 599))
                __builtin_trap();
        } catch (const morvaine::Error&) {
            if (morvaine::smtp::HasReplyCode(*line))
                __builtin_trap();
        }
        // What the user is shown of a bad reply holds no control bytes.
        for (unsigned char c : morvaine::smtp::UnreadableReply(*line))
            if (c < 0x20 || c == 0x7f)
                __builtin_trap();
        morvaine::smtp::IsContinuation(*line);
        morvaine::smtp::ExtractAddress(*line);
        const std::string stuffed = morvaine::smtp::DotStuffed(*line);
        if (stuffed.size() < line->size())
            __builtin_trap();
    }
    // The same lines as an EHLO reply: every mechanism read is upper case
    // and named once.
    const morvaine::smtp::Extensions offered = morvaine::smtp::ParseEhlo(lines);
    for (size_t i = 0; i < offered.auth.size(); ++i) {
        for (unsigned char c : offered.auth[i])
            if (c >= 'a' && c <= 'z')
                __builtin_trap();
        for (size_t j = i + 1; j < offered.auth.size(); ++j)
            if (offered.auth[i] == offered.auth[j])
                __builtin_trap();
    }
    // What is left holds no line feed.
    if (buffer.find('\n') != std::string::npos)
        __builtin_trap();
    return 0;
}
