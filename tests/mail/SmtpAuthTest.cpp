// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/ProviderPresets.h"
#include "mail/SecretStore.h"
#include "mail/SendMailRules.h"
#include "mail/SmtpAuth.h"

#include "mail/ScriptedPeer.h"
#include "platform/Error.h"

#include <gtest/gtest.h>

using namespace morvaine;
using namespace morvaine::smtp;

// Exercises the text-level SMTP helpers without any network: reading EHLO replies into Extensions,
// choosing an authentication mechanism, Base64 and the SASL initial responses, and round-tripping
// security and auth names. Further tests cover provider presets looked up from an address's
// domain, LoginSecret's optional token command, and MemorySecretStore. Most tests walk a table of
// cases and label each failure with its input.
TEST(SmtpAuthText, EhloRepliesAreReadAsServersWriteThem)
{
    // Lines arrive exactly as received, each ending in CRLF; the expected mechanisms are
    // uppercase, each listed once, in the order first offered.
    struct Case {
        std::vector<std::string> lines;
        bool startTls;
        std::vector<std::string> auth;
    } cases[] = {
        {{"250-mx.example.org\r\n", "250-STARTTLS\r\n", "250 AUTH PLAIN LOGIN XOAUTH2\r\n"},
         true,
         {"PLAIN", "LOGIN", "XOAUTH2"}},
        // Keywords in any case; the old "AUTH=" form; a mechanism named twice.
        {{"250-mx\r\n", "250-starttls\r\n", "250-auth=login\r\n", "250 Auth login cram-md5\r\n"},
         true,
         {"LOGIN", "CRAM-MD5"}},
        // The greeting line is no extension, even when it reads like one.
        {{"250-STARTTLS greets you\r\n", "250 SIZE 1000\r\n"}, false, {}},
        {{"250 mx.example.org\r\n"}, false, {}},
    };
    // Each case is parsed as one whole reply, and its first line labels any failure.
    for (const Case& c : cases) {
        const Extensions e = ParseEhlo(c.lines);
        EXPECT_EQ(e.startTls, c.startTls) << c.lines[0];
        EXPECT_EQ(e.auth, c.auth) << c.lines[0];
    }
}

TEST(SmtpAuthText, MechanismChoicePrefersPlainAndNamesWhatIsMissing)
{
    // Only the auth list is filled; every other Extensions field keeps its default.
    const auto offering = [](std::vector<std::string> mechanisms) {
        Extensions e;
        e.auth = std::move(mechanisms);
        return e;
    };
    // Auto picks PLAIN whenever it is offered, even when LOGIN comes first, and falls back to
    // LOGIN. An explicit Login is honoured even when PLAIN is available.
    EXPECT_EQ(ChooseMechanism(SmtpAuth::Auto, offering({"LOGIN", "PLAIN"})), SmtpAuth::Plain);
    EXPECT_EQ(ChooseMechanism(SmtpAuth::Auto, offering({"LOGIN", "XOAUTH2"})), SmtpAuth::Login);
    EXPECT_EQ(ChooseMechanism(SmtpAuth::Login, offering({"LOGIN", "PLAIN"})), SmtpAuth::Login);
    // The message depends on the case: nothing offered, Auto finding neither PLAIN nor LOGIN, or a
    // named mechanism that is absent.
    const struct {
        SmtpAuth wanted;
        std::vector<std::string> offered;
        const char* error;
    } refusals[] = {
        {SmtpAuth::Auto, {}, "The server does not offer authentication"},
        {SmtpAuth::Auto, {"XOAUTH2", "CRAM-MD5"}, "The server does not offer AUTH PLAIN or LOGIN"},
        {SmtpAuth::XOAuth2, {"PLAIN"}, "The server does not offer AUTH XOAUTH2"},
        {SmtpAuth::Login, {"PLAIN"}, "The server does not offer AUTH LOGIN"},
    };
    // ADD_FAILURE runs only if ChooseMechanism returns; a thrown Error must carry exactly the
    // expected text.
    for (const auto& r : refusals) {
        try {
            ChooseMechanism(r.wanted, offering(r.offered));
            ADD_FAILURE() << r.error;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
}

TEST(SmtpAuthText, InitialResponses)
{
    // RFC 4648's test vectors cover every padding.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}};
    // One input byte takes two padding characters, two bytes take one, and three take none.
    for (const auto& [in, out] : vectors)
        EXPECT_EQ(Base64(in), out) << in;
    // The explicit length keeps the trailing NUL, which a C string would cut off; the bytes above
    // 0x7f check that chars are treated as unsigned.
    EXPECT_EQ(Base64(std::string("\xff\xfe\x00", 3)), "//4A");
    // Both responses are compared with fixed Base64 strings, so any change to field order or
    // separators shows up.
    EXPECT_EQ(PlainResponse("tim", "tanstaaftanstaaf"), "AHRpbQB0YW5zdGFhZnRhbnN0YWFm");
    EXPECT_EQ(XOAuth2Response("someuser@example.com", "ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"),
              "dXNlcj1zb21ldXNlckBleGFtcGxlLmNvbQFhdXRoPUJlYXJlciB5YTI5LnZGOWRmdDRxbVRjMk52YjNSbGNrQmhkSFJoZG1semRHRXVZMjl0Q2cBAQ==");
}

TEST(SmtpAuthText, NamesRoundTripAndUnknownNamesAreRefused)
{
    // Every enumerator's name must parse back to the same value.
    for (SmtpSecurity s : {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls})
        EXPECT_EQ(ParseSecurity(SecurityName(s)), s);
    for (SmtpAuth a : {SmtpAuth::None, SmtpAuth::Auto, SmtpAuth::Plain, SmtpAuth::Login, SmtpAuth::XOAuth2})
        EXPECT_EQ(ParseAuth(AuthName(a)), a);
    // Only the exact names are accepted; "STARTTLS" in capitals is refused even though the
    // StartTls name round-trips.
    EXPECT_FALSE(ParseSecurity("ssl"));
    EXPECT_FALSE(ParseSecurity("STARTTLS"));
    EXPECT_FALSE(ParseAuth("cram-md5"));
}

TEST(ProviderPresets, KnownDomainsInAnyCaseAndNothingElse)
{
    const struct {
        const char* address;
        const char* server; // nullptr: no preset
        int port;
        SmtpSecurity security;
    } cases[] = {
        {"ann@gmail.com", "smtp.gmail.com", 465, SmtpSecurity::Tls},
        {"Ann <ANN@Hotmail.COM>", "smtp-mail.outlook.com", 587, SmtpSecurity::StartTls},
        {"bob@web.de", "smtp.web.de", 587, SmtpSecurity::StartTls},
        {"c@pm.me", "127.0.0.1", 1025, SmtpSecurity::StartTls},
        // The domain after the last "@" counts, and only a whole domain.
        {"gmail.com@example.org", nullptr, 0, SmtpSecurity::None},
        {"ann@mygmail.com", nullptr, 0, SmtpSecurity::None},
        {"ann@gmail.com.evil.example", nullptr, 0, SmtpSecurity::None},
        {"gmail.com", nullptr, 0, SmtpSecurity::None},
    };
    // ASSERT stops the test on a mismatch, so preset is never dereferenced when it is empty.
    for (const auto& c : cases) {
        const auto preset = PresetForAddress(c.address);
        ASSERT_EQ(preset.has_value(), c.server != nullptr) << c.address;
        if (!preset)
            continue;
        // Presets hold C strings, so STREQ compares their text rather than their pointers.
        EXPECT_STREQ(preset->server, c.server) << c.address;
        EXPECT_EQ(preset->port, c.port) << c.address;
        EXPECT_EQ(preset->security, c.security) << c.address;
    }
}

TEST(LoginSecret, TokenCommandOnlyForOAuthAndItsFailureIsShown)
{
    // Creates the QCoreApplication once, before any command runs.
    test::EnsureCoreApp();
    // The command is used only for XOAuth2; any other mechanism returns the typed secret
    // untouched.
    EXPECT_EQ(sendmail::LoginSecret(SmtpAuth::Auto, "typed", "echo from-command"), "typed");
    EXPECT_EQ(sendmail::LoginSecret(SmtpAuth::XOAuth2, "typed", ""), "typed");
    // printf writes "tok", CRLF and then "more"; only the text before the first line end is kept,
    // without the CR.
    EXPECT_EQ(sendmail::LoginSecret(SmtpAuth::XOAuth2, "typed", "printf 'tok\\r\\nmore\\n'"), "tok");
    const std::pair<const char*, const char*> failures[] = {
        {"echo 'no such entry' >&2; exit 3", "The token command failed (exit status 3): no such entry"},
        {"true", "The token command printed nothing"},
    };
    // A failing command's message includes its exit status and what it wrote to stderr, and empty
    // output is an error in its own right.
    for (const auto& [command, text] : failures) {
        try {
            sendmail::LoginSecret(SmtpAuth::XOAuth2, "typed", command);
            ADD_FAILURE() << command;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

TEST(SecretStores, MemoryStoreKeepsPerServerAndAccount)
{
    MemorySecretStore store;
    // A memory store keeps nothing past the process, which Persistent reports.
    EXPECT_FALSE(store.Persistent());
    store.Write(SecretKey("smtp.example.org", "ann"), "one");
    store.Write(SecretKey("smtp.example.org", "bob"), "two");
    EXPECT_EQ(store.Read(SecretKey("smtp.example.org", "ann")), "one");
    // A key is the pair of server and account, so the same account on another server finds
    // nothing.
    EXPECT_EQ(store.Read(SecretKey("mail.example.org", "ann")), std::nullopt);
    // Removing one key leaves the other account on the same server alone.
    store.Remove(SecretKey("smtp.example.org", "ann"));
    EXPECT_EQ(store.Read(SecretKey("smtp.example.org", "ann")), std::nullopt);
    EXPECT_EQ(store.Read(SecretKey("smtp.example.org", "bob")), "two");
}
