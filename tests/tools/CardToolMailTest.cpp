// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/CardBuilder.h"

#include "document/ObjManager.h"
#include "mail/MailPicture.h"
#include "mail/TlsSmtpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

// Passed to posix_spawn so that children inherit this process's environment, including the TMPDIR
// and XDG_RUNTIME_DIR values set with setenv below.
extern char** environ;

using namespace morvaine;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string, because the stream iterators start at
// end-of-stream.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Ran {
    // Exit status of the child, or -1 when it could not be started or did not exit normally.
    int code;
    std::string out, err;
};

// Runs a program to its end with its output in files under dir.
Ran Spawn(const std::vector<std::string>& args, const std::string& dir)
{
    // Both files are truncated on every call, so each Ran holds only the output of its own run.
    const std::string outFile = dir + "/out.txt", errFile = dir + "/err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File descriptors 1 and 2 of the child are opened onto the files, so its standard output and
    // standard error land there.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // argv[0] is used as the path with no PATH search, so callers pass absolute paths.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {-1, "", "spawn failed"};
    int status = 0;
    // Blocks until the child has exited, so both files are complete when they are read.
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(outFile), ReadAll(errFile)};
}

// Debian's SMTP server on a free loopback port, writing what it receives
// into a folder; killed with the object.
class SmtpSink {
public:
    // The port is picked before the server starts and is handed to the script as an argument.
    explicit SmtpSink(const std::string& folder) : folder_(folder), port_(test::FreeLoopbackPort())
    {
        const std::string script = std::string(MORVAINE_MAIL_SCRIPTS) + "/smtp_sink.py";
        const std::string port = std::to_string(port_);
        const char* argv[] = {"/usr/bin/python3", script.c_str(), folder.c_str(), port.c_str(), nullptr};
        // If spawning fails, pid_ stays -1, so the wait loop is skipped and Up() reports false.
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls every 50 ms, for up to 20 seconds, until the port accepts a connection.
        while (pid_ > 0 && !test::LoopbackAccepts(port_) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~SmtpSink()
    {
        // Stops the server and reaps it so no child is left behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int Port() const { return port_; }
    bool Up() const { return pid_ > 0 && test::LoopbackAccepts(port_); }
    // The n-th message received, waiting a little for it.
    std::string Message(int n) const
    {
        const std::string path = folder_ + "/" + std::to_string(n) + ".eml";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(path) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return path;
    }

private:
    std::string folder_;
    int port_;
    pid_t pid_ = -1;
};

class CardToolMail : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        // A folder of its own: other test runs may share this machine.
        dir = ::testing::TempDir() + "/cardtool-mail-XXXXXX";
        ASSERT_NE(::mkdtemp(dir.data()), nullptr);
        fs::create_directories(dir + "/inbox");
        // A 600 × 400 card with one line of text is built into card and saved. Each Mail call then
        // passes the saved file to the tool.
        BuildCard(json::parse(R"({"width":600,"height":400,"background":{"color":"#3366cc"},
            "objects":[{"text":["Happy birthday"],"left":50,"top":50}]})"),
                  dir, card);
        ASSERT_NO_THROW(card.SaveToFile(dir + "/card.ziv"));
    }
    void TearDown() override { fs::remove_all(dir); }

    Ran Mail(std::vector<std::string> args)
    {
        // Puts the tool, its mail command and the card path ahead of the case's own arguments.
        args.insert(args.begin(), {MORVAINE_CARD_EXE, "mail", dir + "/card.ziv"});
        return Spawn(args, dir);
    }

    ObjManager card;
};

} // namespace

TEST_F(CardToolMail, RealServerReceivesTheCardAsAParsableMessage)
{
    SmtpSink sink(dir + "/inbox");
    ASSERT_TRUE(sink.Up()) << "the SMTP server (python3-aiosmtpd) did not start";
    // Runtime and temporary folders of this test's own, so other tests
    // running at the same time cannot put files where this one looks for
    // leftovers.
    const std::string temp = dir + "/tmp", runtime = dir + "/runtime";
    fs::create_directory(temp);
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // The tool inherits these folders through environ, and the checks at the end look in them for
    // leftovers.
    setenv("TMPDIR", temp.c_str(), 1);
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // The old value is copied, because the pointer getenv returns may not stay valid once setenv
    // changes the variable.
    const std::string previousRuntime = oldRuntime ? oldRuntime : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const Ran r = Mail({"--server", "127.0.0.1:" + std::to_string(sink.Port()), "--from", "ann@example.org",
                        "--name", "Ann Smith", "--to", "bob@example.org", "--to", "Carl <carl@example.org>",
                        "--cc", "cc@example.org", "--bcc", "hidden@example.org", "--subject", "Birthday card",
                        "--body", "Hello Bob,\n.\n.see you"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Connected\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Coding Completed\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Your message has been tranfered.\n"), std::string::npos) << r.err;
    // The server is given as a dotted loopback address, so no host check message may appear.
    EXPECT_EQ(r.err.find("Checking Host"), std::string::npos) << "a dotted address needs no lookup";

    const std::string message = sink.Message(1);
    ASSERT_TRUE(fs::exists(message));
    const std::string attachment = dir + "/attachment.jpg";
    // The check script parses the received message, writes its attachment to the given path and
    // prints a JSON summary.
    const Ran check = Spawn({"/usr/bin/python3", std::string(MORVAINE_MAIL_SCRIPTS) + "/check_message.py", message,
                             attachment},
                            dir);
    ASSERT_EQ(check.code, 0) << check.err;
    const json m = json::parse(check.out);
    EXPECT_EQ(m["from"], "Ann Smith <ann@example.org>");
    EXPECT_EQ(m["to"], "bob@example.org, Carl <carl@example.org>");
    EXPECT_EQ(m["cc"], "cc@example.org");
    EXPECT_TRUE(m["bcc"].is_null());
    EXPECT_EQ(m["subject"], "Birthday card");
    EXPECT_EQ(m["content_type"], "multipart/mixed");
    EXPECT_TRUE(m["defects"].empty()) << m.dump();
    ASSERT_EQ(m["parts"].size(), 2u) << m.dump();
    EXPECT_EQ(m["parts"][0]["type"], "text/plain");
    EXPECT_EQ(m["parts"][0]["charset"], "us-ascii");
    // The lone full stop and the leading one arrive as typed (the last line
    // end belongs to the boundary).
    EXPECT_EQ(m["parts"][0]["text"], "Hello Bob,\n.\n.see you");
    EXPECT_EQ(m["parts"][1]["filename"], "Picture.jpg");

    // The very bytes the Send E-Mail command writes for this card.
    ObjManager saved;
    ASSERT_TRUE(saved.LoadFromFile(dir + "/card.ziv"));
    // The reference is built from the card file reloaded from disk, the same file the tool was
    // given.
    WriteMailPicture(saved, dir + "/expected.jpg");
    const std::string expected = ReadAll(dir + "/expected.jpg");
    ASSERT_GT(expected.size(), 100u);
    const std::string got = ReadAll(attachment);
    // The sizes are compared first, so a mismatch shows as a size difference rather than a dump of
    // the bytes.
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "the attachment is not the card's picture";

    const json envelope = json::parse(ReadAll(dir + "/inbox/1.json"));
    EXPECT_EQ(envelope["mail_from"], "ann@example.org");
    EXPECT_EQ(envelope["helo"], "ann");
    EXPECT_EQ(envelope["rcpt_tos"], json::parse(R"(["bob@example.org","carl@example.org","cc@example.org",
                                                    "hidden@example.org"])"));
    // No picture is left behind.
    unsetenv("TMPDIR");
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", previousRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    // Both folders must be empty once the tool has exited, so it must have removed any picture it
    // wrote.
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_TRUE(fs::is_empty(runtime));
}

TEST_F(CardToolMail, FailuresAndUsage)
{
    // A free port with nothing listening on it, so connecting is refused.
    const std::string closed = "127.0.0.1:" + std::to_string(test::FreeLoopbackPort());
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"--server", closed, "--from", "a@b", "--to", "c@d"}, 1, "Fail connection\nmorvaine-card: Connection Failed\n"},
        {{"--server", "no-such-host.invalid", "--from", "a@b", "--to", "c@d"}, 1, "Null Remote Address\n"},
        {{"--server", "127.0.0.1:99999", "--from", "a@b", "--to", "c@d"}, 2, "the port must be a number"},
        {{"--from", "a@b", "--to", "c@d"}, 2, "--server is required"},
        {{"--server", "h", "--to", "c@d"}, 2, "--from is required"},
        {{"--server", "h", "--from", "a@b"}, 2, "at least one --to"},
    };
    for (const Case& c : cases) {
        const Ran r = Mail(c.args);
        // args[1] is the server or sender value, which tells the failing case apart in the report.
        EXPECT_EQ(r.code, c.code) << c.args[1] << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // --help with no card path still exits 0 and prints usage to standard output.
    const Ran help = Spawn({MORVAINE_CARD_EXE, "mail", "--help"}, dir);
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: morvaine-card mail CARD"), std::string::npos);
}

TEST_F(CardToolMail, TlsAndLoginsExitZeroOnlyWhenTheServerTookTheMessage)
{
    ASSERT_FALSE(test::TestCertificates().empty()) << "openssl could not make the test certificates";
    const std::string ca = test::TestCertificates() + "/ca.pem";
    struct Case {
        const char* name;
        const char* mode;
        std::vector<std::string> args;
        const char* password; // in MORVAINE_SMTP_PASSWORD; nullptr: unset
        int code;
        std::string err; // what standard error must hold
    } cases[] = {
        {"starttls", "starttls", {"--security", "starttls", "--user", test::TestUser, "--ca-file", ca},
         test::TestPassword.c_str(), 0, "Your message has been tranfered.\n"},
        {"xoauth2 token from a command", "tls",
         {"--security", "tls", "--auth", "xoauth2", "--ca-file", ca, "--password-command", "echo " + test::TestToken},
         nullptr, 0, "Your message has been tranfered.\n"},
        {"wrong password", "tls", {"--security", "tls", "--auth", "login", "--ca-file", ca}, "wrong", 1,
         "morvaine-card: 535 5.7.8 Authentication credentials invalid\n"},
        {"untrusted", "starttls", {"--security", "starttls", "--user", test::TestUser}, test::TestPassword.c_str(), 1,
         "morvaine-card: The certificate of localhost is not trusted: unable to get local issuer certificate\n"},
        {"no starttls", "plain", {"--security", "starttls", "--ca-file", ca}, nullptr, 1,
         "morvaine-card: The server does not offer STARTTLS\n"},
        // A password command alone means a login as the sender.
        {"password from a command", "tls",
         {"--security", "tls", "--ca-file", ca, "--password-command", "echo '" + test::TestPassword + "'"}, nullptr, 0,
         "Your message has been tranfered.\n"},
        {"failing password command", "tls",
         {"--security", "tls", "--user", test::TestUser, "--password-command", "echo locked >&2; exit 1"}, nullptr, 1,
         "morvaine-card: The password command failed (exit status 1): locked\n"},
        {"login without password", "tls", {"--security", "tls", "--user", test::TestUser}, nullptr, 2,
         "a login needs MORVAINE_SMTP_PASSWORD"},
        {"unknown security", "tls", {"--security", "ssl"}, nullptr, 2, "--security: none, starttls or tls"},
        {"unknown mechanism", "tls", {"--auth", "cram-md5"}, nullptr, 2, "--auth: auto, plain, login or xoauth2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the array gives each case an inbox of its own, so 1.eml always
        // belongs to the current case.
        const std::string inbox = dir + "/inbox-" + std::to_string(&c - cases);
        fs::create_directories(inbox);
        // Each case starts its own server in its case's mode, and the server is stopped at the end
        // of the iteration.
        test::TlsSmtpServer server(inbox, c.mode, "good");
        ASSERT_TRUE(server.Up()) << "the SMTP server (python3-aiosmtpd) did not start";
        std::vector<std::string> args = {"--server", "localhost:" + std::to_string(server.Port()), "--from",
                                         test::TestUser, "--to", "bob@example.org"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The password variable is set or cleared for each case, then cleared again after the run
        // so it cannot reach the next case.
        if (c.password)
            setenv("MORVAINE_SMTP_PASSWORD", c.password, 1);
        else
            unsetenv("MORVAINE_SMTP_PASSWORD");
        const Ran r = Mail(args);
        unsetenv("MORVAINE_SMTP_PASSWORD");
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        // Neither the password nor the token may ever appear in standard error, whether the case
        // passes or fails.
        EXPECT_EQ(r.err.find(test::TestPassword), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(test::TestToken), std::string::npos) << r.err;
        // A message file exists exactly when the tool exited 0.
        EXPECT_EQ(fs::exists(inbox + "/1.eml"), c.code == 0);
        if (c.code == 0) {
            // Replaces the last three characters of the path, turning ".../1.eml" into
            // ".../1.json", the envelope the server writes next to the message.
            const json envelope = json::parse(ReadAll(server.Message(1).replace(server.Message(1).size() - 3, 3, "json")));
            EXPECT_EQ(envelope["login"], test::TestUser);
            EXPECT_EQ(envelope["tls"], true);
        }
    }
}
