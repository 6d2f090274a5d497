// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include "platform/ConfigFolder.h"
#include "platform/Error.h"
#include "platform/SmallFile.h"
#include "platform/TextUtil.h"

#include <cstdlib>
#include <optional>
#include <vector>

namespace morvaine {

namespace {

// Only ASCII A–Z are lowered; other bytes, including UTF-8, are left as they are. The key map and
// value maps are indexed by folded strings, so lookups ignore ASCII case only.
std::string Fold(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    // Only the start of s is folded, so prefix must already be lowercase.
    return s.size() >= prefix.size() && Fold(s.substr(0, prefix.size())) == prefix;
}

// The code point is encoded in one to four bytes chosen by its range; for example, U+00E9 gives
// 0xE9 >> 6 = 3 → 0xC3 and 0xE9 & 0x3F = 0x29 → 0xA9.
void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16LE to UTF-8; an odd last byte is dropped, unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // Integer division leaves out the odd last byte.
    size_t units = bytes.size() / 2;
    auto unit = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unit(i);
        // A high surrogate followed by a low one combines into one code point: D83D, DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and both units are used up.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

// Splits a key path on backslashes, drops empty parts and spells out the
// short hive names, so "HKCU\\Software\\" and "HKEY_CURRENT_USER\Software" meet.
std::string NormalizePath(std::string_view path)
{
    // Only the first non-empty part is tested against these short names, compared after folding; a
    // long hive name keeps whatever case it was given, and Fold evens that out in lookups.
    static const std::pair<std::string_view, std::string_view> hives[] = {
        {"hkcu", "HKEY_CURRENT_USER"}, {"hkcr", "HKEY_CLASSES_ROOT"}, {"hklm", "HKEY_LOCAL_MACHINE"},
        {"hku", "HKEY_USERS"},         {"hkcc", "HKEY_CURRENT_CONFIG"},
    };
    std::string out;
    bool first = true;
    while (!path.empty()) {
        size_t sep = path.find('\\');
        std::string_view part = path.substr(0, sep);
        path = sep == std::string_view::npos ? std::string_view() : path.substr(sep + 1);
        // Empty parts from leading, trailing or doubled backslashes are dropped, so
        // "\HKCU\\Software\" becomes "HKEY_CURRENT_USER\Software".
        if (part.empty())
            continue;
        if (first) {
            for (const auto& [shortName, longName] : hives)
                if (Fold(part) == shortName)
                    part = longName;
        } else {
            out += '\\';
        }
        out += part;
        first = false;
    }
    return out;
}

// Parses "..." at the start of s with regedit's \\ and \" escapes; returns the
// text and the rest of s after the closing quote.
std::optional<std::pair<std::string, std::string_view>> ParseQuoted(std::string_view s)
{
    if (s.empty() || s[0] != '"')
        return std::nullopt;
    std::string text;
    for (size_t i = 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"')
            return std::make_pair(std::move(text), s.substr(i + 1));
        // A backslash takes the next character literally. A backslash at the very end, or no
        // closing quote at all, makes the whole parse fail.
        if (c == '\\') {
            if (++i == s.size())
                return std::nullopt;
            c = s[i];
        }
        text += c;
    }
    return std::nullopt;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<uint64_t> ParseHexNumber(std::string_view s, size_t maxDigits)
{
    // maxDigits bounds the result (8 digits fit 32 bits), so the value cannot overflow. Signs and
    // a 0x prefix are rejected as non-digits.
    if (s.empty() || s.size() > maxDigits)
        return std::nullopt;
    uint64_t n = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        n = n * 16 + static_cast<uint64_t>(d);
    }
    return n;
}

// "01,02, ab" to bytes; blanks around items and one trailing comma are allowed.
std::optional<std::string> ParseHexBytes(std::string_view s)
{
    std::string bytes;
    while (true) {
        size_t comma = s.find(',');
        std::string_view item = Trim(s.substr(0, comma));
        bool last = comma == std::string_view::npos;
        // An empty item is accepted only in last place, so "01,02," parses, "01,,02" fails, and an
        // empty list gives no bytes.
        if (item.empty()) {
            if (!last)
                return std::nullopt;
        } else {
            // Each item must be exactly two hex digits; "1" or "001" fails the whole list.
            std::optional<uint64_t> b = item.size() == 2 ? ParseHexNumber(item, 2) : std::nullopt;
            if (!b)
                return std::nullopt;
            bytes += static_cast<char>(*b);
        }
        if (last)
            return bytes;
        s.remove_prefix(comma + 1);
    }
}

std::string DecodeText(std::string_view bytes, bool ansi)
{
    std::string text = ansi ? std::string(bytes) : Utf16ToUtf8(bytes);
    // Trailing NULs, such as the terminator stored with the text, are removed; NULs inside the
    // text stay.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

} // namespace

std::string Registry::FilePath()
{
    // A non-empty MORVAINE_REGISTRY replaces the default path, and an empty one counts as unset.
    if (const char* named = std::getenv("MORVAINE_REGISTRY"); named && *named)
        return named;
    return ConfigFolder() + "/registry.reg";
}

Registry Registry::Open()
{
    return LoadFromFile(FilePath());
}

Registry Registry::LoadFromFile(const std::string& path)
{
    Registry registry;
    // When ReadSmallFile yields nothing, the registry stays empty and is not an error.
    if (std::optional<std::string> bytes = ReadSmallFile(path, MaxFileSize))
        registry.Parse(*bytes);
    return registry;
}

Registry Registry::FromBytes(std::string_view bytes)
{
    Registry registry;
    registry.Parse(bytes);
    return registry;
}

// root_ starts at HKEY_CURRENT_USER, so relative paths resolve under it until SetRootKey changes
// it.
Registry::Registry() : keys_(std::make_shared<std::map<std::string, Key>>()), root_("HKEY_CURRENT_USER") {}

void Registry::Parse(std::string_view bytes)
{
    std::string decoded;
    // A UTF-16LE byte order mark causes the file to be decoded to UTF-8 first; decoded lives until
    // the end of the function because bytes and the lines view into it. A UTF-8 mark is just
    // skipped.
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        decoded = Utf16ToUtf8(bytes.substr(2));
        bytes = decoded;
    } else if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }

    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        size_t nl = bytes.find('\n');
        lines.push_back(Trim(bytes.substr(0, nl)));
        bytes = nl == std::string_view::npos ? std::string_view() : bytes.substr(nl + 1);
    }

    auto& keys = *keys_;
    // Each header line sets the text mode for the values that follow it, so the last header seen
    // wins.
    bool ansi = false; // REGEDIT4 files keep hex(1)/hex(2) text in 8-bit form
    Key* current = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty() || line[0] == ';')
            continue;
        if (line == "REGEDIT4") {
            ansi = true;
            continue;
        }
        if (line == "Windows Registry Editor Version 5.00") {
            ansi = false;
            continue;
        }
        if (line[0] == '[') {
            // Every section line clears current, so values after a malformed, empty or deletion
            // header are ignored until the next valid key.
            current = nullptr;
            if (line.back() != ']')
                continue;
            std::string_view inner = line.substr(1, line.size() - 2);
            bool remove = !inner.empty() && inner[0] == '-';
            std::string path = NormalizePath(remove ? inner.substr(1) : inner);
            if (path.empty())
                continue;
            std::string folded = Fold(path);
            if (remove) {
                // Entries are erased from the folded path onward, as long as each one is the key
                // itself or has it as a prefix followed by a backslash.
                auto it = keys.lower_bound(folded);
                while (it != keys.end() &&
                       (it->first == folded || (it->first.size() > folded.size() &&
                                                it->first.compare(0, folded.size(), folded) == 0 &&
                                                it->first[folded.size()] == '\\')))
                    it = keys.erase(it);
                continue;
            }
            // A key implies its parents, as in the real registry.
            for (size_t sep = path.find('\\'); sep != std::string::npos; sep = path.find('\\', sep + 1))
                keys.try_emplace(Fold(path.substr(0, sep)), Key{path.substr(0, sep), {}});
            // A key declared again keeps its earlier values, and new ones merge in; the stored
            // path keeps the spelling first seen, for CurrentPath.
            current = &keys.try_emplace(folded, Key{path, {}}).first->second;
            continue;
        }
        if (!current)
            continue;

        std::string name;
        std::string_view rest;
        // "@" names the default value, stored under the empty name.
        if (line[0] == '@') {
            rest = line.substr(1);
        } else if (auto quoted = ParseQuoted(line)) {
            name = std::move(quoted->first);
            rest = quoted->second;
        } else {
            continue;
        }
        rest = Trim(rest);
        if (rest.empty() || rest[0] != '=')
            continue;
        std::string_view data = Trim(rest.substr(1));
        std::string folded = Fold(name);

        // "=-" deletes the value if present.
        if (data == "-") {
            current->values.erase(folded);
            continue;
        }
        Value value;
        if (!data.empty() && data[0] == '"') {
            auto quoted = ParseQuoted(data);
            // Anything but blanks after the closing quote rejects the line.
            if (!quoted || !Trim(quoted->second).empty())
                continue;
            value.type = DataType::String;
            value.data = std::move(quoted->first);
        } else if (StartsWithNoCase(data, "dword:")) {
            // Up to eight hex digits are read; dword:0000001f gives 31.
            std::optional<uint64_t> n = ParseHexNumber(Trim(data.substr(6)), 8);
            if (!n)
                continue;
            value.type = DataType::Integer;
            value.number = *n;
        } else if (StartsWithNoCase(data, "hex")) {
            data.remove_prefix(3);
            // "hex(n)" gives the kind as hex, so hex(7) is 7 and hex(b) is 11.
            uint64_t kind = 3; // plain "hex:" is binary
            if (!data.empty() && data[0] == '(') {
                size_t close = data.find(')');
                std::optional<uint64_t> n =
                    close == std::string_view::npos ? std::nullopt : ParseHexNumber(data.substr(1, close - 1), 8);
                if (!n)
                    continue;
                kind = *n;
                data.remove_prefix(close + 1);
            }
            if (data.empty() || data[0] != ':')
                continue;
            // Long byte lists continue on the next line after a trailing backslash.
            std::string list(data.substr(1));
            // A trailing backslash joins the next trimmed line; i moves past it so the joined line
            // is not parsed again.
            while (!list.empty() && list.back() == '\\' && i + 1 < lines.size()) {
                list.pop_back();
                list += lines[++i];
            }
            std::optional<std::string> raw = ParseHexBytes(list);
            if (!raw)
                continue;
            switch (kind) {
            case 1:
                value.type = DataType::String;
                value.data = DecodeText(*raw, ansi);
                break;
            case 2:
                value.type = DataType::ExpandString;
                value.data = DecodeText(*raw, ansi);
                break;
            case 7:
                value.type = DataType::MultiString;
                // Multi-strings keep their inner and trailing NULs as separators; only the
                // encoding is converted.
                value.data = ansi ? *raw : Utf16ToUtf8(*raw);
                break;
            case 3:
                value.type = DataType::Binary;
                value.data = *raw;
                break;
            case 4:
            case 0xb:
                // A length other than 4 or 8 bytes keeps the raw bytes as Unknown rather than a
                // number.
                if (raw->size() != (kind == 4 ? 4u : 8u)) {
                    value.type = DataType::Unknown;
                    value.data = *raw;
                    break;
                }
                value.type = kind == 4 ? DataType::Integer : DataType::Int64;
                // The bytes are little-endian, so they are shifted in from the last byte to the
                // first: 1f,00,00,00 gives 0x1f = 31.
                for (size_t b = raw->size(); b-- > 0;)
                    value.number = value.number << 8 | static_cast<unsigned char>((*raw)[b]);
                break;
            default:
                value.type = DataType::Unknown;
                value.data = *raw;
                break;
            }
        } else {
            continue;
        }
        // A later line with the same folded name replaces the earlier value.
        current->values[folded] = std::move(value);
    }
}

void Registry::SetRootKey(const std::string& root)
{
    root_ = NormalizePath(root);
    // Clearing the open key makes later relative paths start from the new root.
    current_.clear();
}

std::string Registry::Resolve(const std::string& path) const
{
    std::string base = root_;
    // A leading backslash, or no key being open, resolves from the root; otherwise the path is
    // taken under the open key. With root HKCU and "...\Software" open, "App" gives
    // "hkey_current_user\software\app".
    if (!current_.empty() && (path.empty() || path[0] != '\\'))
        base = keys_->at(current_).path;
    return Fold(NormalizePath(base + "\\" + path));
}

bool Registry::KeyExists(const std::string& path) const
{
    return keys_->count(Resolve(path)) != 0;
}

bool Registry::OpenKey(const std::string& path)
{
    std::string folded = Resolve(path);
    if (keys_->count(folded) == 0)
        return false;
    current_ = std::move(folded);
    return true;
}

void Registry::CloseKey()
{
    current_.clear();
}

std::string Registry::CurrentPath() const
{
    return current_.empty() ? std::string() : keys_->at(current_).path;
}

const Registry::Value* Registry::FindValue(const std::string& name) const
{
    // With no key open, values are looked up on the root key itself.
    auto key = keys_->find(current_.empty() ? Fold(root_) : current_);
    if (key == keys_->end())
        return nullptr;
    auto value = key->second.values.find(Fold(name));
    return value == key->second.values.end() ? nullptr : &value->second;
}

bool Registry::ValueExists(const std::string& name) const
{
    return FindValue(name) != nullptr;
}

Registry::DataType Registry::GetDataType(const std::string& name) const
{
    const Value* value = FindValue(name);
    return value ? value->type : DataType::None;
}

std::string Registry::ReadString(const std::string& name) const
{
    const Value* value = FindValue(name);
    // A missing value reads as "", whereas ReadInteger raises an error for one.
    if (!value)
        return {};
    if (value->type != DataType::String && value->type != DataType::ExpandString)
        throw Error("Invalid data type for '" + name + "'");
    return value->data;
}

int32_t Registry::ReadInteger(const std::string& name) const
{
    const Value* value = FindValue(name);
    if (!value)
        throw Error("Failed to get data for '" + name + "'");
    if (value->type != DataType::Integer)
        throw Error("Invalid data type for '" + name + "'");
    // Only DataType::Integer is accepted, not Int64; the low 32 bits are reinterpreted as signed,
    // so 0xFFFFFFFF reads as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(value->number));
}

} // namespace morvaine
