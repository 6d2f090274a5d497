// SPDX-License-Identifier: GPL-3.0-or-later
// The client against a real TLS SMTP server on loopback: encryption both
// ways, certificate checks, the logins, and what each refusal says.
#include "mail/NMsmtp.h"
#include "mail/SecretCommand.h"
#include "mail/SmtpText.h"

#include "mail/ScriptedPeer.h"
#include "mail/TlsSmtpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <iostream>

using namespace morvaine;
using namespace morvaine::test;

namespace {

// Removes trailing CR and LF, so an exception text such as "535 ...\r\n" compares against the bare
// text in the cases.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// mode, cert and excluded configure the server; the remaining fields configure the client and give
// the expected outcome.
struct TlsCase {
    const char* name;
    const char* mode; // of the server
    const char* cert; // the server's
    const char* excluded; // mechanisms the server does not offer
    SmtpSecurity security;
    SmtpAuth auth;
    const char* host;
    bool trustTestCa;
    const char* secret;   // password, token or "$ command" for a token command
    const char* expected; // the error; empty: the message arrives
};

std::ostream& operator<<(std::ostream& out, const TlsCase& c) { return out << c.name; }

class SmtpTls : public ::testing::TestWithParam<TlsCase> {
protected:
    void SetUp() override
    {
        EnsureCoreApp();
        // An ASSERT in SetUp stops the test before the body runs when the certificates are
        // missing. The inbox is where the server stores each message and its envelope.
        ASSERT_FALSE(TestCertificates().empty()) << "openssl could not make the test certificates";
        std::filesystem::create_directory(dir / "inbox");
    }
    ScratchFolder dir;
};

const std::string Untrusted = "The certificate of localhost is not trusted: ";

const TlsCase Cases[] = {
    {"StartTlsPlain", "starttls", "good", "", SmtpSecurity::StartTls, SmtpAuth::Auto, "localhost", true, "", ""},
    {"StartTlsLoginWhenPlainIsNotOffered", "starttls", "good", "PLAIN", SmtpSecurity::StartTls, SmtpAuth::Auto,
     "localhost", true, "", ""},
    {"ImplicitTlsPlainToAnAddress", "tls", "good", "", SmtpSecurity::Tls, SmtpAuth::Plain, "127.0.0.1", true, "", ""},
    {"ImplicitTlsLogin", "tls", "good", "", SmtpSecurity::Tls, SmtpAuth::Login, "localhost", true, "", ""},
    {"XOAuth2TokenFromACommand", "starttls", "good", "", SmtpSecurity::StartTls, SmtpAuth::XOAuth2, "localhost", true,
     "$ printf 'ya29.test-token\\nsecond line\\n'", ""},
    {"WrongPasswordGivesTheServersRefusal", "starttls", "good", "", SmtpSecurity::StartTls, SmtpAuth::Auto, "localhost",
     true, "wrong", "535 5.7.8 Authentication credentials invalid"},
    {"WrongLoginPasswordGivesTheServersRefusal", "tls", "good", "", SmtpSecurity::Tls, SmtpAuth::Login, "localhost",
     true, "wrong", "535 5.7.8 Authentication credentials invalid"},
    {"RefusedTokenGivesTheFinalRefusal", "starttls", "good", "", SmtpSecurity::StartTls, SmtpAuth::XOAuth2,
     "localhost", true, "stale", "535 5.7.8 Token not accepted"},
    {"SelfSignedCertificateIsRefused", "starttls", "self", "", SmtpSecurity::StartTls, SmtpAuth::Auto, "localhost",
     true, "", "The certificate of localhost is not trusted: self-signed certificate"},
    {"UnknownAuthorityIsRefused", "tls", "good", "", SmtpSecurity::Tls, SmtpAuth::Auto, "localhost", false, "",
     "The certificate of localhost is not trusted: unable to get local issuer certificate"},
    {"WrongHostNameIsRefused", "tls", "wrong", "", SmtpSecurity::Tls, SmtpAuth::Auto, "localhost", true, "",
     "The certificate of localhost is not trusted: hostname mismatch"},
    {"WrongAddressIsRefused", "starttls", "wrong", "", SmtpSecurity::StartTls, SmtpAuth::Auto, "127.0.0.1", true, "",
     "The certificate of 127.0.0.1 is not trusted: IP address mismatch"},
    {"MissingStartTlsIsRefusedNotSkipped", "plain", "good", "", SmtpSecurity::StartTls, SmtpAuth::Auto, "localhost",
     true, "", "The server does not offer STARTTLS"},
    {"MechanismTheServerLacksIsNamed", "tls", "good", "XOAUTH2", SmtpSecurity::Tls, SmtpAuth::XOAuth2, "localhost",
     true, TestToken.c_str(), "The server does not offer AUTH XOAUTH2"},
};

TEST_P(SmtpTls, Send)
{
    const TlsCase& t = GetParam();
    TlsSmtpServer server(dir / "inbox", t.mode, t.cert, t.excluded);
    ASSERT_TRUE(server.Up()) << "the SMTP server (python3-aiosmtpd) did not start";
    // Many records and several socket blocks, with bytes of every value.
    std::string picture;
    for (int i = 0; i < 70000; ++i)
        picture += char((i * 7919) >> 3);
    WriteBytes(dir / "card.jpg", picture);

    // Outlives the client, which reports as it goes.
    std::vector<std::string> status;
    TNMSMTP c;
    c.Host = t.host;
    c.Port = server.Port();
    c.ReadLnTimeOut = 10000;
    c.TimeOut = 10000;
    c.UserID = "ann";
    c.Security = t.security;
    c.Auth = t.auth;
    c.AuthUser = TestUser;
    // A secret starting with "$ " is run through RunSecretCommand without that prefix, and its
    // result becomes the password. Any other secret is used as it stands.
    const std::string secret = *t.secret ? t.secret : TestPassword;
    c.Password = secret.rfind("$ ", 0) == 0 ? RunSecretCommand(secret.substr(2), "The token command") : secret;
    if (t.trustTestCa)
        c.CAFile = TestCertificates() + "/ca.pem";
    c.OnStatus = [&](const std::string& s) { status.push_back(s); };
    c.ReportLevel = 16;

    const auto start = std::chrono::steady_clock::now();
    // A case with an expected text must fail at Connect with exactly that text, and the server
    // must have stored nothing.
    if (*t.expected) {
        try {
            c.Connect();
            ADD_FAILURE() << "connected";
        } catch (const std::exception& e) {
            EXPECT_EQ(Trimmed(e.what()), t.expected);
        }
        EXPECT_FALSE(c.Connected());
        EXPECT_FALSE(std::filesystem::exists(dir / "inbox/1.eml"));
    } else {
        ASSERT_NO_THROW(c.Connect());
        EXPECT_TRUE(c.Encrypted());
        c.PostMessage.FromAddress = TestUser;
        c.PostMessage.ToAddress = {"bob@example.org"};
        c.PostMessage.Subject = "Card";
        c.PostMessage.Body = {"Hello", ".", ".leading"};
        c.PostMessage.Attachments = {dir / "card.jpg"};
        // -1 shows that the packet callback never ran.
        int32_t lastSent = -1;
        c.OnPacketSent = [&] { lastSent = c.BytesSent; };
        ASSERT_NO_THROW(c.SendMail());
        // Progress counts the message's bytes, not what TLS made of them.
        EXPECT_EQ(c.BytesTotal, int32_t(smtp::DotStuffed(c.DataBlock()).size()));
        // The last packet callback has to see every byte of the total counted as sent.
        EXPECT_EQ(lastSent, c.BytesTotal);
        if (std::string(t.name) == "StartTlsPlain")
            std::cout << "STARTTLS send, connect to the reply after the data: "
                      << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
                      << " ms\n";
        // The stored file is compared with the data before dot stuffing, so the server must have
        // removed the added dots.
        const std::string sent = c.HeaderBlock() + c.DataBlock();
        EXPECT_NO_THROW(c.Disconnect());
        const std::string message = server.Message(1);
        ASSERT_TRUE(std::filesystem::exists(message));
        EXPECT_EQ(ReadBytes(message), sent);
        // The server writes an envelope file next to each message, giving the login, whether TLS
        // was used, the name the client sent and the recipients.
        const nlohmann::json envelope = nlohmann::json::parse(ReadBytes(dir / "inbox/1.json"));
        EXPECT_EQ(envelope["login"], TestUser);
        EXPECT_EQ(envelope["tls"], true);
        // The name goes out for the server to pick its certificate; an
        // address never does.
        if (std::string(t.host) == "localhost")
            EXPECT_EQ(envelope["server_name"], "localhost");
        else
            EXPECT_TRUE(envelope["server_name"].is_null());
        EXPECT_EQ(envelope["rcpt_tos"], nlohmann::json::array({"bob@example.org"}));
    }
    // Neither the password nor the token is ever reported.
    for (const std::string& s : status) {
        // Neither the password nor the encoded AUTH PLAIN response built from it may appear in any
        // status line, for failing cases as well as good ones.
        EXPECT_EQ(s.find(c.Password), std::string::npos) << s;
        EXPECT_EQ(s.find(smtp::PlainResponse(TestUser, c.Password)), std::string::npos) << s;
    }
}

// Each instance is named after its case, so failures name the scenario.
INSTANTIATE_TEST_SUITE_P(RealServer, SmtpTls, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that takes the connection but never answers the handshake ends
// the connect within the reply time-out, for both ways into TLS.
TEST(SmtpTlsStall, HandshakeEndsWithinTheTimeOut)
{
    EnsureCoreApp();
    using P = ScriptedPeer;
    struct Row {
        SmtpSecurity security;
        std::vector<P::Step> script;
        std::string sent;
    };
    // With implicit TLS the peer is silent from the start, so the client sends nothing but its
    // hello. With STARTTLS the peer offers it and agrees, then goes silent during the handshake.
    const Row rows[] = {
        {SmtpSecurity::Tls, {P::Silence(3000)}, ""},
        {SmtpSecurity::StartTls,
         {P::Send("220 ready\r\n"), P::ReadLine(), P::Send("250-here\r\n250 STARTTLS\r\n"), P::ReadLine(),
          P::Send("220 go ahead\r\n"), P::Silence(3000)},
         "EHLO [127.0.0.1]\r\nSTARTTLS\r\n"},
    };
    for (const Row& row : rows) {
        P peer(row.script);
        TNMSMTP c;
        c.Host = "127.0.0.1";
        c.Port = peer.Port();
        c.Security = row.security;
        c.ReadLnTimeOut = 300;
        const auto start = std::chrono::steady_clock::now();
        try {
            c.Connect();
            ADD_FAILURE() << "connected";
        } catch (const ESockError& e) {
            // Only ESockError is caught here; any other exception leaves the test as a failure.
            EXPECT_EQ(std::string(e.what()), "The TLS handshake with 127.0.0.1 timed out");
        }
        std::cout << smtp::SecurityName(row.security) << " handshake stall ended after "
                  << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()
                  << " ms with a 300 ms time-out\n";
        EXPECT_FALSE(c.Connected());
        // The stalled handshake's hello is binary; what came before it is
        // the plain dialogue.
        const std::string got = peer.Finish();
        // Only the plain dialogue is compared, as a prefix of what the peer read.
        EXPECT_EQ(got.substr(0, row.sent.size()), row.sent);
    }
}

// Plain text that follows the reply to STARTTLS was never protected by the
// handshake: it must not pass for the server's answer to the EHLO after it.
TEST(SmtpTlsInjection, PlainTextAfterStartTlsIsDropped)
{
    EnsureCoreApp();
    ASSERT_FALSE(TestCertificates().empty()) << "openssl could not make the test certificates";
    const std::string certs = TestCertificates();
    TlsSmtpServer peer("starttls_injector.py", {certs + "/good.pem", certs + "/good.key"});
    ASSERT_TRUE(peer.Up());
    TNMSMTP c;
    c.Host = "localhost";
    c.Port = peer.Port();
    c.ReadLnTimeOut = 10000;
    c.Security = SmtpSecurity::StartTls;
    c.CAFile = certs + "/ca.pem";
    ASSERT_NO_THROW(c.Connect());
    EXPECT_TRUE(c.Encrypted());
    // ReplyText must be the EHLO reply received over TLS, not plain text that arrived before the
    // handshake.
    EXPECT_EQ(c.ReplyText, "250 secure\r\n");
}

} // namespace
