// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/IniFile.h"

#include "platform/Error.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::ReadBytes;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;

namespace {

// The sorted file names prove that an update leaves no temporary or backup files beside the
// target.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every line gets the terminator, including the last one.
std::string JoinLines(std::initializer_list<const char*> lines, const std::string& eol)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + eol;
    return text;
}

} // namespace

// Each case is checked under both LF and CRLF line ends. Sections and keys match without regard to
// case. Unquoted values are trimmed, while quotes are stripped with their inner spaces kept. The
// first of two duplicate keys wins. "[ general ]" continues General. Keys before any section,
// comment lines and lines without '=' are not keys.
TEST(IniFile, ReadsWithProfileConventions)
{
    for (const std::string eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol == "\n" ? "LF" : "CRLF");
        ScratchFolder dir;
        WriteBytes(dir / "s.ini", JoinLines({"; leading comment",
                                             "Stray=before any section",
                                             "[General]",
                                             "Name = Value with spaces  ",
                                             "Quoted=\"  padded  \"",
                                             "Single='x'",
                                             "Empty=",
                                             "  Indented=yes",
                                             "Dup=first",
                                             "Dup=second",
                                             "# Hash=no",
                                             "; Semi=no",
                                             "no equals sign here",
                                             "[ general ]",
                                             "Late=in a repeated section",
                                             "[Other]",
                                             "Name=other"},
                                            eol));
        IniFile ini(dir / "s.ini");

        struct Case {
            const char* section;
            const char* key;
            std::optional<std::string> value;
        };
        const Case cases[] = {
            {"general", "NAME", "Value with spaces"},
            {"GENERAL", "quoted", "  padded  "},
            {"General", "Single", "x"},
            {"General", "Empty", ""},
            {"General", "Indented", "yes"},
            {"General", "Dup", "first"},
            {"General", "Late", "in a repeated section"},
            {"Other", "Name", "other"},
            {"General", "Missing", std::nullopt},
            {"General", "Stray", std::nullopt},
            {"General", "# Hash", std::nullopt},
            {"General", "; Semi", std::nullopt},
            {"Absent", "Name", std::nullopt},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.section) + "/" + c.key);
            EXPECT_EQ(ini.KeyExists(c.section, c.key), c.value.has_value());
            EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.value.value_or("<default>"));
        }
        EXPECT_TRUE(ini.SectionExists("OTHER"));
        EXPECT_FALSE(ini.SectionExists("Absent"));
    }
}

TEST(IniFile, WritingKeepsEveryOtherLineInPlace)
{
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    };
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::vector<Write> writes;
        std::string after;
    };
    // Replacing a key keeps its original spelling and position and drops its trailing spaces. A
    // new key goes after the section's last key, before the blank line. A new section is appended
    // after a blank line. A value with outer spaces is written quoted. The file's CRLF ends, a
    // byte-order mark and indentation are kept. A missing final line break is added before the
    // file grows.
    const Case cases[] = {
        {"replace, append to section, append section",
         "; settings\n[Morvaine]\nopenpath=/old   \n; note inside\nMailServerName=a\n\n[Other]\nX=1\n",
         {{"MORVAINE", "OpenPath", "/new"},
          {"morvaine", "MailUserName", "Jane"},
          {"Other", "Y", "  2 "},
          {"New", "K", "v"},
          {"morvaine", "MAILSERVERNAME", "b"}},
         "; settings\n[Morvaine]\nopenpath=/new\n; note inside\nMailServerName=b\nMailUserName=Jane\n\n"
         "[Other]\nX=1\nY=\"  2 \"\n\n[New]\nK=v\n"},
        {"CRLF file without a final line break",
         "[A]\r\nk=1",
         {{"a", "j", "2"}, {"B", "x", "y"}},
         "[A]\r\nk=1\r\nj=2\r\n\r\n[B]\r\nx=y\r\n"},
        {"section without keys", "[A]\n; c\n[B]\n", {{"A", "k", "v"}}, "[A]\nk=v\n; c\n[B]\n"},
        {"indented key keeps its indentation", "[A]\n   Key = 1 \n", {{"A", "key", "2"}}, "[A]\n   Key=2\n"},
        {"byte-order mark kept", "\xEF\xBB\xBF[A]\nk=1\n", {{"A", "k", "2"}}, "\xEF\xBB\xBF[A]\nk=2\n"},
        {"no file yet", std::nullopt, {{"S", "k", "v"}, {"S", "e", ""}}, "[S]\nk=v\ne=\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir;
        const std::string path = dir / "s.ini";
        if (c.before)
            WriteBytes(path, *c.before);
        IniFile ini(path);
        for (const Write& w : c.writes)
            ini.WriteString(w.section, w.key, w.value);
        // Until UpdateFile runs, the writes live only in memory.
        ini.UpdateFile();
        EXPECT_EQ(ReadBytes(path), c.after);
        EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"s.ini"});
    }
}

// Values with outer spaces, quote and comment characters, brackets, '=' signs, non-ASCII text and
// control bytes are written, saved and read back by a fresh IniFile exactly as given.
TEST(IniFile, AwkwardValuesSurviveARoundTrip)
{
    const std::string values[] = {"",       "  leading",         "trailing\t", "\"quoted\"", "'single'", "a=b=c",
                                  "; text", "[not a section]",   "x\"",        "\"",         "ünïcödé",  "\x01\x7f\xff"};
    ScratchFolder dir;
    {
        // The inner scope ends this object before the file is read again.
        IniFile ini(dir / "s.ini");
        for (size_t i = 0; i < std::size(values); ++i)
            ini.WriteString("S", "k" + std::to_string(i), values[i]);
        ini.UpdateFile();
    }
    IniFile again(dir / "s.ini");
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(again.KeyExists("S", "k" + std::to_string(i)));
        EXPECT_EQ(again.ReadString("S", "k" + std::to_string(i), "<default>"), values[i]);
    }
}

TEST(IniFile, RefusesWhatALineCannotHold)
{
    struct Case {
        std::string section, key, value;
    };
    // These are refused: values holding a line break or NUL; keys that are empty, hold '=' or a
    // line break, or start with a space, '[' or ';'; section names that are empty or hold ']' or a
    // line break.
    const Case cases[] = {
        {"S", "k", "two\nlines"}, {"S", "k", "cr\r"},     {"S", "k", std::string("nul\0", 4)},
        {"S", "a=b", "v"},        {"S", "", "v"},         {"S", " k", "v"},
        {"S", "[k]", "v"},        {"S", ";k", "v"},       {"S]", "k", "v"},
        {"", "k", "v"},           {"S\nT", "k", "v"},     {"S", "k\n", "v"},
    };
    ScratchFolder dir;
    WriteBytes(dir / "s.ini", "[S]\nk=1\n");
    IniFile ini(dir / "s.ini");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + "/" + c.key);
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), Error);
    }
    // Each refused write leaves the in-memory text unchanged.
    EXPECT_EQ(ini.Text(), "[S]\nk=1\n");
}

TEST(IniFileUpdate, FailedWriteLeavesTheOldFileWhole)
{
    ScratchFolder dir;
    const std::string path = dir / "s.ini";
    const std::string old = "[A]\nk=old\n";
    WriteBytes(path, old);
    IniFile ini(path);
    // The 256 KiB value exceeds the 4096-byte file-size limit set below.
    ini.WriteString("A", "k", std::string(256 * 1024, 'x'));

    // A file-size limit makes the write stop part way, as a full disk would.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes an oversized write fail with an error instead of ending the process.
    // The old limit and handler are restored right after the attempt.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message = ErrorOf([&] { ini.UpdateFile(); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(message, "Unable to write to " + path);
    // After the failed update, the old file is whole and no partial file is left beside it.
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"s.ini"});

    // The text is still in memory, so a retry under the restored limit writes the full value.
    ini.UpdateFile();
    EXPECT_EQ(IniFile(path).ReadString("A", "k", "").size(), 256u * 1024);
}

TEST(IniFileUpdate, MissingFolderIsAClearError)
{
    ScratchFolder dir;
    const std::string path = dir / "no/such/folder/s.ini";
    IniFile ini(path);
    ini.WriteString("A", "k", "v");
    // A folder that does not exist gives the same message as any other failed write.
    EXPECT_EQ(ErrorOf([&] { ini.UpdateFile(); }), "Unable to write to " + path);
}

// Writing through a symbolic link updates its target in place. The link stays a link, the target
// keeps mode 0640, and no other file appears.
TEST(IniFileUpdate, KeepsPermissionsAndSymbolicLinks)
{
    ScratchFolder dir;
    WriteBytes(dir / "real.ini", "[A]\nk=1\n");
    ASSERT_EQ(::chmod((dir / "real.ini").c_str(), 0640), 0);
    std::filesystem::create_symlink(dir / "real.ini", dir / "link.ini");

    IniFile ini(dir / "link.ini");
    ini.WriteString("A", "k", "2");
    ini.UpdateFile();

    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.ini"));
    EXPECT_EQ(ReadBytes(dir / "real.ini"), "[A]\nk=2\n");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "real.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"link.ini", "real.ini"}));
}

TEST(IniFile, HostileContentIsReadAndWrittenBackUnchanged)
{
    // 2 MiB of 'x', every byte value from 0 to 255, a stray CR and lines of lone brackets and '='
    // must be read without harm. The text must then be kept byte for byte.
    std::string junk(2u << 20, 'x');
    junk += "\n";
    for (int b = 0; b < 256; ++b)
        junk += static_cast<char>(b);
    junk += "\r\r\n[\n]\n=\n==\n[]=[\n[S]\nk=v\n";

    ScratchFolder dir;
    WriteBytes(dir / "s.ini", junk);
    IniFile ini(dir / "s.ini");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
    EXPECT_EQ(ini.Text(), junk);

    ini.WriteString("S", "k", "w");
    // Changing k rewrites only the final "v\n", so everything before it is left untouched.
    std::string expected = junk.substr(0, junk.size() - 2) + "w\n";
    EXPECT_EQ(ini.Text(), expected);
}

TEST(IniFile, RefusesFilesThatAreNotSmallRegularFiles)
{
    ScratchFolder dir;
    const std::string big = dir / "big.ini";
    WriteBytes(big, "");
    // truncate makes the file one byte over the limit without writing its contents.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(IniFile::MaxFileSize) + 1), 0);
    const std::string fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.ini");

    // Files over MaxFileSize, FIFOs and folders are refused when opened, each with its own
    // message.
    EXPECT_EQ(ErrorOf([&] { IniFile ini(big); }),
              big + " is too large (more than " + std::to_string(IniFile::MaxFileSize) + " bytes)");
    EXPECT_EQ(ErrorOf([&] { IniFile ini(fifo); }), fifo + " is not a regular file");
    EXPECT_EQ(ErrorOf([&] { IniFile ini(dir / "folder.ini"); }), dir / "folder.ini" + " is not a regular file");
    // A missing file is simply empty.
    EXPECT_FALSE(IniFile(dir / "none.ini").SectionExists("S"));
}
