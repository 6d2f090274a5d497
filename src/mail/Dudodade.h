// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "mail/SmtpAuth.h"

#include <cstdint>
#include <string>
#include <vector>

// The program's user settings: the folder last used for card files and how to
// reach the user's outgoing mail server. Process-wide, GUI thread only.
namespace morvaine::Dudodade {

extern std::string OpenPath;         // folder the open and save-as dialogs start in
extern std::string MailServerUserId; // account name sent in the greeting ("SMTP Account")
extern std::string MailServerName;   // SMTP host name or dotted address
extern int32_t MailServerPort;       // SMTP port; 0 until known
extern std::string MailUserName;     // sender's display name
extern std::string MailUserAddr;     // sender's e-mail address
// How the connection is protected and how the sender logs in (keys
// "MailSecurity" and "MailAuthentication", written as the card tool's
// --security and --auth values). The password is no setting: it lives in the
// secret store (SecretStore.h).
extern SmtpSecurity MailSecurity;
extern SmtpAuth MailAuthentication;
// Run through /bin/sh for an OAuth 2 token ("MailTokenCommand").
extern std::string MailTokenCommand;
// Trusted beside the system's authorities ("MailCAFile"); empty for none.
extern std::string MailCAFile;
// The text dialog's recently used faces, most recent first, separated by "|"
// (key "RecentFaces"; empty until a face is chosen).
extern std::string RecentFaces;
// The cards last opened or saved, most recent first, at most eight (keys
// "RecentCard1" ... "RecentCard8").
extern std::vector<std::string> RecentCards;

// Section holding all the keys in the settings file.
inline constexpr const char* SettingsSection = "Morvaine";

// The running executable (from /proc/self/exe) unless set; tests and the tool
// point it elsewhere. An empty path goes back to the real executable.
void SetExecutablePath(std::string path);
std::string ExecutablePath();

// The executable's path with its extension replaced by ".ini".
std::string InstallIniPath();
// Where the settings file lives: InstallIniPath() when the program runs from
// its build tree and that folder is writable; otherwise the same file name in
// ConfigFolder(). An installed program never writes under its own folder,
// not even when root runs it.
std::string IniPath();

// Sets OpenPath to its initial value, seeds from the mail client's registry
// settings, then lets every key present in the settings file override. An
// installed program never starts the card dialogs in its own folder: there
// OpenPath is the user's documents folder.
// A registry value of the wrong type (or an unreadable registry file) raises
// Error before the settings file is read; an error of the settings file is
// raised after the values read before it are kept.
void LoadSettings();

// Writes all six keys into the settings file, keeping whatever else it holds.
// Raises Error (such as "Unable to write to <path>"), leaving the file as it
// was.
void SaveSettings();

// Overwrites each setting for which the mail client's registry key holds a
// value; the account name is derived from the address. Raises Error "Invalid
// data type for '<value name>'" when a value has the wrong type, keeping the
// values taken before it.
void ReadMailClientDefaults();

// The port as the settings file stores it: a decimal number, a fraction
// allowed and truncated toward zero. Empty text, text that is not a number
// and numbers outside 32 bits give `fallback`.
int32_t ParsePort(const std::string& text, int32_t fallback);

} // namespace morvaine::Dudodade
