// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>
#include <vector>

namespace morvaine {

// What one message says: sender, recipients, subject, body lines and the
// paths of its attachments. Nothing is checked here; the SMTP client checks
// completeness before it sends.
class TPostMessage {
public:
    std::string FromAddress;
    std::string FromName;
    std::vector<std::string> ToAddress;
    std::vector<std::string> ToCarbonCopy;
    std::vector<std::string> ToBlindCarbonCopy; // envelope only, never in the header
    std::vector<std::string> Body;              // lines without line ends
    std::vector<std::string> Attachments;       // full paths, in order
    std::string Subject;
    std::string LocalProgram; // X-Mailer
    std::string Date;         // Date header, used unchanged
};

} // namespace morvaine
