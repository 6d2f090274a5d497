// SPDX-License-Identifier: GPL-3.0-or-later
// Server replies are untrusted: split arbitrary bytes into lines the way the
// socket layer does and read each one as the SMTP client does.
#include "mail/SmtpText.h"
#include "platform/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string buffer(reinterpret_cast<const char*>(data), size);
    while (auto line = morvaine::smtp::TakeLine(buffer)) {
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
    // What is left holds no line feed.
    if (buffer.find('\n') != std::string::npos)
        __builtin_trap();
    return 0;
}
