// SPDX-License-Identifier: GPL-3.0-or-later
// The client against servers that do not play by the rules: silent, endless,
// garbled, closing, or handed addresses that would smuggle in parameters.
#include "mail/NMsmtp.h"
#include "mail/SmtpText.h"

#include "mail/SmtpClientFixture.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::Ok;
using morvaine::test::Script;
using morvaine::test::SmtpClient;
using P = morvaine::test::ScriptedPeer;

TEST_F(SmtpClient, ConversationThatCannotGoOnIsLeftWithoutQuit)
{
    // The peer's script, and the error the client must throw. sent is everything the peer must
    // have read by Finish. cancel makes a timer call Abort while Connect is still waiting.
    struct Case {
        const char* name;
        std::vector<P::Step> script;
        std::string error;
        std::string sent;
        bool cancel = false;
    } cases[] = {
        {"silent greeting", {P::Silence(1500)}, "Socket readln timed out", ""},
        {"greeting without a code", {P::Send("abc\r\n"), P::Silence(1500)},
         "The server's reply could not be read: \"abc\"", ""},
        {"endless greeting line", {P::Send(std::string(70000, 'x')), P::Silence(1500)},
         "The server's reply is too long", ""},
        {"HELO answered without a code", {P::Send("220 hi\r\n"), P::ReadLine(), P::Send("-250\r\n"), P::Silence(1500)},
         "The server's reply could not be read: \"-250\"", "HELO me\r\n"},
        {"cancelled while waiting for HELO's reply", {P::Send("220 hi\r\n"), P::ReadLine(), P::Silence(1500)},
         "Socket readln aborted", "HELO me\r\n", true},
    };
    // The journal is cleared for each case, so the single "disconnect" it expects counts only the
    // events of this case.
    for (const Case& k : cases) {
        journal.events.clear();
        P peer(k.script);
        auto c = Client(peer);
        // A 300 ms limit against 1500 ms of silence means the client's own time-out ends the
        // silent cases, not the peer closing.
        c->ReadLnTimeOut = 300;
        if (k.cancel)
            QTimer::singleShot(100, [&] { c->Abort(); });
        EXPECT_EQ(ErrorOf([&] { c->Connect(); }), k.error) << k.name;
        EXPECT_FALSE(c->Connected()) << k.name;
        EXPECT_FALSE(c->Busy()) << k.name;
        // Finish returns the bytes the peer read. An empty expectation means the client never got
        // as far as HELO, and each case also rules out a QUIT after the failure.
        EXPECT_EQ(peer.Finish(), k.sent) << k.name;
        EXPECT_EQ(journal.events, std::vector<std::string>{"disconnect"}) << k.name;
    }
}

TEST_F(SmtpClient, ReplyWithoutACodeIsAnErrorAtEveryStage)
{
    // The stages of one send and the good answer to each.
    const std::vector<std::string> commands = {"", "HELO me", "RSET", "MAIL FROM:<ann@example.org>",
                                               "RCPT TO:<bob@example.org>", "DATA", "."};
    // answers[i] is the good reply to commands[i]. Index 0 is the greeting, which answers no
    // command.
    const std::vector<std::string> answers = {"220 hi", "250 hello", "250 reset", "250 sender", "250 recipient",
                                              "354 go on", "250 queued"};
    // Each entry is malformed in its own way: no code, an empty line, a short code, a sign, a
    // leading zero, a NUL, a control character after the code, and a code beginning with 0. The
    // NUL entry is built with an explicit length of 3, because a plain literal would stop at the
    // NUL.
    const std::string garbage[] = {"abc\r\n", "\r\n", "2\r\n", "-250\r\n", "0250\r\n", std::string("\0\r\n", 3),
                                   "250\x01\r\n", "025 ok\r\n"};
    for (const std::string& bad : garbage) {
        for (size_t stage = 0; stage < commands.size(); ++stage) {
            std::vector<P::Step> script;
            // For each step up to stage, the peer first reads the command, then sends its answer,
            // or the bad line at stage itself. Step 0 reads nothing, and the last step reads the
            // whole data. For example, stage 2 gives: greeting; read HELO, send "250 hello"; read
            // RSET, send the bad line.
            for (size_t i = 0; i <= stage; ++i) {
                if (i == commands.size() - 1)
                    script.push_back(P::ReadData());
                else if (i > 0)
                    script.push_back(P::ReadLine());
                script.push_back(P::Send(i == stage ? bad : answers[i] + "\r\n"));
            }
            // The peer keeps the socket open after the bad line, so the error must come from
            // parsing and not from a close. 1000 ms is well under the 5000 ms limit.
            script.push_back(P::Silence(1000));
            P peer(script);
            journal.events.clear();
            auto c = Client(peer);
            c->ReadLnTimeOut = 5000;
            std::string header, data;
            const std::string error = ErrorOf([&] {
                c->Connect();
                c->PostMessage.FromAddress = "ann@example.org";
                c->PostMessage.ToAddress = {"bob@example.org"};
                c->PostMessage.Body = {"hello"};
                c->SendMail();
            });
            // The header and data exist only once SendMail has built them. They are needed to
            // rebuild the bytes expected when the last reply is the bad one.
            header = c->HeaderBlock();
            data = c->DataBlock();
            const std::string where = "stage " + std::to_string(stage) + ", " + smtp::UnreadableReply(bad);
            EXPECT_EQ(error, smtp::UnreadableReply(bad)) << where;
            EXPECT_FALSE(c->Connected()) << where;
            c.reset();
            std::string sent;
            for (size_t i = 1; i <= stage && i < commands.size() - 1; ++i)
                sent += commands[i] + "\r\n";
            if (stage == commands.size() - 1)
                sent += header + smtp::DotStuffed(data) + ".\r\n";
            EXPECT_EQ(peer.Finish(), sent) << where;
            // No success event may be logged, even when only the reply to the final dot was
            // unreadable.
            EXPECT_EQ(std::count(journal.events.begin(), journal.events.end(), "success"), 0) << where;
        }
    }
}

TEST_F(SmtpClient, EndlessMultiLineReplyIsBoundedInSizeAndTime)
{
    // This builds about 200 KB of 66-byte continuation lines (4 + 60 + 2 bytes each), none of
    // which ends the reply.
    std::string flood;
    while (flood.size() < 200000)
        flood += "250-" + std::string(60, 'x') + "\r\n";
    // A line every 100 ms for 1.5 s: each would restart a time-out counted
    // from the last line.
    std::vector<P::Step> trickle = {P::Send("220 hi\r\n"), P::ReadLine()};
    for (int i = 0; i < 15; ++i) {
        trickle.push_back(P::Send("250-more\r\n"));
        trickle.push_back(P::Silence(100));
    }
    // The ending line arrives only after about 1.5 s, far past the 400 ms limit, so the client
    // must never read it.
    trickle.push_back(P::Send("250 done\r\n"));
    struct Case {
        const char* name;
        std::vector<P::Step> script;
        int timeOut;
        std::string error;
    } cases[] = {
        {"flood", {P::Send("220 hi\r\n"), P::ReadLine(), P::Send(flood), P::Silence(3000)}, 2000,
         "The server's reply is too long"},
        {"trickle", trickle, 400, "Socket readln timed out"},
    };
    for (const Case& k : cases) {
        P peer(k.script);
        auto c = Client(peer);
        c->ReadLnTimeOut = k.timeOut;
        EXPECT_EQ(ErrorOf([&] { c->Connect(); }), k.error) << k.name;
        EXPECT_FALSE(c->Connected()) << k.name;
        c.reset();
        // Only HELO reached the peer: the failed reply stops the client before any further
        // command.
        EXPECT_EQ(peer.Finish(), "HELO me\r\n") << k.name;
    }
}

TEST_F(SmtpClient, LongHeaderArrivesWhole)
{
    // Greeting, then Ok to HELO, RSET, MAIL and three RCPTs, then 354 to DATA, then the whole data
    // is read and accepted. The expected bytes below show that the sender and the blind-copy
    // recipient come from Fill.
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok), P::Answer(Ok), P::Answer(Ok), P::Answer(Ok),
                   P::Answer(Ok), P::Answer(Ok), P::Answer("354 go on\r\n"), {P::ReadData(), P::Send(Ok)}}));
    std::string header, data;
    {
        auto c = Client(peer);
        c->ReadLnTimeOut = 10000;
        c->Connect();
        Fill(*c);
        c->PostMessage.ToAddress = {std::string(9000, 'B') + " <bob@example.org>",
                                    std::string(9000, 'C') + " <carl@example.org>"};
        // With no carbon copies, the recipients are exactly the two To addresses plus the blind
        // copy listed in the expected bytes.
        c->PostMessage.ToCarbonCopy = {};
        c->PostMessage.Subject = std::string(20000, 'S');
        c->SendMail();
        header = c->HeaderBlock();
        data = c->DataBlock();
        // The client lives in this block, so it is gone before the peer's bytes are collected.
        EXPECT_EQ(journal.events.back(), "success");
    }
    // The header must exceed 38000 bytes, because 9000 + 9000 + 20000 characters of names and
    // subject already come to 38000, before any field names or line breaks.
    EXPECT_GT(header.size(), 38000u);
    const std::string got = peer.Finish();
    const std::string before = "HELO me\r\nRSET\r\nMAIL FROM:<ann@example.org>\r\nRCPT TO:<bob@example.org>\r\n"
                               "RCPT TO:<carl@example.org>\r\nRCPT TO:<bcc@example.org>\r\nDATA\r\n";
    // A plain comparison is used so that a mismatch prints only the sizes, not two strings of
    // about 40 KB.
    EXPECT_TRUE(got == before + header + smtp::DotStuffed(data) + ".\r\n")
        << "received " << got.size() << " bytes, header " << header.size();
}

TEST_F(SmtpClient, ConnectsAgainAfterTheConnectionEnded)
{
    // A peer is made only to learn a free port and is dropped at once. With no listener left on
    // that port, the first case's connect is refused.
    int refused;
    {
        P probe({});
        refused = probe.Port();
    }
    // This peer greets, answers HELO and closes, so the first Connect succeeds and the closing is
    // noticed only later.
    P closing(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok), {P::Close()}}));
    struct Case {
        const char* name;
        int firstPort;
        // The text ErrorOf gives when the call does not throw is "(no error)", which the reconnect
        // below expects as well.
        std::string firstError;
    } cases[] = {
        {"closed by the server", closing.Port(), "(no error)"},
        {"refused", refused, "Connection Failed"},
    };
    for (const Case& k : cases) {
        TNMSMTP c;
        c.Host = "127.0.0.1";
        c.UserID = "me";
        c.Port = k.firstPort;
        EXPECT_EQ(ErrorOf([&] { c.Connect(); }), k.firstError) << k.name;
        // Connected can stay true until the close has been handled by the event loop, so events
        // are pumped for up to 5 s until it turns false.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (c.Connected() && std::chrono::steady_clock::now() < end) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(c.Connected()) << k.name;
        P next(Script({{P::Send("220 again\r\n")}, P::Answer(Ok)}));
        c.Port = next.Port();
        EXPECT_EQ(ErrorOf([&] { c.Connect(); }), "(no error)") << k.name;
        EXPECT_TRUE(c.Connected()) << k.name;
        // Abort ends the connection with nothing more sent, so the new peer has read only HELO.
        c.Abort();
        EXPECT_EQ(next.Finish(), "HELO me\r\n") << k.name;
    }
    // The closing peer is finished only after the loop, because its port is taken when the cases
    // are built.
    closing.Finish();
}

TEST_F(SmtpClient, EnvelopeAddressesWithBlanksOrBracketsAreRefused)
{
    struct Case {
        const char* from;
        const char* to;
        // refused is the address the error names. An "SMTP:" prefix and a "Name <...>" wrapper on
        // a recipient are removed before the check, while a leading blank, and the display name on
        // the sender, are kept. For example, "Bob <bob @x.org>" is refused as "bob @x.org".
        const char* refused;
    } cases[] = {
        {"me@x.org> SIZE=999999999", "bob@example.org", "me@x.org> SIZE=999999999"},
        {"ann@example.org", "bob@x.org> NOTIFY=NEVER", "bob@x.org> NOTIFY=NEVER"},
        {"ann@example.org", "SMTP:bob@x.org> ORCPT=x", "bob@x.org> ORCPT=x"},
        {"ann@example.org", "Bob <bob @x.org>", "bob @x.org"},
        {"ann@example.org", " bob@example.org", " bob@example.org"},
        {"Ann <ann@example.org>", "bob@example.org", "Ann <ann@example.org>"},
    };
    for (const Case& k : cases) {
        P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok)}));
        auto c = Client(peer);
        c->Connect();
        c->PostMessage.FromAddress = k.from;
        // carl comes first and is valid, yet the peer must read only HELO. So every address is
        // checked before RSET, MAIL or any RCPT is sent.
        c->PostMessage.ToAddress = {"carl@example.org", k.to};
        EXPECT_EQ(ErrorOf([&] { c->SendMail(); }),
                  std::string("The address \"") + k.refused +
                      "\" cannot be sent: it holds a blank, an angle bracket or a control character.")
            << k.to;
        // A refused address does not close the connection.
        EXPECT_TRUE(c->Connected());
        c.reset();
        EXPECT_EQ(peer.Finish(), "HELO me\r\n") << k.to;
    }
}

// The server goes away, or floods, at each point of one send: the send ends
// with the reason, well within the time-out, and the client is left closed.
TEST_F(SmtpClient, ServerThatGoesAwayEndsTheSendAtEveryStage)
{
    const std::vector<std::string> answers = {"220 hi", "250 hello", "250 reset", "250 sender", "250 recipient",
                                              "354 go on", "250 queued"};
    struct Case {
        std::string name;
        size_t stage;               // what the server does in place of answers[stage]
        std::vector<P::Step> fault;
        std::string error;
    };
    // The 1 MB line is far beyond the reply size limit: with its line end at MAIL, and at HELO
    // without one, so the limit has to act before any CRLF is seen.
    const std::string megabyte(1 << 20, 'x');
    std::vector<Case> cases = {
        {"closed at once", 0, {P::Close()}, "Connection closed by server"},
        {"closed after the greeting", 0, {P::Send("220 hi\r\n"), P::Close()}, "Connection closed by server"},
        {"closed after HELO", 1, {P::Close()}, "Connection closed by server"},
        {"closed after RSET", 2, {P::Close()}, "Connection closed by server"},
        {"closed after MAIL", 3, {P::Close()}, "Connection closed by server"},
        {"closed after RCPT", 4, {P::Close()}, "Connection closed by server"},
        {"closed after DATA", 5, {P::Close()}, "Connection closed by server"},
        {"closed before the final reply", 6, {P::Close()}, "Connection closed by server"},
        {"closed half-way through a reply", 3, {P::Send("25"), P::Close()}, "Connection closed by server"},
        {"a line of 1 MB", 3, {P::Send(megabyte + "\r\n"), P::Silence(1500)}, "The server's reply is too long"},
        {"a line of 1 MB without its end", 1, {P::Send(megabyte), P::Silence(1500)}, "The server's reply is too long"},
        {"nothing at all after RCPT", 4, {P::Silence(1500)}, "Socket readln timed out"},
    };
    for (const Case& k : cases) {
        std::vector<P::Step> script;
        // The dialogue is built up to the fault. Each step reads its command (none at step 0, the
        // whole data at the last step); steps before stage also get their good answer, and the
        // fault takes the place of the answer at stage. For example, "closed after RCPT" runs the
        // greeting, four read-and-answer pairs, one read, then the close.
        for (size_t i = 0; i <= k.stage; ++i) {
            if (i == answers.size() - 1)
                script.push_back(P::ReadData());
            else if (i > 0)
                script.push_back(P::ReadLine());
            if (i < k.stage)
                script.push_back(P::Send(answers[i] + "\r\n"));
        }
        script.insert(script.end(), k.fault.begin(), k.fault.end());
        P peer(script);
        journal.events.clear();
        auto c = Client(peer);
        c->ReadLnTimeOut = 500;
        const auto start = std::chrono::steady_clock::now();
        const std::string error = ErrorOf([&] {
            c->Connect();
            c->PostMessage.FromAddress = "ann@example.org";
            c->PostMessage.ToAddress = {"bob@example.org"};
            c->PostMessage.Body = {"hello"};
            c->SendMail();
        });
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(error, k.error) << k.name;
        // The silent cases last 1500 ms, so staying under 1400 ms shows that the 500 ms limit
        // ended them, not the peer.
        EXPECT_LT(took, std::chrono::milliseconds(1400)) << k.name;
        EXPECT_FALSE(c->Connected()) << k.name;
        EXPECT_FALSE(c->Busy()) << k.name;
        c.reset();
        peer.Finish();
        EXPECT_EQ(std::count(journal.events.begin(), journal.events.end(), "success"), 0) << k.name;
    }
}

// The middle of the message: the server reads its first lines and hangs up.
TEST_F(SmtpClient, ServerClosingInTheMiddleOfTheDataEndsTheSend)
{
    // After 354 the peer reads one data line and closes.
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer("250 hello\r\n"), P::Answer("250 reset\r\n"),
                   P::Answer("250 sender\r\n"), P::Answer("250 recipient\r\n"), P::Answer("354 go on\r\n"),
                   {P::ReadLine(), P::Close()}}));
    auto c = Client(peer);
    c->ReadLnTimeOut = 500;
    c->Connect();
    c->PostMessage.FromAddress = "ann@example.org";
    c->PostMessage.ToAddress = {"bob@example.org"};
    // Large enough that the client is still writing when the server goes.
    c->PostMessage.Body = std::vector<std::string>(20000, std::string(70, 'y'));
    const auto start = std::chrono::steady_clock::now();
    const std::string error = ErrorOf([&] { c->SendMail(); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));
    // The wording is not fixed; the send only has to fail, in time, and leave the client closed.
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(c->Connected());
    EXPECT_FALSE(c->Busy());
    c.reset();
    peer.Finish();
    EXPECT_EQ(std::count(journal.events.begin(), journal.events.end(), "success"), 0);
}
