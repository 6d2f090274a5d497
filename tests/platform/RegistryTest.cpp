// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Registry.h"

#include "platform/Error.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <iconv.h>
#include <random>

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::ScopedEnv;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;

namespace {

// Byte list as regedit writes it: "65,00,64,00" for hex(2) in UTF-16LE.
std::string HexList(const std::string& bytes)
{
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        // A comma separates the items, with none before the first.
        out += out.empty() ? "" : ",";
        out += buf;
    }
    return out;
}

// Regedit breaks long byte lists into lines ending in a backslash.
std::string Wrapped(const std::string& list)
{
    std::string out;
    int items = 0;
    for (char c : list) {
        out += c;
        // After every tenth comma comes a backslash, CRLF and a two-space indent. A 24-item list
        // thus breaks after its 10th and 20th items.
        if (c == ',' && ++items % 10 == 0)
            out += "\\\r\n  ";
    }
    return out;
}

std::string Convert(const std::string& text, const char* to)
{
    iconv_t cd = iconv_open(to, "UTF-8");
    // The buffer leaves generous room for the converted bytes and is cut to the length actually
    // written below.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // outLeft is the unused part of the buffer, so subtracting it keeps only the converted bytes.
    out.resize(out.size() - outLeft);
    return out;
}

std::string Utf16(const std::string& text)
{
    return Convert(text, "UTF-16LE");
}

// One export covers quoted strings with escapes and non-ASCII UTF-8, a default value written as
// "@", and each of the dword, hex, hex(b), hex(7), hex(4) and hex(2) kinds. It also has a subkey
// and two keys under HKEY_CLASSES_ROOT.
const std::string Export =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Mail and News\\Mail]\r\n"
    "\"Sender Name\"=\"J\xC3\xA4ne \\\"JD\\\" Doe\"\r\n"
    "\"Path\"=\"C:\\\\Mail\\\\\"\r\n"
    "@=\"mail default\"\r\n"
    "\"Flags\"=dword:ffffffff\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "\"Wide\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"Multi\"=hex(7):" + HexList(Utf16(std::string("a\0b\0\0", 5))) + "\r\n"
    "\"Small\"=hex(4):4b,02,00,00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Mail and News\\Mail\\SMTP\\smtp.example.org]\r\n"
    "\"Port\"=dword:0000024b\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\.bmp]\r\n"
    "@=\"Editor.Picture\"\r\n"
    "\r\n"
    "[HKEY_CLASSES_ROOT\\Editor.Picture\\shell\\edit\\command]\r\n"
    "@=hex(2):" + Wrapped(HexList(Utf16(std::string("editor \"%1\"\0", 12)))) + "\r\n";

const char* const MailKey = "\\Software\\Microsoft\\Internet Mail and News\\Mail";

} // namespace

TEST(Registry, ReadsEveryValueKindInEachEncoding)
{
    struct Encoding {
        const char* name;
        std::string bytes;
    };
    const Encoding encodings[] = {
        {"UTF-8", Export},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + Export},
        {"UTF-16LE with BOM", "\xFF\xFE" + Utf16(Export)},
    };
    for (const Encoding& e : encodings) {
        SCOPED_TRACE(e.name);
        Registry reg = Registry::FromBytes(e.bytes);
        // Key names match regardless of case, and a leading backslash starts from the current root
        // key. CurrentPath reports the spelling from the file, not the spelling requested.
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\microsoft\\Internet MAIL and News\\mail"));
        EXPECT_EQ(reg.CurrentPath(), "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Mail and News\\Mail");
        EXPECT_EQ(reg.ReadString("sender name"), "J\xC3\xA4ne \"JD\" Doe");
        EXPECT_EQ(reg.ReadString("Path"), "C:\\Mail\\");
        EXPECT_EQ(reg.ReadString(""), "mail default");
        // dword ffffffff reads as -1, so ReadInteger yields a signed 32-bit value.
        EXPECT_EQ(reg.ReadInteger("Flags"), -1);
        // hex(4) is little-endian: the bytes 4b,02,00,00 form 0x24b, which is 587.
        EXPECT_EQ(reg.ReadInteger("Small"), 587);
        EXPECT_EQ(reg.GetDataType("Blob"), Registry::DataType::Binary);
        EXPECT_EQ(reg.GetDataType("Wide"), Registry::DataType::Int64);
        EXPECT_EQ(reg.GetDataType("Multi"), Registry::DataType::MultiString);
        EXPECT_EQ(reg.GetDataType("Nope"), Registry::DataType::None);

        // Relative to the open key, then absolute again.
        ASSERT_TRUE(reg.OpenKey("SMTP\\SMTP.Example.ORG"));
        EXPECT_EQ(reg.ReadInteger("PORT"), 587);
        EXPECT_FALSE(reg.ValueExists("Sender Name"));
        ASSERT_TRUE(reg.OpenKey(MailKey));
        EXPECT_TRUE(reg.ValueExists("Sender Name"));

        // The external-editor lookup: default values under another hive.
        reg.SetRootKey("HKCR");
        ASSERT_TRUE(reg.OpenKey("\\.BMP"));
        const std::string progId = reg.ReadString("");
        EXPECT_EQ(progId, "Editor.Picture");
        ASSERT_TRUE(reg.OpenKey("\\" + progId + "\\shell\\edit\\command"));
        // hex(2) reports ExpandString, and ReadString returns its text without the final NUL and
        // with "%1" unexpanded.
        EXPECT_EQ(reg.GetDataType(""), Registry::DataType::ExpandString);
        EXPECT_EQ(reg.ReadString(""), "editor \"%1\"");
    }
}

TEST(Registry, WrongTypeAndMissingValues)
{
    Registry reg = Registry::FromBytes(Export);
    ASSERT_TRUE(reg.OpenKey(MailKey));
    struct Case {
        const char* name;
        bool asInteger;
        const char* message;
    };
    // Each kind is checked against the reader that rejects it: a string read as an integer, a
    // dword read as a string, and binary, multi-string and 64-bit values.
    const Case cases[] = {
        {"Sender Name", true, "Invalid data type for 'Sender Name'"},
        {"Flags", false, "Invalid data type for 'Flags'"},
        {"Blob", false, "Invalid data type for 'Blob'"},
        {"Multi", false, "Invalid data type for 'Multi'"},
        {"Wide", true, "Invalid data type for 'Wide'"},
        {"Nope", true, "Failed to get data for 'Nope'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf([&] {
                      if (c.asInteger)
                          reg.ReadInteger(c.name);
                      else
                          reg.ReadString(c.name);
                  }),
                  c.message);
    }
    // For a missing value, ReadInteger throws while ReadString returns empty text.
    EXPECT_EQ(reg.ReadString("Nope"), "");
}

TEST(Registry, KeysAreOpenedNeverCreated)
{
    Registry reg = Registry::FromBytes(Export);
    EXPECT_FALSE(reg.OpenKey("\\Software\\Missing"));
    // A failed OpenKey leaves the current key as it was, empty before any key has been opened.
    EXPECT_EQ(reg.CurrentPath(), "");
    ASSERT_TRUE(reg.OpenKey(MailKey));
    EXPECT_FALSE(reg.OpenKey("SMTP\\other.example.org"));
    EXPECT_EQ(reg.CurrentPath(), "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Mail and News\\Mail");
    EXPECT_FALSE(reg.KeyExists("\\Software\\Missing"));
    // Parents of an exported key exist, without values.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft"));
    EXPECT_FALSE(reg.ValueExists(""));
}

TEST(Registry, LaterLinesRemoveKeysAndValues)
{
    // In this REGEDIT4 text, a header spelled with HKCU adds to the same key, "=-" removes value
    // "w", and a "[-...]" header removes Sub. MailX, whose name only starts with "Mail", survives,
    // which shows that removal goes by whole path components.
    Registry reg = Registry::FromBytes("REGEDIT4\n"
                                       "[HKEY_CURRENT_USER\\A\\Mail]\n\"v\"=\"1\"\n\"w\"=\"2\"\n"
                                       "[HKEY_CURRENT_USER\\A\\Mail\\Sub]\n\"v\"=\"3\"\n"
                                       "[HKEY_CURRENT_USER\\A\\MailX]\n\"v\"=\"4\"\n"
                                       "[HKCU\\A\\Mail]\n\"w\"=-\n"
                                       "[-HKEY_CURRENT_USER\\A\\Mail\\Sub]\n"
                                       "[HKEY_CURRENT_USER\\A\\Text]\n\"a\"=hex(2):43,3a,5c,00\n");
    ASSERT_TRUE(reg.OpenKey("\\A\\Mail"));
    EXPECT_TRUE(reg.ValueExists("v"));
    EXPECT_FALSE(reg.ValueExists("w"));
    EXPECT_FALSE(reg.KeyExists("\\A\\Mail\\Sub"));
    EXPECT_TRUE(reg.KeyExists("\\A\\MailX"));
    // REGEDIT4 keeps hex(2) text in 8-bit form.
    ASSERT_TRUE(reg.OpenKey("\\A\\Text"));
    EXPECT_EQ(reg.ReadString("a"), "C:\\");
}

TEST(Registry, FileLocation)
{
    ScratchFolder dir;
    std::filesystem::create_directories(dir / "config/morvaine");
    WriteBytes(dir / "config/morvaine/registry.reg", "[HKEY_CURRENT_USER\\X]\n\"from\"=\"config\"\n");
    WriteBytes(dir / "named.reg", "[HKEY_CURRENT_USER\\X]\n\"from\"=\"named\"\n");
    ScopedEnv xdg("XDG_CONFIG_HOME", dir / "config");
    auto from = [] {
        Registry reg = Registry::Open();
        return reg.OpenKey("\\X") ? reg.ReadString("from") : std::string("(no key)");
    };
    {
        // MORVAINE_REGISTRY, when set, takes precedence over the file in the config folder.
        ScopedEnv named("MORVAINE_REGISTRY", dir / "named.reg");
        EXPECT_EQ(from(), "named");
    }
    {
        ScopedEnv named("MORVAINE_REGISTRY", std::nullopt);
        // With no override, the file lies under XDG_CONFIG_HOME in morvaine/registry.reg.
        EXPECT_EQ(Registry::FilePath(), dir / "config/morvaine/registry.reg");
        EXPECT_EQ(from(), "config");
    }
    {
        ScopedEnv named("MORVAINE_REGISTRY", dir / "missing.reg");
        // A named file that does not exist opens as an empty registry instead of failing.
        EXPECT_EQ(from(), "(no key)");
    }
    {
        ScopedEnv named("MORVAINE_REGISTRY", std::nullopt);
        // A relative XDG_CONFIG_HOME is not used, and the path falls back to HOME/.config.
        ScopedEnv relative("XDG_CONFIG_HOME", "relative/path");
        ScopedEnv home("HOME", dir / "home");
        EXPECT_EQ(Registry::FilePath(), dir / "home/.config/morvaine/registry.reg");
    }
    ScopedEnv named("MORVAINE_REGISTRY", dir.Path());
    // A folder in place of the file is an error, unlike a missing file.
    EXPECT_EQ(ErrorOf([] { Registry::Open(); }), dir.Path() + " is not a regular file");
}

TEST(Registry, MalformedLinesAreSkippedAndJunkNeverCrashes)
{
    // The text contains a dword with nine digits, single-digit hex bytes, an empty hex item, text
    // after a closing quote, and a value under a broken header. Each such line is dropped on its
    // own. Reopening K after the broken header lets the last values attach again, including a 1
    // MiB string.
    const std::string text = "[HKEY_CURRENT_USER\\K]\n"
                             "\"unterminated=\"x\"\n"
                             "\"a\"=\"open\n"
                             "\"b\"=dword:123456789\n"
                             "\"c\"=dword:xyz\n"
                             "\"d\"=hex:1,2\n"
                             "\"e\"=hex(zz):00\n"
                             "\"f\"=\"x\" trailing\n"
                             "\"g\"=hex:01,,02\n"
                             "[no closing bracket\n"
                             "\"h\"=\"under a broken header\"\n"
                             "[HKEY_CURRENT_USER\\K]\n"
                             "\"good\"=\"" +
                             std::string(1u << 20, 'y') + "\"\n\"port\"=dword:19\n";
    Registry reg = Registry::FromBytes(text);
    ASSERT_TRUE(reg.OpenKey("\\K"));
    for (const char* name : {"unterminated=", "a", "b", "c", "d", "e", "f", "g", "h"})
        EXPECT_FALSE(reg.ValueExists(name)) << name;
    EXPECT_EQ(reg.ReadString("good").size(), 1u << 20);
    // dword digits are hexadecimal, so "19" reads as 25.
    EXPECT_EQ(reg.ReadInteger("port"), 25);

    // Random bytes, odd-length UTF-16, unpaired surrogates, endless continuations.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::string junk(static_cast<size_t>(random() % 4096), '\0');
        for (char& c : junk)
            c = "[]\\\"@=-:,\n\r0fhexdwordHKCU\xFF\xFE\xD8\xDC"[random() % 28];
        // On odd rounds, the BOM forces UTF-16 decoding, and the extra trailing byte can leave an
        // incomplete code unit at the end.
        if (round % 2)
            junk = "\xFF\xFE" + junk + "\x01";
        // Only surviving the parse and the lookups is checked here; the results do not matter.
        Registry r = Registry::FromBytes(junk);
        r.OpenKey("\\HKCU");
        r.ValueExists("");
    }
    // A continuation that runs into the end of the file drops the value.
    Registry cont = Registry::FromBytes("[HKCU\\K]\n\"x\"=hex:01,\\\n02,\\\n\\\n\\");
    ASSERT_TRUE(cont.OpenKey("\\K"));
    EXPECT_FALSE(cont.ValueExists("x"));
}
