#pragma once
#include <string>

namespace morvaine {

// The per-user folder for our own files: $XDG_CONFIG_HOME/morvaine, or
// ~/.config/morvaine when the variable is unset, empty or not absolute.
// The folder is not created here.
std::string ConfigFolder();

// Where the user keeps documents: ~/Documents when it exists, else home.
std::string DocumentsFolder();

} // namespace morvaine
