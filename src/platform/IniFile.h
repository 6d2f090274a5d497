// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace morvaine {

// A profile ("INI") file held in memory: "[Section]" lines open sections,
// "Key=Value" lines follow. Section and key names compare without regard to
// case (ASCII); blanks around names and values are ignored, and one pair of
// matching quotes around a value is removed, so values with outer blanks
// survive a round trip. Lines starting with ';' or '#', and any other line,
// are kept untouched. Where a name occurs twice, the first occurrence counts.
//
// Writes change the memory copy only; UpdateFile replaces the file in one step
// and keeps every line it did not change, in order, with its line ending.
class IniFile {
public:
    // Larger files are refused: ours hold a handful of keys.
    static constexpr size_t MaxFileSize = 8u << 20;

    // Reads the file; a missing file reads as empty. Raises Error when the
    // file exists but cannot be read.
    explicit IniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    bool SectionExists(const std::string& section) const;
    bool KeyExists(const std::string& section, const std::string& key) const;
    // The key's value when the key is present (even if empty), else `def`.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;

    // Replaces the value of an existing key, appends a missing key after the
    // section's last key line, or appends a missing section at the end.
    // Raises Error for names or values a profile line cannot hold (line breaks,
    // '=' in a key, ']' in a section name).
    void WriteString(const std::string& section, const std::string& key, const std::string& value);

    // Raises Error "Unable to write to <file name>" on failure; the file on
    // disk is then unchanged.
    void UpdateFile() const;

    // The file's text as UpdateFile would write it.
    std::string Text() const;

private:
    struct Line {
        std::string text;
        std::string eol; // "\n", "\r\n" or "" for a last line without one
    };
    struct KeyHit {
        size_t line;
        std::string value;
    };

    std::optional<KeyHit> FindKey(const std::string& section, const std::string& key) const;
    std::string NewLineEnding() const;
    void InsertLine(size_t at, std::string text);

    std::string fileName_;
    std::string bom_;
    std::vector<Line> lines_;
};

} // namespace morvaine
