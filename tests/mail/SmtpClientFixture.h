// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The SMTP client under test against a scripted peer, with a journal of its
// events; shared by the client's test files.
#include "mail/NMsmtp.h"

#include "mail/ScriptedPeer.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace morvaine::test {

// Sets up TNMSMTP clients for tests that run them against a ScriptedPeer over loopback. Journal
// records, in order, the events the client raises. The SmtpClient fixture creates the event loop,
// points each client at its peer, and fills in a message with awkward recipients and body lines.
// Ok is the plain positive reply most scripts give.
inline const std::string Ok = "250 OK\r\n";

// What happened, in order: events of the client.
struct Journal {
    // One fixed label per event, in the order the client fired them.
    std::vector<std::string> events;
    // The lambdas capture this, so the Journal must outlive the client; a client's destruction
    // still adds "disconnect".
    void Bind(TNMSMTP& c)
    {
        c.OnConnect = [this] { events.push_back("connect"); };
        c.OnDisconnect = [this] { events.push_back("disconnect"); };
        c.OnHostResolved = [this] { events.push_back("resolved"); };
        c.OnConnectionFailed = [this] { events.push_back("failed connection"); };
        c.OnSendStart = [this] { events.push_back("send start"); };
        c.OnSuccess = [this] { events.push_back("success"); };
        c.OnFailure = [this] { events.push_back("failure"); };
        // The recipient is recorded as written, so a prefix such as "SMTP:" shows up in the label.
        c.OnRecipientNotFound = [this](const std::string& r) { events.push_back("not found " + r); };
        c.OnEncodeStart = [this](const std::string&) { events.push_back("encode start"); };
        c.OnEncodeEnd = [this](const std::string&) { events.push_back("encode end"); };
    }
};

class SmtpClient : public ::testing::Test {
protected:
    // The socket layer needs a QCoreApplication before any client exists.
    void SetUp() override { EnsureCoreApp(); }

    // The host is a dotted address, so no lookup event fires; UserID "me" is what HELO sends.
    std::unique_ptr<TNMSMTP> Client(const ScriptedPeer& peer)
    {
        auto c = std::make_unique<TNMSMTP>();
        c->Host = "127.0.0.1";
        c->Port = peer.Port();
        c->UserID = "me";
        journal.Bind(*c);
        return c;
    }
    void Fill(TNMSMTP& c)
    {
        c.PostMessage.FromAddress = "ann@example.org";
        c.PostMessage.FromName = "Ann";
        // Recipients come in three shapes: bare, with a display name in angle brackets, and with
        // an "SMTP:" prefix. Tests expect only the bare address in RCPT TO.
        c.PostMessage.ToAddress = {"bob@example.org", "Carl <carl@example.org>"};
        c.PostMessage.ToCarbonCopy = {"cc1@example.org", "SMTP:cc2@example.org"};
        c.PostMessage.ToBlindCarbonCopy = {"bcc@example.org"};
        c.PostMessage.Subject = "Hi";
        // A lone full stop and a line starting with one check that body lines are dot-stuffed.
        c.PostMessage.Body = {"line one", ".", ".leading"};
    }

    Journal journal;
    ScratchFolder dir;
};

} // namespace morvaine::test
