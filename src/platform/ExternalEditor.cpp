// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ExternalEditor.h"

#include <sys/stat.h>
#include <unistd.h>

namespace morvaine {

// A slash is added only when the folder lacks one; an empty folder gives a file directly under
// "/".
std::string EditorWorkingFile(const std::string& tempFolder)
{
    std::string path = tempFolder;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + "$QX$0012.bmp";
}

std::optional<std::string> EditorFromRegistry(const Registry& registry)
{
    // Works on a copy, so the caller's registry keeps its own root key and open key.
    Registry classes = registry;
    classes.SetRootKey("HKEY_CLASSES_ROOT");
    if (!classes.OpenKey(EditorCommandKey))
        return std::nullopt;
    // The key's default (unnamed) value.
    std::string command = classes.ReadString("");
    // Three characters, not bytes: a UTF-8 sequence is dropped whole.
    for (int n = 0; n < 3 && !command.empty(); ++n) {
        // UTF-8 continuation bytes (10xxxxxx) go first and then the lead byte, so each pass drops
        // one whole character; e.g. "gimp %1" loses '1', '%' and ' ' and becomes "gimp".
        while (!command.empty() && (uint8_t(command.back()) & 0xC0) == 0x80)
            command.pop_back();
        if (!command.empty())
            command.pop_back();
    }
    return command;
}

std::string FindOnPath(const std::string& name, std::string_view pathList)
{
    // An empty name is never looked up, and neither is one holding a slash.
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    size_t start = 0;
    // The test is <= so that the entry after a final colon is still visited; e.g. "/bin:" yields
    // "/bin" and then an empty entry, and the loop ends once start passes the end.
    while (start <= pathList.size()) {
        size_t end = pathList.find(':', start);
        if (end == std::string_view::npos)
            end = pathList.size();
        const std::string_view folder = pathList.substr(start, end - start);
        // An empty entry would mean the current folder: not a place to pick a
        // program from without the user knowing.
        if (!folder.empty()) {
            std::string candidate(folder);
            if (candidate.back() != '/')
                candidate += '/';
            candidate += name;
            struct stat st;
            // Only a regular file this process may execute counts, so folders and non-executable
            // files are passed over.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::string DefaultImageEditor(std::string_view pathList)
{
    // The list is in order of preference and the first one found wins.
    for (const char* name : {"gimp", "kolourpaint", "pinta", "krita"}) {
        std::string found = FindOnPath(name, pathList);
        if (!found.empty())
            return found;
    }
    return {};
}

std::vector<std::string> EditorCommandLine(const std::string& editor, const std::string& workingFile)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    // Quote characters are never copied; blanks split words only outside quotes. E.g. "\"/opt/My
    // Editor/run\" -f" gives "/opt/My Editor/run" and "-f". A bare "" sets inWord but leaves the
    // word empty, so it adds nothing.
    for (char c : editor) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord && !word.empty())
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // A quote left open by the dropped placeholder ("%1") adds nothing.
    if (inWord && !word.empty())
        words.push_back(word);
    // With no program there is no command: the caller gets nothing rather than a line holding only
    // the working file.
    if (words.empty())
        return {};
    words.push_back(workingFile);
    return words;
}

std::string EditorNotFoundMessage(const std::string& fileMenuCaption)
{
    // The language is chosen by comparing the caption with one fixed string; any other caption
    // gets the English text.
    if (fileMenuCaption == "\u6A94\u6848(&F)")
        return "\u627E\u4E0D\u5230\u5F71\u50CF\u7DE8\u8F2F\u7A0B\u5F0F";
    return "Not found image edit program";
}

} // namespace morvaine
