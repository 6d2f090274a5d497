// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace morvaine {

// Read-only stand-in for the desktop registry: a text file in the regedit
// export format ("Windows Registry Editor Version 5.00" or "REGEDIT4"; UTF-8,
// or UTF-16LE with a byte-order mark as regedit writes it):
//
//   [HKEY_CURRENT_USER\Software\Vendor\App]
//   "Sender Name"="Jane \"JD\" Doe"      text, with \\ and \" escapes
//   "Port"=dword:0000024b                32-bit integer
//   @="text"                             the key's default value (name "")
//   "Cmd"=hex(2):25,00,...               expandable text, hex(7) multi-text,
//                                        hex: binary, hex(b) 64-bit; '\' continues
//   "Old"=-    and    [-HKEY_...]        remove a value or a whole key
//
// Key paths and value names compare without regard to ASCII case. A missing
// file or key simply is not there; lines that cannot be understood are skipped.
class Registry {
public:
    enum class DataType { None, String, ExpandString, MultiString, Binary, Integer, Int64, Unknown };

    // Larger files are refused.
    static constexpr size_t MaxFileSize = 64u << 20;

    // The file named by MORVAINE_REGISTRY, else ConfigFolder()/registry.reg.
    static std::string FilePath();
    // Loads FilePath(). Raises Error when the file exists but cannot be read.
    static Registry Open();
    static Registry LoadFromFile(const std::string& path);
    static Registry FromBytes(std::string_view bytes);

    Registry();

    // Root for paths starting with '\' and for relative paths while no key is
    // open; HKEY_CURRENT_USER unless set (short forms such as HKCR are accepted).
    void SetRootKey(const std::string& root);
    const std::string& RootKey() const { return root_; }

    bool KeyExists(const std::string& path) const;
    // Opens an existing key and never creates one. A path starting with '\'
    // is taken from the root key, any other from the open key (or the root).
    // Returns false and keeps the current key when the key is not there.
    bool OpenKey(const std::string& path);
    void CloseKey();
    // The open key's full path as written in the file, "" when none is open.
    std::string CurrentPath() const;

    // Values of the open key (the root key when none is open); "" names the default value.
    bool ValueExists(const std::string& name) const;
    DataType GetDataType(const std::string& name) const;
    // Text of a String or ExpandString value; "" when the value is missing.
    // Other types raise Error "Invalid data type for '<name>'".
    std::string ReadString(const std::string& name) const;
    // A 32-bit integer value. Other types raise Error "Invalid data type for
    // '<name>'"; a missing value raises Error "Failed to get data for '<name>'".
    int32_t ReadInteger(const std::string& name) const;

private:
    struct Value {
        DataType type = DataType::None;
        std::string data; // decoded text, or the raw bytes
        uint64_t number = 0;
    };
    struct Key {
        std::string path; // as first written, hive names spelt out
        std::map<std::string, Value> values; // by folded name
    };

    void Parse(std::string_view bytes);
    std::string Resolve(const std::string& path) const;
    const Value* FindValue(const std::string& name) const;

    // Shared so that copies of an opened registry stay cheap.
    std::shared_ptr<std::map<std::string, Key>> keys_; // by folded path
    std::string root_;
    std::string current_; // folded path of the open key, "" when none
};

} // namespace morvaine
