// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ExternalEditor.h"

#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace morvaine;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;

namespace {

void MakeProgram(const std::string& path, mode_t mode = 0755)
{
    WriteBytes(path, "#!/bin/sh\n");
    ::chmod(path.c_str(), mode);
}

Registry RegistryWith(const std::string& body)
{
    return Registry::FromBytes("Windows Registry Editor Version 5.00\r\n\r\n" + body);
}

} // namespace

// The working file name is joined to the given folder with exactly one slash, whether or not the
// folder already ends in one.
TEST(ExternalEditor, WorkingFileInTheTemporaryFolder)
{
    EXPECT_EQ(EditorWorkingFile("/tmp"), "/tmp/$QX$0012.bmp");
    EXPECT_EQ(EditorWorkingFile("/var/tmp/"), "/var/tmp/$QX$0012.bmp");
}

// Each expected editor is the key's default value with its last three characters removed, for
// example "/usr/bin/pinta %1" becomes "/usr/bin/pinta". A missing key gives nullopt. A key that
// exists but has no usable default value gives an empty string.
TEST(ExternalEditor, RegistryCommandLosesItsPlaceholder)
{
    struct Case {
        const char* body;
        std::optional<std::string> editor;
    } cases[] = {
        {"[HKEY_CLASSES_ROOT\\Penmoor_BMP\\shell\\open\\command]\r\n@=\"/usr/bin/pinta %1\"\r\n", "/usr/bin/pinta"},
        // Key names ignore case; the short hive name is the same hive.
        {"[HKCR\\penmoor_bmp\\Shell\\Open\\Command]\r\n@=\"kolourpaint %1\"\r\n", "kolourpaint"},
        // Too short a value leaves nothing to start.
        {"[HKEY_CLASSES_ROOT\\Penmoor_BMP\\shell\\open\\command]\r\n@=\"%1\"\r\n", ""},
        // The key without a default value.
        {"[HKEY_CLASSES_ROOT\\Penmoor_BMP\\shell\\open\\command]\r\n\"Other\"=\"x\"\r\n", ""},
        // Three characters, not three bytes.
        {"[HKEY_CLASSES_ROOT\\Penmoor_BMP\\shell\\open\\command]\r\n@=\"/opt/\u00e9dit\u00e9\u00e9\u00e9\"\r\n",
         "/opt/\u00e9dit"},
        // Under another hive, or a parent key only: not there.
        {"[HKEY_CURRENT_USER\\Penmoor_BMP\\shell\\open\\command]\r\n@=\"gimp %1\"\r\n", std::nullopt},
        {"[HKEY_CLASSES_ROOT\\Penmoor_BMP\\shell\\open]\r\n@=\"gimp %1\"\r\n", std::nullopt},
        {"", std::nullopt},
    };
    // The registry body is streamed into the failure message so a failing case can be told apart
    // from the others.
    for (const Case& c : cases)
        EXPECT_EQ(EditorFromRegistry(RegistryWith(c.body)), c.editor) << c.body;
}

// A default value stored as a dword rather than a string makes EditorFromRegistry throw Error
// instead of returning empty or nullopt.
TEST(ExternalEditor, RegistryValueOfAnotherTypeIsAnError)
{
    const Registry reg =
        RegistryWith("[HKEY_CLASSES_ROOT\\Penmoor_BMP\\shell\\open\\command]\r\n@=dword:00000001\r\n");
    EXPECT_THROW(EditorFromRegistry(reg), Error);
}

// The cases show that the search follows a fixed preference of names, not the order of the
// folders. kolourpaint in c wins over pinta in b and krita in a. gimp is passed over both as a
// non-executable file and as a folder.
TEST(ExternalEditor, DefaultEditorIsTheFirstFoundOnThePath)
{
    ScratchFolder scratch;
    namespace fs = std::filesystem;
    for (const char* d : {"a", "b", "c"})
        fs::create_directories(scratch / d);
    // MakeProgram's default mode 0755 makes these stubs executable, so they count as programs.
    MakeProgram(scratch / "a/krita");
    MakeProgram(scratch / "b/pinta");
    MakeProgram(scratch / "b/gimp", 0644); // not executable
    fs::create_directories(scratch / "c/gimp"); // a folder, not a program
    MakeProgram(scratch / "c/kolourpaint");
    // The folders are turned into strings so they can be joined with ':' into PATH-style lists.
    const std::string a = scratch / "a", b = scratch / "b", c = scratch / "c";

    struct Case {
        std::string path;
        std::string found;
    } cases[] = {
        // gimp is skipped both times; kolourpaint comes before pinta and krita.
        {a + ":" + b + ":" + c, scratch / "c/kolourpaint"},
        {a + ":" + b, scratch / "b/pinta"},
        {a + "/", scratch / "a/krita"},
        {"", ""},
        {"::", ""},
        {scratch / "none", ""},
    };
    // An empty list, a list of empty entries and a folder that does not exist all give an empty
    // string. A folder with a trailing slash is still searched.
    for (const Case& k : cases)
        EXPECT_EQ(DefaultImageEditor(k.path), k.found) << k.path;
    EXPECT_EQ(FindOnPath("pinta", a + ":" + b), scratch / "b/pinta");
    // Names with a folder part are not looked up.
    EXPECT_EQ(FindOnPath("b/pinta", scratch.Path()), "");
}

// EditorCommandLine splits the editor string into words, treating a double-quoted span as one
// word. It then appends the file as a single final word even though the file path holds spaces. An
// empty or blank editor gives no words at all, not even the file.
TEST(ExternalEditor, CommandLineKeepsTheFileWhole)
{
    using Words = std::vector<std::string>;
    const std::string file = "/tmp/dir with space/$QX$0012.bmp";
    struct Case {
        const char* editor;
        Words words;
    } cases[] = {
        {"/usr/bin/gimp", {"/usr/bin/gimp", file}},
        {"  pinta  ", {"pinta", file}},
        {"\"/opt/My Editor/edit\" --new", {"/opt/My Editor/edit", "--new", file}},
        // "... \"%1\"" with three characters dropped leaves a lone quote.
        {"\"/opt/My Editor/edit\" \"", {"/opt/My Editor/edit", file}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EditorCommandLine(c.editor, file), c.words) << c.editor;
}

// The language comes from the File menu caption. "&File" gives the English text, and a caption
// ending in the "(&F)" accelerator gives the other text. The same caption without that suffix
// falls back to English.
TEST(ExternalEditor, NotFoundMessageFollowsTheMenuLanguage)
{
    EXPECT_EQ(EditorNotFoundMessage("&File"), "Not found image edit program");
    EXPECT_EQ(EditorNotFoundMessage("\u6A94\u6848(&F)"), "\u627E\u4E0D\u5230\u5F71\u50CF\u7DE8\u8F2F\u7A0B\u5F0F");
    EXPECT_EQ(EditorNotFoundMessage("\u6A94\u6848"), "Not found image edit program");
}
