// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"

#include "platform/Error.h"
#include "platform/SmallFile.h"
#include "platform/TextUtil.h"

#include <string_view>
#include <utility>

namespace morvaine {

namespace {

// Folds only ASCII A-Z before comparing, so other bytes, including UTF-8 sequences, must match
// exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool IsQuote(char c)
{
    return c == '"' || c == '\'';
}

// Strips one pair only when both ends hold the same quote: "ab" gives ab, 'ab" stays as it is, and
// a lone quote character is kept.
std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && IsQuote(v.front()) && v.front() == v.back())
        return v.substr(1, v.size() - 2);
    return v;
}

// Quotes exactly the values a reader would otherwise change: outer blanks
// would be trimmed and one pair of outer quotes removed.
std::string Encode(const std::string& value)
{
    // Example: " a" and 'x' are wrapped in double quotes, since reading would trim the first and
    // unquote the second; an empty value stays empty.
    bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                    (value.size() >= 2 && IsQuote(value.front()) && value.front() == value.back()));
    return quote ? '"' + value + '"' : value;
}

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;
};

// Text after a section's ']' is ignored, a line opening with '[' but lacking ']' is kept as other
// text, and a key line splits at its first '=', so values may hold '='.
Parsed Classify(std::string_view text)
{
    std::string_view t = Trim(text);
    if (t.empty() || t[0] == ';' || t[0] == '#')
        return {};
    if (t[0] == '[') {
        size_t close = t.find(']');
        if (close == std::string_view::npos)
            return {};
        return {Kind::Section, Trim(t.substr(1, close - 1)), {}};
    }
    size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return {};
    std::string_view name = Trim(t.substr(0, eq));
    if (name.empty())
        return {};
    return {Kind::Key, name, Unquote(Trim(t.substr(eq + 1)))};
}

bool HasAny(std::string_view s, std::string_view chars)
{
    return s.find_first_of(chars) != std::string_view::npos;
}

bool HasOuterBlanks(std::string_view s)
{
    return !s.empty() && (IsBlank(s.front()) || IsBlank(s.back()));
}

// Built with an explicit length so the NUL byte is part of the set.
const std::string_view LineBreaks("\r\n\0", 3);

} // namespace

IniFile::IniFile(std::string fileName) : fileName_(std::move(fileName))
{
    std::optional<std::string> data = ReadSmallFile(fileName_, MaxFileSize);
    if (!data)
        return;
    std::string_view rest = *data;
    // A UTF-8 byte order mark is held apart so the first line classifies normally and Text writes
    // it back.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        bom_ = rest.substr(0, 3);
        rest.remove_prefix(3);
    }
    // Splits at each LF, moving a CR just before it into the line ending; a file ending in a line
    // break yields no trailing empty line, and a last line without one gets an empty ending.
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) {
            lines_.push_back({std::string(rest), ""});
            break;
        }
        std::string_view text = rest.substr(0, nl);
        bool crlf = !text.empty() && text.back() == '\r';
        if (crlf)
            text.remove_suffix(1);
        lines_.push_back({std::string(text), crlf ? "\r\n" : "\n"});
        rest.remove_prefix(nl + 1);
    }
}

// Each header resets whether the scan is inside the wanted section, so a section that appears
// twice is searched in both parts and the first matching key wins; keys above any header never
// match.
std::optional<IniFile::KeyHit> IniFile::FindKey(const std::string& section, const std::string& key) const
{
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Parsed p = Classify(lines_[i].text);
        if (p.kind == Kind::Section)
            inSection = SameName(p.name, section);
        else if (p.kind == Kind::Key && inSection && SameName(p.name, key))
            return KeyHit{i, std::string(p.value)};
    }
    return std::nullopt;
}

bool IniFile::SectionExists(const std::string& section) const
{
    for (const Line& line : lines_) {
        Parsed p = Classify(line.text);
        if (p.kind == Kind::Section && SameName(p.name, section))
            return true;
    }
    return false;
}

bool IniFile::KeyExists(const std::string& section, const std::string& key) const
{
    return FindKey(section, key).has_value();
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    std::optional<KeyHit> hit = FindKey(section, key);
    return hit ? hit->value : def;
}

// New lines copy the first line's ending; that ending is empty only when the first line is the
// sole one.
std::string IniFile::NewLineEnding() const
{
    if (!lines_.empty() && !lines_.front().eol.empty())
        return lines_.front().eol;
    return "\n";
}

void IniFile::InsertLine(size_t at, std::string text)
{
    std::string eol = NewLineEnding();
    // Gives a previous last line without an ending one, so the inserted text does not run into it.
    if (at > 0 && lines_[at - 1].eol.empty())
        lines_[at - 1].eol = eol;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), eol});
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // These refusals match Classify, so the written line reads back with the same names: ']' would
    // end the header early, '=' would split the key, a leading '[', ';' or '#' would make a header
    // or comment, and outer blanks would be trimmed.
    if (section.empty() || HasAny(section, "]") || HasAny(section, LineBreaks) || HasOuterBlanks(section))
        throw Error("Invalid section name '" + section + "' for " + fileName_);
    if (key.empty() || HasAny(key, "=") || HasAny(key, LineBreaks) || HasOuterBlanks(key) || key[0] == '[' ||
        key[0] == ';' || key[0] == '#')
        throw Error("Invalid key name '" + key + "' for " + fileName_);
    if (HasAny(value, LineBreaks))
        throw Error("The value of '" + key + "' holds a line break and cannot be stored in " + fileName_);

    const std::string encoded = Encode(value);
    if (std::optional<KeyHit> hit = FindKey(section, key)) {
        // Keep the line's indentation and the key's spelling as the user wrote them.
        std::string& text = lines_[hit->line].text;
        // Blanks around '=' and the old value are replaced; the name is re-read from the line so
        // the user's case survives.
        size_t indent = text.find_first_not_of(Blanks);
        std::string name(Classify(text).name);
        text = text.substr(0, indent) + name + "=" + encoded;
        return;
    }

    // Finds the first matching header and the last key line before the next header; lastKey starts
    // at the header, so a section without keys gets the new key right after it. Example: "[a]",
    // "x=1", "", "[b]" inserts at index 2, leaving the blank line below it.
    std::optional<size_t> header;
    size_t lastKey = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        Parsed p = Classify(lines_[i].text);
        if (p.kind == Kind::Section) {
            if (header)
                break;
            if (SameName(p.name, section))
                header = lastKey = i;
        } else if (p.kind == Kind::Key && header) {
            lastKey = i;
        }
    }
    if (header) {
        InsertLine(lastKey + 1, key + "=" + encoded);
        return;
    }
    // A new section is set off by a blank line unless the file is empty or already ends in one.
    if (!lines_.empty() && !Trim(lines_.back().text).empty())
        InsertLine(lines_.size(), "");
    InsertLine(lines_.size(), "[" + section + "]");
    InsertLine(lines_.size(), key + "=" + encoded);
}

std::string IniFile::Text() const
{
    // Lines are written with their own endings after the BOM, so a file read and not changed comes
    // back byte for byte.
    std::string out = bom_;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

void IniFile::UpdateFile() const
{
    ReplaceFileAtomically(fileName_, Text());
}

} // namespace morvaine
