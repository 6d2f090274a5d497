// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "mail/NMUUE.h"
#include "mail/Psock.h"
#include "mail/SmtpAuth.h"
#include "mail/TExStringList.h"
#include "mail/TPostMessage.h"

#include <functional>
#include <string>
#include <vector>

namespace morvaine {

// Delivers one composed message to an SMTP server: HELO, then per send RSET,
// MAIL FROM, RCPT per recipient, DATA, the message and ".". With a security
// or an authentication chosen it greets with EHLO, secures the connection
// (STARTTLS or TLS from the start) and logs in as the server offers before
// the same envelope.
class TNMSMTP : public TPowersock {
public:
    TNMSMTP();
    ~TNMSMTP() override;

    std::string UserID; // the argument of HELO
    SmtpSecurity Security = SmtpSecurity::None;
    SmtpAuth Auth = SmtpAuth::None;
    std::string AuthUser; // the login name
    std::string Password; // or the OAuth 2 token; never reported
    std::string CAFile;   // trusted beside the system's store; empty for none
    // Every line of the last reply, the last one in ReplyText too.
    std::vector<std::string> ReplyLines;
    TPostMessage PostMessage;
    TExStringList FinalHeader; // header lines of the last composed message
    UUMethods EncodeType = uuMime;
    bool ClearParams = true; // after a successful send, clear recipients and attachments
    // The addresses the server took with RCPT in the last send.
    std::vector<std::string> AcceptedRecipients;

    std::function<void(bool& handled)> OnAuthenticationFailed;
    std::function<void(bool& handled, int hiType)> OnHeaderIncomplete;
    std::function<void()> OnSendStart;
    std::function<void(const std::string& filename)> OnEncodeStart;
    std::function<void(const std::string& filename)> OnEncodeEnd;
    std::function<void(const std::string& filename)> OnAttachmentNotFound;
    std::function<void(const std::string& recipient)> OnRecipientNotFound;
    std::function<void()> OnFailure;
    std::function<void()> OnSuccess;
    // Fired after the greeting, not at TCP level (hides the socket's event).
    std::function<void()> OnConnect;

    void Connect() override;
    void SendMail();
    void Disconnect() override;
    void Abort() override;

    // Header lines, boundary and data block from PostMessage.
    void BuildMessage();
    bool Busy() const { return busy_; }
    const std::string& Boundary() const { return boundary_; }
    const std::string& DataBlock() const { return dataBlock_; }
    // The header block as transmitted: every header line with CR LF, then
    // the empty line.
    std::string HeaderBlock() const;

    // "====================54535" + hh:mm:ss + "====".
    static std::string MakeBoundary();

private:
    bool busy_ = false;
    std::string boundary_;
    std::string dataBlock_;

    // Reads one reply and all its continuation lines into ReplyCode (from
    // the first line) and ReplyText (the last); every reply of the client
    // comes through here.
    void ReadReply(Clock::time_point deadline);
    // Writeln the command, then ReadReply within ReadLnTimeOut from now.
    std::string Command(const std::string& command);
    // Closes without QUIT and forgets whatever the server sent.
    void CloseAtOnce();
    // The greeting when no security and no login are chosen.
    void Helo();
    // EHLO, STARTTLS when chosen, and the login.
    void ExtendedGreeting();
    smtp::Extensions Ehlo();
    void Authenticate(const smtp::Extensions& offered);
    void CheckAddresses() const;
};

} // namespace morvaine
