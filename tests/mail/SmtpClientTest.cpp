// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/NMsmtp.h"
#include "mail/Psock.h"

#include "mail/SmtpClientFixture.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <memory>

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::Ok;
using morvaine::test::ScratchFolder;
using morvaine::test::Script;
using morvaine::test::ScriptedPeer;
using morvaine::test::SmtpClient;
using morvaine::test::WriteBytes;
using P = ScriptedPeer;

// Runs TNMSMTP and its socket layer TPowersock against ScriptedPeer scripts on loopback, comparing
// the exact bytes the peer received and the order of Journal events. Connect reads the greeting
// and sends HELO. SendMail sends RSET, MAIL FROM, one RCPT TO per recipient, then DATA, the header
// and the body, ending with a lone full stop. Errors come out as Error, whose text ErrorOf
// returns. Many tests destroy the client before peer.Finish, so the socket closes and Finish stops
// waiting. The later tests drive TPowersock directly for line reading, block streaming, cancelling
// and limits.
TEST_F(SmtpClient, AcceptingServerGetsTheWholeDialogueAndNoQuit)
{
    WriteBytes(dir / "card.jpg", std::string(1000, 'x'));
    // After the greeting come eight OK answers, one each for HELO, RSET, MAIL FROM and the five
    // RCPT TO lines. DATA is answered with 354, and the data, once complete, with OK.
    P peer(Script({{P::Send("220 ready\r\n")}, P::Answer(Ok), P::Answer(Ok), P::Answer(Ok), P::Answer(Ok),
                   P::Answer(Ok), P::Answer(Ok), P::Answer(Ok), P::Answer(Ok), P::Answer("354 go on\r\n"),
                   {P::ReadData(), P::Send(Ok)}}));
    std::string expected, header, data;
    {
        auto c = Client(peer);
        int packets = 0;
        int32_t lastSent = 0;
        // Fires once per block while the stream goes out; the last BytesSent must equal
        // BytesTotal.
        c->OnPacketSent = [&] {
            ++packets;
            lastSent = c->BytesSent;
        };
        c->Connect();
        Fill(*c);
        c->PostMessage.Attachments = {dir / "card.jpg"};
        c->SendMail();
        // A successful send sends no QUIT and leaves the connection open.
        EXPECT_TRUE(c->Connected());
        EXPECT_GE(packets, 1);
        EXPECT_EQ(lastSent, c->BytesTotal);
        // Recipients and attachments go; the rest stays for the next send.
        EXPECT_TRUE(c->PostMessage.ToAddress.empty());
        EXPECT_TRUE(c->PostMessage.ToCarbonCopy.empty());
        EXPECT_TRUE(c->PostMessage.ToBlindCarbonCopy.empty());
        EXPECT_TRUE(c->PostMessage.Attachments.empty());
        EXPECT_EQ(c->PostMessage.Body.size(), 3u);
        // Bare addresses in To, Cc, Bcc order, without display names or the "SMTP:" prefix.
        EXPECT_EQ(c->AcceptedRecipients, (std::vector<std::string>{"bob@example.org", "carl@example.org",
                                                                   "cc1@example.org", "cc2@example.org",
                                                                   "bcc@example.org"}));
        // Captured while the client lives, then used to rebuild the expected bytes.
        header = c->HeaderBlock();
        data = c->DataBlock();
    }
    // The client is gone by now, so its socket is closed and Finish returns without the
    // five-second wait.
    const std::string got = peer.Finish();
    // Leading full stops of body lines travel doubled.
    std::string stuffed = data;
    const std::string plain = "\r\n.\r\n.leading";
    // The blocks hold the body as written; on the wire each line starting with a full stop gets a
    // second one.
    stuffed.replace(stuffed.find(plain), plain.size(), "\r\n..\r\n..leading");
    expected = "HELO me\r\nRSET\r\nMAIL FROM:<ann@example.org>\r\nRCPT TO:<bob@example.org>\r\n"
               "RCPT TO:<carl@example.org>\r\nRCPT TO:<cc1@example.org>\r\nRCPT TO:<cc2@example.org>\r\n"
               "RCPT TO:<bcc@example.org>\r\nDATA\r\n" +
               header + stuffed + ".\r\n";
    EXPECT_EQ(got, expected);
    // The encode events come from the attachment, and no "resolved" event appears because the host
    // is a dotted address.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"connect", "encode start", "encode end", "send start",
                                                        "success", "disconnect"}));
}

TEST_F(SmtpClient, RefusedGreetingEndsConnectAfterQuit)
{
    // The 421 greeting makes the client send QUIT and read the 221 before it gives up.
    P peer(Script({{P::Send("421 busy, try later\r\n")}, P::Answer("221 bye\r\n")}));
    auto c = Client(peer);
    // The greeting text, CRLF included, becomes the error; "connect" never fires, only
    // "disconnect".
    EXPECT_EQ(ErrorOf([&] { c->Connect(); }), "421 busy, try later\r\n");
    EXPECT_FALSE(c->Connected());
    EXPECT_FALSE(c->Busy());
    EXPECT_EQ(peer.Finish(), "QUIT\r\n");
    EXPECT_EQ(journal.events, std::vector<std::string>{"disconnect"});
}

TEST_F(SmtpClient, GreetingOfTwoLinesIsReadBeforeHelo)
{
    // The pause between the two greeting lines would expose a HELO sent after the first line only;
    // SpokeTooEarly records that.
    P peer(Script({{P::Send("220-first line\r\n"), P::Silence(150), P::Send("220 second line\r\n")},
                   P::Answer("250 hello\r\n")}));
    auto c = Client(peer);
    c->Connect();
    // ReplyText holds the latest reply, the answer to HELO.
    EXPECT_EQ(c->ReplyText, "250 hello\r\n");
    c.reset();
    EXPECT_EQ(peer.Finish(), "HELO me\r\n");
    EXPECT_FALSE(peer.SpokeTooEarly());
}

TEST_F(SmtpClient, RefusedHeloIsAnAuthenticationFailure)
{
    // A refused HELO is reported as an authentication failure rather than with the server's text,
    // and QUIT follows.
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer("502 no\r\n"), P::Answer("221 bye\r\n")}));
    auto c = Client(peer);
    EXPECT_EQ(ErrorOf([&] { c->Connect(); }), "Authentication failed");
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(peer.Finish(), "HELO me\r\nQUIT\r\n");
}

TEST_F(SmtpClient, HandledAuthenticationFailureRepeatsHeloOnce)
{
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer("502 no\r\n"), P::Answer("250 fine\r\n")}));
    auto c = Client(peer);
    int calls = 0;
    // The handler changes UserID and claims the failure as handled, so HELO goes out again with
    // the new name; after the 250 it is not called again.
    c->OnAuthenticationFailed = [&](bool& handled) {
        ++calls;
        c->UserID = "other";
        handled = true;
    };
    c->Connect();
    EXPECT_EQ(calls, 1);
    c.reset();
    EXPECT_EQ(peer.Finish(), "HELO me\r\nHELO other\r\n");
}

TEST_F(SmtpClient, EmptySenderIsIncompleteBeforeAnyCommand)
{
    WriteBytes(dir / "a.bin", "abc");
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok)}));
    auto c = Client(peer);
    c->Connect();
    Fill(*c);
    c->PostMessage.FromAddress.clear();
    c->PostMessage.Attachments = {dir / "a.bin"};
    int incomplete = 0;
    // OnHeaderIncomplete gets handled as false and type 1 for a missing sender; leaving it false
    // lets the error through.
    c->OnHeaderIncomplete = [&](bool& handled, int type) {
        EXPECT_FALSE(handled);
        EXPECT_EQ(type, 1);
        ++incomplete;
    };
    EXPECT_EQ(ErrorOf([&] { c->SendMail(); }), "Incomplete Header");
    EXPECT_EQ(incomplete, 1);
    EXPECT_FALSE(c->Busy());
    EXPECT_TRUE(c->Connected());
    c.reset();
    EXPECT_EQ(peer.Finish(), "HELO me\r\n");
    // The encode events show the attachment was encoded before the header check failed; no command
    // beyond HELO went out, and the connection stays open.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"connect", "encode start", "encode end", "disconnect"}));
}

TEST_F(SmtpClient, EmptyRecipientEntriesSendNoRcptAndDataIsRefused)
{
    // HELO, RSET and MAIL FROM are answered with OK, then DATA with 503 because no RCPT came.
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok), P::Answer(Ok), P::Answer(Ok),
                   P::Answer("503 need RCPT\r\n")}));
    auto c = Client(peer);
    c->Connect();
    Fill(*c);
    c->PostMessage.ToAddress = {""};
    c->PostMessage.ToCarbonCopy = {""};
    // An entry with no address inside the angle brackets yields no RCPT TO, just like the empty
    // ones.
    c->PostMessage.ToBlindCarbonCopy = {"Nobody <"};
    EXPECT_EQ(ErrorOf([&] { c->SendMail(); }), "503 need RCPT\r\n");
    EXPECT_TRUE(c->Connected());
    c.reset();
    EXPECT_EQ(peer.Finish(), "HELO me\r\nRSET\r\nMAIL FROM:<ann@example.org>\r\nDATA\r\n");
}

TEST_F(SmtpClient, RefusedCopyRecipientIsReportedAndTheSendGoesOn)
{
    // The 550 answers the fourth RCPT TO, cc2's, and the 554 answers the message data.
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok), P::Answer(Ok), P::Answer(Ok), P::Answer(Ok),
                   P::Answer(Ok), P::Answer(Ok), P::Answer("550 no such user\r\n"), P::Answer(Ok),
                   P::Answer("354 go\r\n"), {P::ReadData(), P::Send("554 rejected\r\n")}}));
    auto c = Client(peer);
    c->Connect();
    Fill(*c);
    // A refused recipient only raises OnRecipientNotFound; the send goes on, and the final refusal
    // becomes the error.
    EXPECT_EQ(ErrorOf([&] { c->SendMail(); }), "554 rejected\r\n");
    // A refused message keeps its recipients.
    EXPECT_EQ(c->PostMessage.ToAddress.size(), 2u);
    EXPECT_EQ(c->AcceptedRecipients, (std::vector<std::string>{"bob@example.org", "carl@example.org",
                                                               "cc1@example.org", "bcc@example.org"}));
    c.reset();
    const std::string got = peer.Finish();
    EXPECT_NE(got.find("RCPT TO:<cc2@example.org>\r\nRCPT TO:<bcc@example.org>\r\nDATA\r\n"), std::string::npos);
    // No encode events appear because this message has no attachments.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"connect", "send start", "not found SMTP:cc2@example.org",
                                                        "failure", "disconnect"}));
}

TEST_F(SmtpClient, AddressWithLineBreakIsRefusedBeforeAnythingIsSent)
{
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok)}));
    auto c = Client(peer);
    c->Connect();
    Fill(*c);
    // The CR LF would let the text after it arrive as a separate command line, so the address is
    // refused before RSET.
    c->PostMessage.ToCarbonCopy = {"x@y>\r\nRCPT TO:<evil@z"};
    const std::string error = ErrorOf([&] { c->SendMail(); });
    EXPECT_NE(error.find("line break"), std::string::npos) << error;
    c.reset();
    EXPECT_EQ(peer.Finish(), "HELO me\r\n");
}

TEST_F(SmtpClient, ConnectionRequiredIsOfferedOnce)
{
    TNMSMTP c;
    Fill(c);
    int calls = 0;
    // Claiming the request as handled without connecting does not lead to a second call; SendMail
    // still fails.
    c.OnConnectionRequired = [&](bool& handled) {
        ++calls;
        handled = true;
    };
    EXPECT_EQ(ErrorOf([&] { c.SendMail(); }), "Not Connected");
    EXPECT_EQ(calls, 1);
    // With no handler at all, the same error comes straight away.
    c.OnConnectionRequired = nullptr;
    EXPECT_EQ(ErrorOf([&] { c.SendMail(); }), "Not Connected");
    EXPECT_FALSE(c.Busy());
}

TEST_F(SmtpClient, ServerClosingMidReplyEndsTheWait)
{
    // The peer sends part of a reply with no line end and then closes, so the wait for the line
    // ends at end of stream.
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok), {P::ReadLine(), P::Send("250 partial"), P::Close()}}));
    auto c = Client(peer);
    c->Connect();
    Fill(*c);
    EXPECT_EQ(ErrorOf([&] { c->SendMail(); }), "Connection closed by server");
    EXPECT_FALSE(c->Connected());
    EXPECT_FALSE(c->Busy());
    EXPECT_EQ(journal.events.back(), "disconnect");
}

TEST_F(SmtpClient, SilentServerTimesOutTheReplyWait)
{
    // The peer reads HELO and then stays silent for 2000 ms, longer than the 300 ms ReadLnTimeOut
    // set below.
    P peer(Script({{P::Send("220 hi\r\n"), P::ReadLine(), P::Silence(2000)}}));
    auto c = Client(peer);
    c->ReadLnTimeOut = 300;
    EXPECT_EQ(ErrorOf([&] { c->Connect(); }), "Socket readln timed out");
    // Closed at once: no QUIT to wait a second time-out for.
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(peer.Finish(), "HELO me\r\n");
}

TEST_F(SmtpClient, UnreachablePortFailsTheConnection)
{
    // A port that was just free.
    int port;
    {
        // An empty script binds an ephemeral port, and the destructor stops the accept loop and
        // closes the listener. Connecting afterwards is then refused at once.
        P probe({});
        port = probe.Port();
    }
    TNMSMTP c;
    c.Host = "127.0.0.1";
    c.Port = port;
    journal.Bind(c);
    EXPECT_EQ(ErrorOf([&] { c.Connect(); }), "Connection Failed");
    // Only "failed connection" fires: neither "connect" nor "disconnect".
    EXPECT_EQ(journal.events, std::vector<std::string>{"failed connection"});
}

TEST_F(SmtpClient, HostLookup)
{
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok)}));
    {
        auto c = Client(peer);
        // A name rather than a dotted address adds "resolved" before "connect".
        c->Host = "localhost";
        c->Connect();
    }
    peer.Finish();
    EXPECT_EQ(journal.events, (std::vector<std::string>{"resolved", "connect", "disconnect"}));

    // Dotted addresses need no lookup.
    journal.events.clear();
    P peer2(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok)}));
    {
        auto c = Client(peer2);
        c->Connect();
    }
    peer2.Finish();
    // Destroying a connected client closes the socket without QUIT.
    EXPECT_EQ(journal.events, (std::vector<std::string>{"connect", "disconnect"}));
}

TEST_F(SmtpClient, InvalidHostIsOfferedOnceThenNullRemoteAddress)
{
    // The .invalid top-level domain never resolves, so every lookup fails.
    TNMSMTP c;
    c.Host = "no-such-host.invalid";
    std::vector<std::string> asked;
    // The handler changes the host and claims the failure as handled; the second failed lookup is
    // not offered again and ends in the error.
    c.OnInvalidHost = [&](bool& handled) {
        asked.push_back(c.Host);
        c.Host = "still-no-host.invalid";
        handled = true;
    };
    EXPECT_EQ(ErrorOf([&] { c.Connect(); }), "Null Remote Address");
    EXPECT_EQ(asked, std::vector<std::string>{"no-such-host.invalid"});

    // A handler that leaves handled false gets the same error after it runs.
    c.OnInvalidHost = [&](bool&) { asked.push_back("declined"); };
    EXPECT_EQ(ErrorOf([&] { c.Connect(); }), "Null Remote Address");
    EXPECT_EQ(asked.back(), "declined");
}

TEST_F(SmtpClient, ConnectionTimerRunsOnlyWithATimeOut)
{
    // With TimeOut 0 the timer is idle during OnConnect; with 5000 it is running. In both cases it
    // has stopped once Connect returns.
    for (int timeOut : {0, 5000}) {
        P peer(Script({{P::Send("220 hi\r\n")}}));
        TPowersock s;
        s.Host = "127.0.0.1";
        s.Port = peer.Port();
        s.TimeOut = timeOut;
        bool running = false;
        s.OnConnect = [&] { running = s.TimerRunning(); };
        s.Connect();
        EXPECT_EQ(running, timeOut != 0) << timeOut;
        EXPECT_FALSE(s.TimerRunning());
    }
}

TEST_F(SmtpClient, ReplyLinesSplitAndJoinedAcrossReads)
{
    // The first reply arrives in two pieces 100 ms apart; after reading NOOP the peer sends two
    // reply lines in a single write.
    P peer(Script({{P::Send("250 hel"), P::Silence(100), P::Send("lo\r\n"), P::ReadLine(),
                    P::Send("251 a\r\n252 b\r\n")}}));
    TPowersock s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Connect();
    EXPECT_EQ(s.ReadLn(), "250 hello\r\n");
    // Transaction writes the command, returns one reply line and sets ReplyCode from its leading
    // digits; the rest stays buffered.
    EXPECT_EQ(s.Transaction("NOOP"), "251 a\r\n");
    EXPECT_EQ(s.ReplyCode, 251);
    // The second line is already there.
    EXPECT_EQ(s.ReadLn(), "252 b\r\n");
    s.Disconnect();
    EXPECT_EQ(peer.Finish(), "NOOP\r\n");
}

TEST_F(SmtpClient, StreamsGoOutInBlocks)
{
    P peer(Script({}));
    TPowersock s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Connect();
    // i * 31 wraps at 256, so the stream contains NUL bytes and must be sent by length, not as a C
    // string.
    std::string stream(40000, '\0');
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = char(i * 31);
    int packets = 0;
    std::vector<int32_t> sentSoFar;
    s.OnPacketSent = [&] {
        ++packets;
        sentSoFar.push_back(s.BytesSent);
    };
    s.SendStream(stream);
    EXPECT_GE(packets, 3);
    EXPECT_EQ(s.BytesSent, 40000);
    EXPECT_EQ(s.BytesTotal, 40000);
    for (size_t i = 1; i < sentSoFar.size(); ++i)
        EXPECT_LE(sentSoFar[i] - sentSoFar[i - 1], 16383);
    // Packet events only while a stream is sent.
    s.Writeln("after");
    EXPECT_EQ(packets, int(sentSoFar.size()));
    s.Disconnect();
    EXPECT_EQ(peer.Finish(), stream + "after\r\n");
}

TEST_F(SmtpClient, CancelStopsWritesAndReads)
{
    P peer(Script({}));
    TPowersock s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Connect();
    // After Cancel, Writeln sends nothing without reporting an error, while ReadLn and SendStream
    // throw.
    s.Cancel();
    s.Writeln("never");
    EXPECT_EQ(ErrorOf([&] { s.ReadLn(); }), "Socket readln aborted");
    EXPECT_EQ(ErrorOf([&] { s.SendStream("x"); }), "Socket send aborted");
    s.Disconnect();
    EXPECT_EQ(peer.Finish(), "");
}

TEST_F(SmtpClient, AlreadyConnected)
{
    P peer(Script({}));
    TPowersock s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Connect();
    // Connect on a connected socket throws and leaves the existing connection in place.
    EXPECT_EQ(ErrorOf([&] { s.Connect(); }), "Already connected");
    s.Disconnect();
    peer.Finish();
}

TEST_F(SmtpClient, AbortDuringASendCancelsTheWaitAndLateDataClosesTheSocket)
{
    // The peer answers HELO, reads RSET, then holds back its reply 300 ms, past the abort at 100
    // ms.
    P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(Ok), {P::ReadLine(), P::Silence(300), P::Send("250 late\r\n")}}));
    auto c = Client(peer);
    c->Connect();
    Fill(*c);
    // The timer fires inside SendMail's wait, because that wait keeps running the event loop.
    QTimer::singleShot(100, [&] { c->Abort(); });
    EXPECT_EQ(ErrorOf([&] { c->SendMail(); }), "Socket readln aborted");
    EXPECT_FALSE(c->Busy());
    // The cancelled conversation is dropped at once; the late reply changes nothing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Keeps running the event loop so the late reply arrives and closes the socket; gives up after
    // five seconds.
    while (c->Connected() && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(c->Connected());
    EXPECT_EQ(journal.events.back(), "disconnect");
    c.reset();
    // MAIL FROM never went out; the abort ended the send during RSET's wait.
    EXPECT_EQ(peer.Finish(), "HELO me\r\nRSET\r\n");
}

TEST_F(SmtpClient, ConnectionSetUpTimesOut)
{
    // A listener whose queue is full drops further handshakes, so the
    // connection never completes.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::listen(listener, 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    TNMSMTP c;
    c.Host = "127.0.0.1";
    c.Port = ntohs(addr.sin_port);
    // 300 ms bounds the connection set-up; the error must come well within five seconds.
    c.TimeOut = 300;
    journal.Bind(c);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf([&] { c.Connect(); }), "Connection Timed Out");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(journal.events, std::vector<std::string>{"failed connection"});
    // A timed-out connection must leave no timer running.
    EXPECT_FALSE(c.TimerRunning());
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}

TEST_F(SmtpClient, EndlessReplyLineIsRefused)
{
    // A line longer than MaxLineLength with no line end. Silence keeps the connection open, so the
    // error comes from the length limit and not from end of stream.
    P peer(Script({{P::Send(std::string(TPowersock::MaxLineLength + 20000, 'x')), P::Silence(3000)}}));
    TPowersock s;
    s.Host = "127.0.0.1";
    s.Port = peer.Port();
    s.Connect();
    EXPECT_EQ(ErrorOf([&] { s.ReadLn(); }), "Reply line too long");
    s.Disconnect();
    peer.Finish();
}

TEST_F(SmtpClient, AccountWithLineBreakIsRefusedBeforeConnecting)
{
    P peer(Script({{P::Send("220 hi\r\n")}}));
    auto c = Client(peer);
    // A CR LF in UserID would send a second command after HELO, so Connect refuses it before
    // opening a socket.
    c->UserID = "me\r\nMAIL FROM:<spoof@example.org>";
    EXPECT_NE(ErrorOf([&] { c->Connect(); }).find("line break"), std::string::npos);
    EXPECT_FALSE(c->Connected());
    EXPECT_FALSE(c->Busy());
    c.reset();
    // Any accepted connection would let the one-step script finish, so ScriptDone staying false
    // shows none was made.
    EXPECT_FALSE(peer.ScriptDone()) << "the client connected";
}
