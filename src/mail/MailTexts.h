// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The mail status texts of the program's string table, numbers 118 to 131,
// shared by the status box and the command-line tool.
namespace morvaine::MailTexts {

inline const char* Text(int id)
{
    switch (id) {
    case 118: return "Connecting....";
    case 119: return "Host Unfind";
    case 120: return "Connected";
    case 121: return "Fail connection";
    case 122: return "Unconnected";
    case 123: return "Coding Completed";
    case 124: return "Encoding... ";
    case 125: return "Processing Failure";
    case 126: return "Checking Host";
    case 127: return "Invalid Host";
    case 128: return "Please Select the other Host";
    case 129: return "Unknown Host";
    case 130: return "Sending Message...";
    case 131: return "Your message has been tranfered.";
    default: return "";
    }
}

} // namespace morvaine::MailTexts
