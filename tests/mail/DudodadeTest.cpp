// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/Dudodade.h"
#include "mail/RecentCards.h"

#include "platform/Error.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace morvaine;
using namespace morvaine::Dudodade;
using morvaine::test::ErrorOf;
using morvaine::test::ReadBytes;
using morvaine::test::ScopedEnv;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;

namespace {

// This is the header line of the mail client's key in the .reg text read through
// MORVAINE_REGISTRY. SmtpKey gives the subkey for one server below its SMTP key.
const std::string MailKey = "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Mail and News\\Mail]\n";

std::string SmtpKey(const std::string& server)
{
    return "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Mail and News\\Mail\\SMTP\\" + server + "]\n";
}

class DudodadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // bin is created inside dir, and the CMakeCache.txt written into dir marks bin as a build
        // tree. The settings file therefore belongs beside the program, as bin/morvaine.ini.
        std::filesystem::create_directory(bin);
        // The program runs from its build tree, where it keeps its files beside itself.
        WriteBytes(dir / "CMakeCache.txt", "");
        SetExecutablePath(bin + "/morvaine");
        // The settings are shared globals, so each test starts from these empty values rather than
        // from what an earlier test left.
        OpenPath = MailServerUserId = MailServerName = MailUserName = MailUserAddr = RecentFaces = "";
        MailServerPort = 0;
    }
    void TearDown() override
    {
        // An empty path makes the running program the executable again for later tests.
        SetExecutablePath("");
    }

    void WriteRegistry(const std::string& body)
    {
        // Each registry file starts with the .reg header line and a blank line before its keys.
        WriteBytes(dir / "registry.reg", "Windows Registry Editor Version 5.00\n\n" + body);
    }
    void WriteIni(const std::string& text) { WriteBytes(bin + "/morvaine.ini", text); }

    ScratchFolder dir;
    // Members are initialised in declaration order, so dir exists before bin and before the
    // environment paths that are built from it.
    const std::string bin = dir / "bin";
    // The registry file and the config home both point into dir.
    ScopedEnv registryFile{"MORVAINE_REGISTRY", dir / "registry.reg"};
    ScopedEnv configHome{"XDG_CONFIG_HOME", dir / "config"};
};

} // namespace

TEST_F(DudodadeTest, FirstRunStartsFromInitialValuesAndCreatesTheFile)
{
    // With neither a settings file nor a registry file, OpenPath defaults to the User folder
    // beside the program, and every mail value stays empty or 0.
    LoadSettings();
    EXPECT_EQ(OpenPath, bin + "/User");
    EXPECT_EQ(MailServerUserId, "");
    EXPECT_EQ(MailServerName, "");
    EXPECT_EQ(MailServerPort, 0);
    EXPECT_EQ(MailUserName, "");
    EXPECT_EQ(MailUserAddr, "");

    SaveSettings();
    // A new file gets a [Morvaine] section with each key in a fixed order and LF line ends; both
    // enum settings are written as 'none'.
    EXPECT_EQ(ReadBytes(bin + "/morvaine.ini"), "[Morvaine]\nOpenPath=" + bin +
                                                    "/User\nMailServerUserId=\nMailServerName=\nMailServerPort=0\n"
                                                    "MailUserName=\nMailUserAddr=\nRecentFaces=\nMailSecurity=none\n"
                                                    "MailAuthentication=none\nMailTokenCommand=\nMailCAFile=\n");

    // The text dialog's recent faces come back at the next start.
    RecentFaces = "Lato|DejaVu Sans";
    SaveSettings();
    RecentFaces = "stale";
    LoadSettings();
    EXPECT_EQ(RecentFaces, "Lato|DejaVu Sans");
}

TEST_F(DudodadeTest, IniKeysWinOverTheMailClientWhichWinsOverInitialValues)
{
    WriteRegistry(MailKey + "\"Sender Name\"=\"Reg Name\"\n\"Sender EMail\"=\"reg@example.org\"\n"
                            "\"Default SMTP Server\"=\"smtp.example.org\"\n" +
                  SmtpKey("smtp.example.org") + "\"Port\"=dword:0000024b\n");
    // Section and key names in another case; an empty value is present, not absent.
    WriteIni("[morvaine]\nMAILUSERNAME=\nmailservername=ini.example.org\nOpenPath=/cards\n");

    // Key and section names match in any case, and an empty ini value counts as present, so it
    // replaces the registry's sender name. The account is the registry address up to its '@'. The
    // port is dword 0x24b, 587, from the default server's key.
    LoadSettings();
    EXPECT_EQ(OpenPath, "/cards");
    EXPECT_EQ(MailUserName, "");
    EXPECT_EQ(MailUserAddr, "reg@example.org");
    EXPECT_EQ(MailServerUserId, "reg");
    EXPECT_EQ(MailServerName, "ini.example.org");
    EXPECT_EQ(MailServerPort, 587);

    // From the second run on everything comes from the file.
    SaveSettings();
    // With the registry file gone, the ini alone now supplies the address, the account and the
    // port that first came from the registry.
    std::filesystem::remove(dir / "registry.reg");
    OpenPath = MailServerUserId = MailServerName = MailUserName = MailUserAddr = "stale";
    MailServerPort = -1;
    LoadSettings();
    EXPECT_EQ(OpenPath, "/cards");
    EXPECT_EQ(MailUserName, "");
    EXPECT_EQ(MailUserAddr, "reg@example.org");
    EXPECT_EQ(MailServerUserId, "reg");
    EXPECT_EQ(MailServerName, "ini.example.org");
    EXPECT_EQ(MailServerPort, 587);
}

TEST(DudodadePort, ParsesDecimalNumbersTruncatingFractions)
{
    struct Case {
        const char* text;
        int32_t expected;
    };
    const Case cases[] = {
        {"25.9", 25},   {"587", 587},   {" 110\t", 110}, {"+25", 25},        {"-3.7", -3},   {"0.5", 0},
        {"1e2", 100},   {".9", 0},      {"letters", 7},  {"", 7},            {"25abc", 7},   {"0x19", 7},
        {"2 5", 7},     {"+-5", 7},     {"nan", 7},      {"inf", 7},         {"-", 7},       {"99999999999", 7},
        {"2147483647.9", 2147483647},   {"-2147483648", -2147483648LL},
    };
    // ParsePort accepts a decimal number with an optional sign, surrounding whitespace, a fraction
    // or an exponent, truncating toward zero: -3.7 gives -3 and 1e2 gives 100. Hex, inner spaces,
    // trailing letters, nan, inf and values outside the 32-bit range return the fallback, 7 here.
    for (const Case& c : cases)
        EXPECT_EQ(ParsePort(c.text, 7), c.expected) << '"' << c.text << '"';
}

TEST_F(DudodadeTest, IniPortThatIsNotANumberKeepsThePortAtHand)
{
    struct Case {
        const char* value;
        bool registry;
        int32_t expected;
    };
    const Case cases[] = {
        {"25.9", true, 25}, {"letters", true, 465}, {"", true, 465}, {"letters", false, 0}, {"", false, 0},
    };
    // An ini port that does not parse keeps the value loaded just before it. That is 465 (0x1d1)
    // from the server's key when the registry holds one, else the initial 0. '25.9' still parses
    // to 25.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + (c.registry ? " with registry" : " without registry"));
        if (c.registry)
            WriteRegistry(MailKey + "\"Default SMTP Server\"=\"s\"\n" + SmtpKey("s") + "\"Port\"=dword:000001d1\n");
        else
            std::filesystem::remove(dir / "registry.reg");
        WriteIni(std::string("[Morvaine]\nMailServerPort=") + c.value + "\n");
        MailServerPort = 0;
        LoadSettings();
        EXPECT_EQ(MailServerPort, c.expected);
    }
}

TEST_F(DudodadeTest, AccountIsTheTextBeforeTheFirstAtSign)
{
    struct Case {
        std::optional<std::string> registryAddress;
        std::string addressBefore;
        std::string account;
    };
    const Case cases[] = {
        {"jane@example.org", "", "jane"},
        {"a@b@c", "", "a"},
        {"@example.org", "", "prior"},
        {"jane@", "", "prior"},
        {"nobody", "", "prior"},
        {"", "x@y", "prior"},
        // No address in the registry: the one at hand is used.
        {std::nullopt, "kept@example.org", "kept"},
    };
    // The account is taken only when the address has text both before and after its first '@';
    // otherwise MailServerUserId keeps its prior value. An address present in the registry, even
    // an empty one, replaces MailUserAddr. With none there, the address already at hand is split
    // instead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registryAddress.value_or("(none)"));
        WriteRegistry(MailKey + (c.registryAddress ? "\"Sender EMail\"=\"" + *c.registryAddress + "\"\n" : ""));
        MailUserAddr = c.addressBefore;
        MailServerUserId = "prior";
        ReadMailClientDefaults();
        EXPECT_EQ(MailUserAddr, c.registryAddress.value_or(c.addressBefore));
        EXPECT_EQ(MailServerUserId, c.account);
    }
}

TEST_F(DudodadeTest, PortComesFromTheKeyOfTheDefaultServer)
{
    struct Case {
        const char* name;
        std::string registry;
        int32_t expected;
    };
    const Case cases[] = {
        {"server key with port", MailKey + "\"Default SMTP Server\"=\"Mail.Example.org\"\n" + SmtpKey("mail.example.org") +
                                     "\"Port\"=dword:0000024b\n",
         587},
        {"no key for the server", MailKey + "\"Default SMTP Server\"=\"other\"\n" + SmtpKey("mail.example.org") +
                                      "\"Port\"=dword:0000024b\n",
         25},
        {"server key without port", MailKey + "\"Default SMTP Server\"=\"s\"\n" + SmtpKey("s") + "\"Other\"=dword:1\n",
         25},
        // With no server name, the SMTP key's own values are not a server's port.
        {"no server name", MailKey + "[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Mail and News\\Mail\\SMTP]\n"
                                     "\"Port\"=dword:0000024b\n",
         25},
    };
    // The port comes from the SMTP subkey named by 'Default SMTP Server', matched regardless of
    // case. When that key or its Port value is missing, or no server is named, the port at hand,
    // 25, stays.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRegistry(c.registry);
        MailServerName = "";
        MailServerPort = 25;
        ReadMailClientDefaults();
        EXPECT_EQ(MailServerPort, c.expected);
    }
}

TEST_F(DudodadeTest, WrongRegistryTypeStopsLoadingBeforeTheIni)
{
    WriteIni("[Morvaine]\nOpenPath=/from-ini\nMailUserName=ini\n");
    struct Case {
        std::string registry;
        const char* message;
    };
    const Case cases[] = {
        {MailKey + "\"Sender Name\"=\"Reg\"\n\"Sender EMail\"=dword:00000001\n", "Invalid data type for 'Sender EMail'"},
        {MailKey + "\"Sender Name\"=\"Reg\"\n\"Default SMTP Server\"=hex:41\n",
         "Invalid data type for 'Default SMTP Server'"},
        {MailKey + "\"Sender Name\"=\"Reg\"\n\"Default SMTP Server\"=\"s\"\n" + SmtpKey("s") + "\"Port\"=\"587\"\n",
         "Invalid data type for 'Port'"},
    };
    // A value of the wrong type raises 'Invalid data type for' plus its name and stops
    // LoadSettings at once. The sender name read before it stays set, and the ini is not read, so
    // OpenPath keeps its initial value instead of /from-ini. A Port held as a string fails the
    // same way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WriteRegistry(c.registry);
        MailUserName = "";
        EXPECT_EQ(ErrorOf([] { LoadSettings(); }), c.message);
        EXPECT_EQ(MailUserName, "Reg"); // read before the failing value
        EXPECT_EQ(OpenPath, bin + "/User");
    }
    WriteRegistry(MailKey + "\"Sender Name\"=dword:00000001\n");
    // ReadMailClientDefaults raises the same error on its own, here for the sender name.
    EXPECT_EQ(ErrorOf([] { ReadMailClientDefaults(); }), "Invalid data type for 'Sender Name'");
}

TEST_F(DudodadeTest, ResetTakesOnlyWhatTheRegistryHolds)
{
    OpenPath = "/cards";
    MailServerUserId = "typed";
    MailServerName = "typed.example.org";
    MailServerPort = 2525;
    MailUserName = "Typed";
    MailUserAddr = "typed@example.org";

    // With no registry file every typed value survives. With a registry holding only a sender
    // name, only MailUserName changes, and OpenPath is left alone.
    ReadMailClientDefaults(); // no registry file at all
    EXPECT_EQ(MailUserName, "Typed");
    EXPECT_EQ(MailServerName, "typed.example.org");
    EXPECT_EQ(MailServerPort, 2525);
    EXPECT_EQ(MailServerUserId, "typed");

    WriteRegistry(MailKey + "\"Sender Name\"=\"Reg Name\"\n");
    ReadMailClientDefaults();
    EXPECT_EQ(MailUserName, "Reg Name");
    EXPECT_EQ(MailUserAddr, "typed@example.org");
    EXPECT_EQ(MailServerName, "typed.example.org");
    EXPECT_EQ(MailServerPort, 2525);
    EXPECT_EQ(OpenPath, "/cards");
}

TEST_F(DudodadeTest, UnwritableProgramFolderKeepsTheFileInTheConfigFolder)
{
    // In the build tree the file sits beside the program.
    EXPECT_EQ(IniPath(), bin + "/morvaine.ini");

    // A folder below a regular file can be neither created nor written, even by root.
    WriteBytes(dir / "blocker", "");
    const std::string installed = dir / "blocker/bin";
    // Below a regular file the program folder cannot be created, so IniPath falls back to
    // morvaine/morvaine.ini under XDG_CONFIG_HOME. InstallIniPath still names the spot beside the
    // program.
    SetExecutablePath(installed + "/morvaine");
    EXPECT_EQ(InstallIniPath(), installed + "/morvaine.ini");
    EXPECT_EQ(IniPath(), dir / "config/morvaine/morvaine.ini");

    ScopedEnv home{"HOME", dir.Path()};
    LoadSettings();
    // Not a folder cards could be saved to: the user's own instead.
    EXPECT_EQ(OpenPath, dir.Path());
    // Once HOME/Documents exists it is chosen over HOME itself.
    std::filesystem::create_directory(dir / "Documents");
    LoadSettings();
    EXPECT_EQ(OpenPath, dir / "Documents");
    MailUserName = "  Jane Doe  ";
    MailServerPort = 587;
    // Saving creates the config folders, and the leading and trailing spaces in values survive the
    // round trip.
    SaveSettings();
    ASSERT_TRUE(std::filesystem::exists(dir / "config/morvaine/morvaine.ini"));

    MailUserName = "";
    MailServerPort = 0;
    LoadSettings();
    EXPECT_EQ(MailUserName, "  Jane Doe  ");
    EXPECT_EQ(MailServerPort, 587);
}

TEST_F(DudodadeTest, UnwritableProgramFolderReadsTheFileBesideTheProgramUntilTheUserHasOne)
{
    WriteIni("[Morvaine]\nMailUserName=Shipped Name\nMailServerPort=2525\n");
    // dir stays searchable for everyone. bin loses write access for the other user, or for this
    // user when not root. The config folders are open to all, so the other user can create its
    // file there.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms(0755));
    std::filesystem::permissions(bin, std::filesystem::perms(geteuid() == 0 ? 0755 : 0555));
    std::filesystem::create_directories(dir / "config/morvaine");
    std::filesystem::permissions(dir / "config", std::filesystem::perms(0777));
    std::filesystem::permissions(dir / "config/morvaine", std::filesystem::perms(0777));
    // Inside the other user's run, IniPath already names the config file. The first load still
    // reads the shipped file beside the program, because the user's own does not exist yet.
    EXPECT_TRUE(test::RunAsAnotherUser([&] {
        LoadSettings();
        if (IniPath() != dir / "config/morvaine/morvaine.ini" || MailUserName != "Shipped Name" || MailServerPort != 2525)
            return false;
        // Saving goes to the user's own file, which then holds.
        MailUserName = "Own Name";
        SaveSettings();
        MailUserName = "";
        LoadSettings();
        return MailUserName == "Own Name" && MailServerPort == 2525;
    }));
    // Gives bin its write access back so the files in it can be removed again.
    std::filesystem::permissions(bin, std::filesystem::perms(0755));
}

TEST_F(DudodadeTest, AnInstalledProgramNeverWritesBesideItself)
{
    // Installed: no build tree above the program's folder, which its user
    // (root here) may write to.
    ScratchFolder installed;
    const std::string program = installed / "lib/morvaine";
    std::filesystem::create_directories(program);
    SetExecutablePath(program + "/morvaine");
    ScopedEnv home{"HOME", dir.Path()};
    std::filesystem::create_directory(dir / "Documents");
    // Without a CMakeCache.txt above it, the program counts as installed, and IniPath is the
    // config file even though this folder is writable.
    EXPECT_EQ(IniPath(), dir / "config/morvaine/morvaine.ini");

    struct Case {
        const char* name;
        std::optional<std::string> besideProgram; // a settings file an earlier version left there
        std::string openPath;
    };
    const Case cases[] = {
        {"first run", std::nullopt, dir / "Documents"},
        {"left by root", "[Morvaine]\nOpenPath=" + program + "/User\nMailUserName=Root\n", dir / "Documents"},
        {"the program folder itself", "[Morvaine]\nOpenPath=" + program + "\n", dir / "Documents"},
        {"by another name", "[Morvaine]\nOpenPath=" + installed / "lib/../lib/morvaine/User" + "\n",
         dir / "Documents"},
        {"a folder of the user's", "[Morvaine]\nOpenPath=" + dir / "cards" + "\n", dir / "cards"},
        {"beside the program folder", "[Morvaine]\nOpenPath=" + program + "-cards\n", program + "-cards"},
    };
    // Each case starts from no files, then may place one beside the program. That file is read,
    // but an OpenPath inside the program folder gives way to HOME/Documents, whether it names the
    // folder directly, the folder itself or a path through '..'. A sibling such as morvaine-cards
    // is kept, so paths are compared by folder, not by text prefix.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(program + "/morvaine.ini");
        std::filesystem::remove_all(dir / "config");
        if (c.besideProgram)
            WriteBytes(program + "/morvaine.ini", *c.besideProgram);
        LoadSettings();
        EXPECT_EQ(OpenPath, c.openPath);
        SaveSettings();
        EXPECT_TRUE(std::filesystem::exists(dir / "config/morvaine/morvaine.ini"));
        // After saving, the install tree may hold only the file placed there, unchanged, so the
        // save went to the config folder alone.
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(installed.Path()))
            if (!entry.is_directory())
                written.push_back(entry.path().filename().string());
        EXPECT_EQ(written, c.besideProgram ? std::vector<std::string>{"morvaine.ini"} : std::vector<std::string>{});
        if (c.besideProgram) {
            EXPECT_EQ(ReadBytes(program + "/morvaine.ini"), *c.besideProgram);
        }
    }
}

TEST_F(DudodadeTest, SettingsFileErrorsAreRaisedKeepingWhatWasRead)
{
    // Nowhere to write: program folder and config folder both below a regular file.
    WriteBytes(dir / "blocker", "");
    SetExecutablePath(dir / "blocker/bin/morvaine");
    {
        ScopedEnv config("XDG_CONFIG_HOME", dir / "blocker/config");
        // When the config folder also lies below a regular file, SaveSettings raises an error
        // naming the file it could not write. The inner block limits this XDG_CONFIG_HOME value to
        // the save.
        EXPECT_EQ(ErrorOf([] { SaveSettings(); }), "Unable to write to " + dir / "blocker/config/morvaine/morvaine.ini");
    }

    // A settings file that cannot be read: the registry's values stand.
    SetExecutablePath(bin + "/morvaine");
    std::filesystem::create_directory(bin + "/morvaine.ini");
    WriteRegistry(MailKey + "\"Sender Name\"=\"Reg Name\"\n");
    // A folder in place of the settings file makes LoadSettings raise, but only after the registry
    // values are applied, so the sender name stays.
    EXPECT_EQ(ErrorOf([] { LoadSettings(); }), bin + "/morvaine.ini is not a regular file");
    EXPECT_EQ(MailUserName, "Reg Name");
}

TEST_F(DudodadeTest, SaveRewritesItsKeysAndKeepsTheRest)
{
    const std::string before = "; my settings\r\n[Other]\r\nx=1\r\n[MORVAINE]\r\nmailserverport=25\r\n"
                               "; keep me\r\nopenpath=/old\r\n\r\n[Last]\r\ny=2\r\n";
    WriteIni(before);
    LoadSettings();
    OpenPath = "/new";
    MailServerName = "smtp.example.org";
    SaveSettings();
    // Saving over an existing file keeps its comments, its other sections, its CRLF line ends and
    // the spelling of keys already present, updating their values in place. Keys the section lacks
    // are appended after its last line, before the blank line that precedes the next section.
    EXPECT_EQ(ReadBytes(bin + "/morvaine.ini"),
              "; my settings\r\n[Other]\r\nx=1\r\n[MORVAINE]\r\nmailserverport=25\r\n; keep me\r\nopenpath=/new\r\n"
              "MailServerUserId=\r\nMailServerName=smtp.example.org\r\nMailUserName=\r\nMailUserAddr=\r\nRecentFaces=\r\n"
              "MailSecurity=none\r\nMailAuthentication=none\r\nMailTokenCommand=\r\nMailCAFile=\r\n\r\n"
              "[Last]\r\ny=2\r\n");

    // A value no line can hold is refused and the file stays as it was.
    const std::string saved = ReadBytes(bin + "/morvaine.ini");
    OpenPath = "/two\nlines";
    EXPECT_THROW(SaveSettings(), Error);
    EXPECT_EQ(ReadBytes(bin + "/morvaine.ini"), saved);
}

TEST(RecentCards, MostRecentFirstWithoutRepeatsAndAtMostEight)
{
    using List = std::vector<std::string>;
    struct Case {
        const char* name;
        List before;
        std::string path;
        List after;
    };
    const List eight = {"/c/1.ziv", "/c/2.ziv", "/c/3.ziv", "/c/4.ziv",
                        "/c/5.ziv", "/c/6.ziv", "/c/7.ziv", "/c/8.ziv"};
    const Case cases[] = {
        {"first card", {}, "/c/a.ziv", {"/c/a.ziv"}},
        {"new card goes on top", {"/c/a.ziv"}, "/c/b.ziv", {"/c/b.ziv", "/c/a.ziv"}},
        {"a known card moves up", {"/c/a.ziv", "/c/b.ziv", "/c/c.ziv"}, "/c/c.ziv",
         {"/c/c.ziv", "/c/a.ziv", "/c/b.ziv"}},
        {"the ninth drops the oldest", eight, "/c/9.ziv",
         {"/c/9.ziv", "/c/1.ziv", "/c/2.ziv", "/c/3.ziv", "/c/4.ziv", "/c/5.ziv", "/c/6.ziv", "/c/7.ziv"}},
        {"a known card of a full list drops nothing", eight, "/c/8.ziv",
         {"/c/8.ziv", "/c/1.ziv", "/c/2.ziv", "/c/3.ziv", "/c/4.ziv", "/c/5.ziv", "/c/6.ziv", "/c/7.ziv"}},
        {"an empty path is not kept", {"/c/a.ziv"}, "", {"/c/a.ziv"}},
        {"names differing in case are two cards", {"/c/A.ziv"}, "/c/a.ziv", {"/c/a.ziv", "/c/A.ziv"}},
    };
    // RememberRecentCard puts the path first, removes an earlier copy, ignores an empty path and
    // compares case-sensitively. A list over eight drops its oldest entry, while moving a known
    // card up in a full list drops nothing.
    for (const Case& c : cases)
        EXPECT_EQ(RememberRecentCard(c.before, c.path), c.after) << c.name;
    // ForgetRecentCard removes the exact path and leaves the list unchanged when the path is
    // absent.
    EXPECT_EQ(ForgetRecentCard({"/c/a.ziv", "/c/b.ziv"}, "/c/a.ziv"), List{"/c/b.ziv"});
    EXPECT_EQ(ForgetRecentCard({"/c/a.ziv"}, "/c/x.ziv"), List{"/c/a.ziv"});
}

TEST_F(DudodadeTest, RecentCardsAreKeptInTheirOwnKeys)
{
    // A hand-edited file: a gap, a repeat and a tenth key beyond the list.
    WriteIni("[Morvaine]\r\nRecentCard1=/c/a.ziv\r\nRecentCard2=\r\nRecentCard3=/c/b.ziv\r\n"
             "RecentCard4=/c/a.ziv\r\nRecentCard5=/c/c.ziv\r\nRecentCard10=/c/z.ziv\r\n");
    // Loading skips empty keys and repeated paths. RecentCard10 is ignored even though the list
    // has room, so only a fixed range of key numbers is read.
    LoadSettings();
    EXPECT_EQ(RecentCards, (std::vector<std::string>{"/c/a.ziv", "/c/b.ziv", "/c/c.ziv"}));

    RecentCards = {"/c/n.ziv", "/c/a.ziv"};
    // Two cards are written into a file whose keys run to RecentCard5, so keys past the list exist
    // to be checked.
    SaveSettings();
    LoadSettings();
    EXPECT_EQ(RecentCards, (std::vector<std::string>{"/c/n.ziv", "/c/a.ziv"}));
    const std::string text = ReadBytes(bin + "/morvaine.ini");
    // Keys beyond the list are emptied, not left holding cards taken off it.
    EXPECT_NE(text.find("RecentCard3=\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("RecentCard5=\r\n"), std::string::npos) << text;
    // A key the file never had is not added.
    EXPECT_EQ(text.find("RecentCard6"), std::string::npos) << text;
}

TEST_F(DudodadeTest, SecurityAndLoginSettingsComeBackAndUnknownValuesAreIgnored)
{
    MailSecurity = SmtpSecurity::StartTls;
    MailAuthentication = SmtpAuth::XOAuth2;
    MailTokenCommand = "pass show mail/token | head -1";
    MailCAFile = "/etc/ssl/extra.pem";
    // Both enum settings are saved by name, and the token command is kept verbatim, pipe and
    // spaces included.
    SaveSettings();
    MailSecurity = SmtpSecurity::None;
    MailAuthentication = SmtpAuth::None;
    MailTokenCommand = MailCAFile = "stale";
    LoadSettings();
    EXPECT_EQ(MailSecurity, SmtpSecurity::StartTls);
    EXPECT_EQ(MailAuthentication, SmtpAuth::XOAuth2);
    EXPECT_EQ(MailTokenCommand, "pass show mail/token | head -1");
    EXPECT_EQ(MailCAFile, "/etc/ssl/extra.pem");

    // A value of a later version (or a typing error) means the default, not a
    // half-known setting.
    WriteIni("[Morvaine]\nMailSecurity=quantum\nMailAuthentication=kerberos\n");
    EXPECT_NO_THROW(LoadSettings());
    EXPECT_EQ(MailSecurity, SmtpSecurity::None);
    EXPECT_EQ(MailAuthentication, SmtpAuth::None);
}

TEST(DudodadeIniPath, ReplacesTheExtensionOfTheFileName)
{
    struct Case {
        const char* exe;
        const char* ini;
    };
    const Case cases[] = {
        {"/opt/card/morvaine", "/opt/card/morvaine.ini"},
        {"/opt/card/Card.Designer.exe", "/opt/card/Card.Designer.ini"},
        {"/opt/card.d/morvaine", "/opt/card.d/morvaine.ini"},
        {"/opt/card/.hidden", "/opt/card/.ini"},
    };
    // InstallIniPath swaps the extension of the file name only. A dot in a folder name is ignored,
    // a name without a dot gains .ini, and '.hidden' counts as an extension and becomes '.ini'.
    for (const Case& c : cases) {
        SetExecutablePath(c.exe);
        EXPECT_EQ(InstallIniPath(), c.ini);
    }
    // Unset again, it is the running program itself.
    SetExecutablePath("");
    // equivalent compares the files themselves, so any spelling of the path to the running binary
    // passes.
    EXPECT_TRUE(std::filesystem::equivalent(ExecutablePath(), "/proc/self/exe"));
}
