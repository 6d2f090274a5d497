// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/Dudodade.h"

#include "mail/RecentCards.h"

#include "platform/ConfigFolder.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SmallFile.h"

#include <charconv>
#include <exception>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

namespace morvaine::Dudodade {

std::string OpenPath;
std::string RecentFaces;
std::vector<std::string> RecentCards;
std::string MailServerUserId;
std::string MailServerName;
int32_t MailServerPort = 0;
std::string MailUserName;
std::string MailUserAddr;
SmtpSecurity MailSecurity = SmtpSecurity::None;
SmtpAuth MailAuthentication = SmtpAuth::None;
std::string MailTokenCommand;
std::string MailCAFile;

namespace {

const char* const MailClientKey = "\\Software\\Microsoft\\Internet Mail and News\\Mail";

std::string& ExecutablePathOverride()
{
    static std::string path;
    return path;
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only a program run from its build tree keeps its files beside itself, as
// long as it may write there. An installed one never writes under its own
// folder, whoever runs it: root's settings there would hold for every user,
// and the package could not remove them.
bool WritesBesideProgram(const std::string& programFolder)
{
    const std::string folder = programFolder.empty() ? std::string(".") : programFolder;
    return RunsFromBuildTree(folder) && FolderIsWritable(folder);
}

} // namespace

void SetExecutablePath(std::string path)
{
    ExecutablePathOverride() = std::move(path);
}

std::string ExecutablePath()
{
    if (!ExecutablePathOverride().empty())
        return ExecutablePathOverride();
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw Error("Unable to find the program's own file");
    return self.string();
}

std::string InstallIniPath()
{
    const std::string exe = ExecutablePath();
    const size_t nameStart = exe.find_last_of('/') + 1; // 0 when there is no folder
    const size_t dot = exe.find_last_of('.');
    std::string base = dot != std::string::npos && dot >= nameStart ? exe.substr(0, dot) : exe;
    return base + ".ini";
}

std::string IniPath()
{
    const std::string beside = InstallIniPath();
    if (WritesBesideProgram(FolderOf(beside)))
        return beside;
    return ConfigFolder() + "/" + NameOf(beside);
}

int32_t ParsePort(const std::string& text, int32_t fallback)
{
    std::string_view s = text;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    // from_chars takes no '+'; a second sign after it is still refused below.
    if (!s.empty() && s.front() == '+' && s.size() > 1 && s[1] != '-')
        s.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return fallback;
    double whole = std::trunc(value);
    if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max())
        return fallback;
    return static_cast<int32_t>(whole);
}

void ReadMailClientDefaults()
{
    Registry registry = Registry::Open();
    if (!registry.OpenKey(MailClientKey))
        return;
    if (registry.ValueExists("Sender Name"))
        MailUserName = registry.ReadString("Sender Name");
    if (registry.ValueExists("Sender EMail"))
        MailUserAddr = registry.ReadString("Sender EMail");
    // The account is the part before the first at-sign, when there is text on both sides.
    size_t at = MailUserAddr.find('@');
    if (at != std::string::npos && at != 0 && at != MailUserAddr.size() - 1)
        MailServerUserId = MailUserAddr.substr(0, at);
    if (registry.ValueExists("Default SMTP Server"))
        MailServerName = registry.ReadString("Default SMTP Server");
    // Without a server name there is no per-server key; "SMTP\" must not open "SMTP" itself.
    if (!MailServerName.empty() &&
        registry.OpenKey(std::string(MailClientKey) + "\\SMTP\\" + MailServerName) && registry.ValueExists("Port"))
        MailServerPort = registry.ReadInteger("Port");
}

void LoadSettings()
{
    // Cards start in the user's documents unless the program may keep
    // files beside itself.
    const std::string programFolder = FolderOf(ExecutablePath());
    OpenPath = WritesBesideProgram(programFolder) ? programFolder + "/User" : DocumentsFolder();
    RecentFaces.clear();
    RecentCards.clear();
    MailSecurity = SmtpSecurity::None;
    MailAuthentication = SmtpAuth::None;
    MailTokenCommand.clear();
    MailCAFile.clear();
    ReadMailClientDefaults();
    std::exception_ptr fileError;
    try {
        std::string path = IniPath();
        // Until the user has settings of their own, the ones shipped or edited
        // beside the program hold.
        std::error_code ec;
        if (path != InstallIniPath() && !std::filesystem::exists(path, ec))
            path = InstallIniPath();
        IniFile ini(path);
        OpenPath = ini.ReadString(SettingsSection, "OpenPath", OpenPath);
        MailServerUserId = ini.ReadString(SettingsSection, "MailServerUserId", MailServerUserId);
        MailServerName = ini.ReadString(SettingsSection, "MailServerName", MailServerName);
        MailServerPort = ParsePort(ini.ReadString(SettingsSection, "MailServerPort", ""), MailServerPort);
        MailUserName = ini.ReadString(SettingsSection, "MailUserName", MailUserName);
        MailUserAddr = ini.ReadString(SettingsSection, "MailUserAddr", MailUserAddr);
        // A value this version does not know leaves the setting as it is.
        MailSecurity = smtp::ParseSecurity(ini.ReadString(SettingsSection, "MailSecurity", "")).value_or(MailSecurity);
        MailAuthentication =
            smtp::ParseAuth(ini.ReadString(SettingsSection, "MailAuthentication", "")).value_or(MailAuthentication);
        MailTokenCommand = ini.ReadString(SettingsSection, "MailTokenCommand", MailTokenCommand);
        MailCAFile = ini.ReadString(SettingsSection, "MailCAFile", MailCAFile);
        RecentFaces = ini.ReadString(SettingsSection, "RecentFaces", RecentFaces);
        // Read last to first, so that each is put before the ones after it.
        for (size_t i = MaxRecentCards; i-- > 0;) {
            const std::string card = ini.ReadString(SettingsSection, RecentCardKey(i), "");
            RecentCards = RememberRecentCard(std::move(RecentCards), card);
        }
    } catch (const Error&) {
        fileError = std::current_exception();
    }
    // Settings an earlier version wrote when root ran it may still point there.
    if (InInstalledProgramFolder(OpenPath, programFolder.empty() ? std::string(".") : programFolder))
        OpenPath = DocumentsFolder();
    if (fileError)
        std::rethrow_exception(fileError);
}

void SaveSettings()
{
    const std::string path = IniPath();
    if (path != InstallIniPath()) {
        // The per-user folder may not exist yet; a failure shows up as the write error below.
        std::error_code ec;
        std::filesystem::create_directories(FolderOf(path), ec);
    }
    IniFile ini(path);
    ini.WriteString(SettingsSection, "OpenPath", OpenPath);
    ini.WriteString(SettingsSection, "MailServerUserId", MailServerUserId);
    ini.WriteString(SettingsSection, "MailServerName", MailServerName);
    ini.WriteString(SettingsSection, "MailServerPort", std::to_string(MailServerPort));
    ini.WriteString(SettingsSection, "MailUserName", MailUserName);
    ini.WriteString(SettingsSection, "MailUserAddr", MailUserAddr);
    ini.WriteString(SettingsSection, "RecentFaces", RecentFaces);
    ini.WriteString(SettingsSection, "MailSecurity", smtp::SecurityName(MailSecurity));
    ini.WriteString(SettingsSection, "MailAuthentication", smtp::AuthName(MailAuthentication));
    ini.WriteString(SettingsSection, "MailTokenCommand", MailTokenCommand);
    ini.WriteString(SettingsSection, "MailCAFile", MailCAFile);
    // Keys of cards taken off the list are emptied; absent ones stay absent.
    const std::string absent(1, '\0');
    for (size_t i = 0; i < MaxRecentCards; ++i)
        if (i < RecentCards.size())
            ini.WriteString(SettingsSection, RecentCardKey(i), RecentCards[i]);
        else if (ini.ReadString(SettingsSection, RecentCardKey(i), absent) != absent)
            ini.WriteString(SettingsSection, RecentCardKey(i), "");
    ini.UpdateFile();
}

} // namespace morvaine::Dudodade
