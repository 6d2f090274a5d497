// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Registry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Choosing and starting the external image editor, free of any toolkit.
namespace morvaine {

// The file type key whose open command names the editor.
inline constexpr const char* EditorCommandKey = "\\Penmoor_BMP\\shell\\open\\command";

// The hand-over file in the temporary folder.
std::string EditorWorkingFile(const std::string& tempFolder);

// The editor named by the registry: the open command's default value with its
// last three characters (a space and the file placeholder) dropped. Nothing
// when the key is not there; the key is never created.
std::optional<std::string> EditorFromRegistry(const Registry& registry);

// Full path of an executable file called name in one of the folders of a
// PATH-style list; "" when there is none.
std::string FindOnPath(const std::string& name, std::string_view pathList);

// The editor used when the registry names none: the first of gimp,
// kolourpaint, pinta and krita on the PATH; "" when none is installed.
std::string DefaultImageEditor(std::string_view pathList);

// The program and its arguments: the editor text split into words (double
// quotes keep spaces inside a word), then the working file as one argument.
// Empty when the editor text names no program.
std::vector<std::string> EditorCommandLine(const std::string& editor, const std::string& workingFile);

// The message shown when no editor could be started: in Traditional Chinese
// when the File menu has the Traditional Chinese caption.
std::string EditorNotFoundMessage(const std::string& fileMenuCaption);

} // namespace morvaine
