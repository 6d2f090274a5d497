// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"

namespace morvaine {

namespace {

constexpr const char* EditorHelp = R"(Usage: morvaine [CARD]

Designs greeting cards and picture cards.

  CARD           a card file (.ziv) or a folded card (.zivf) to open; without
                 one a new card starts from the template browser
  -h, --help     print this help and quit
  -v, --version  print the version and quit

The command morvaine-card makes, renders and mails cards without a display.
)";

} // namespace

std::string EditorVersion()
{
    // Major, minor and patch are joined by dots: 2, 0 and 3 give "2.0.3".
    std::string version = std::to_string(MORVAINE_VERSION_MAJOR);
    for (int part : {MORVAINE_VERSION_MINOR, MORVAINE_VERSION_PATCH})
        version.append(".").append(std::to_string(part));
    return version;
}

std::optional<std::string> InformationRequest(const std::vector<std::string>& args)
{
    // The first information option met wins, so "-v --help" prints the version; arguments after
    // "--", even "--help", are not looked at.
    for (const std::string& a : args) {
        if (a == "--")
            break;
        if (a == "--help" || a == "-h")
            return std::string(EditorHelp);
        if (a == "--version" || a == "-v")
            return std::string("morvaine ").append(EditorVersion()).append("\n");
    }
    return std::nullopt;
}

} // namespace morvaine
