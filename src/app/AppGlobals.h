// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace morvaine {

// Caption prefix, message-box title and the name the program gives itself.
inline constexpr const char* AppTitle = "Morvaine";

// Folder of the executable, ending in "/"; set once at start-up.
extern std::string InstallDir;
// Last folder chosen for inserting a picture; empty until first used.
extern std::string PictureDir;

// The folder part of an executable's path, up to and including its last "/".
std::string InstallDirOf(const std::string& executablePath);

// The pictures compiled into the program live in a static library, whose
// registration the linker would otherwise drop; every window that uses them
// calls this first.
void InitResources();

} // namespace morvaine
