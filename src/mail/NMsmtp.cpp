// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/NMsmtp.h"

#include "mail/MimeText.h"
#include "mail/SmtpText.h"
#include "platform/InputFile.h"

#include <ctime>
#include <sstream>

namespace morvaine {

namespace {

const char* const Crlf = "\r\n";

// The part of a listed path after its last "/", backslash or colon.
std::string FileNameOf(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string JoinEntries(const std::vector<std::string>& entries)
{
    std::string out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i)
            out += ',';
        out += mime::HeaderAddress(entries[i]);
    }
    return out;
}

bool IsAsciiText(const std::vector<std::string>& body)
{
    for (const std::string& line : body)
        if (!mime::IsAscii(line))
            return false;
    return true;
}

// The header lines of the text: a UTF-8 body travels as it is, so it says
// that its data is 8-bit.
std::vector<std::string> TextPartHeader(const std::vector<std::string>& body)
{
    if (IsAsciiText(body))
        return {"Content-Type: text/plain; charset=us-ascii"};
    return {"Content-Type: text/plain; charset=utf-8", "Content-Transfer-Encoding: 8bit"};
}

std::string ReadWholeFile(const InputFile& file)
{
    std::string bytes(size_t(file.Size()), '\0');
    if (!bytes.empty())
        file.ReadAt(0, bytes.data(), bytes.size());
    return bytes;
}

} // namespace

TNMSMTP::TNMSMTP()
{
    Port = 25;
    OnAfterCancelRead = [this] {
        CloseSocket();
        receiveBuffer_.clear();
    };
}

TNMSMTP::~TNMSMTP()
{
    // The base destructor cannot reach this class's Abort any more.
    try {
        Abort();
    } catch (...) {
    }
}

std::string TNMSMTP::MakeBoundary()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char time[16];
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    return std::string("====================54535") + time + "====";
}

void TNMSMTP::BuildMessage()
{
    const TPostMessage& m = PostMessage;
    FinalHeader.Clear();
    std::string from = "From: " + mime::HeaderText(m.FromName);
    if (!mime::IsAscii(m.FromName))
        from += ' ';
    FinalHeader.Add(from + "<" + mime::OneLine(m.FromAddress) + ">");
    if (!m.ToAddress.empty())
        FinalHeader.Add("To: " + JoinEntries(m.ToAddress));
    if (!m.ToCarbonCopy.empty())
        FinalHeader.Add("CC: " + JoinEntries(m.ToCarbonCopy));
    FinalHeader.SetValue("Subject", mime::HeaderText(m.Subject));
    FinalHeader.SetValue("X-Mailer", mime::HeaderText(m.LocalProgram));
    if (!m.Date.empty())
        FinalHeader.SetValue("Date", mime::OneLine(m.Date));
    FinalHeader.Add("Mime-Version: 1.0");
    const std::vector<std::string> textHeader = TextPartHeader(m.Body);
    if (!m.Attachments.empty()) {
        boundary_ = MakeBoundary();
        FinalHeader.Add("Content-Type: multipart/mixed; boundary=\"" + boundary_ + "\"");
    } else {
        for (const std::string& line : textHeader)
            FinalHeader.Add(line);
    }

    dataBlock_.clear();
    if (!m.Attachments.empty()) {
        dataBlock_ += "--" + boundary_ + Crlf;
        for (const std::string& line : textHeader)
            dataBlock_ += line + Crlf;
        dataBlock_ += Crlf;
    }
    for (const std::string& line : m.Body)
        dataBlock_ += line + Crlf;
    if (m.Attachments.empty())
        return;
    for (const std::string& entry : m.Attachments) {
        const std::string name = FileNameOf(entry);
        dataBlock_ += "--" + boundary_ + Crlf;
        dataBlock_ += "Content-Type: application/octet-stream" + mime::Parameter("name", name) + Crlf;
        dataBlock_ += std::string("Content-Transfer-Encoding: base64") + Crlf;
        dataBlock_ += "Content-Disposition: attachment" + mime::Parameter("filename", name) + Crlf;
        dataBlock_ += Crlf;

        TNMUUProcessor processor;
        processor.Method = EncodeType;
        std::string encoded;
        std::unique_ptr<InputFile> file;
        try {
            file = std::make_unique<InputFile>(entry);
        } catch (const Error&) {
            if (OnAttachmentNotFound)
                OnAttachmentNotFound(entry);
            throw;
        }
        if (OnEncodeStart)
            OnEncodeStart(entry);
        std::istringstream input(ReadWholeFile(*file));
        processor.InputStream = &input;
        processor.OutputStream = &encoded;
        processor.Encode();
        if (OnEncodeEnd)
            OnEncodeEnd(entry);
        dataBlock_ += encoded;
    }
    dataBlock_ += "--" + boundary_ + "--" + Crlf;
}

std::string TNMSMTP::HeaderBlock() const
{
    std::string block;
    for (const std::string& line : FinalHeader.Lines)
        block += line + Crlf;
    return block + Crlf;
}

void TNMSMTP::ReadReply(Clock::time_point deadline)
{
    // Every line of the reply counts against one size and one deadline, so a
    // server that answers without end cannot hold the send or fill memory.
    ReplyCode = 0;
    ReplyText.clear();
    ReplyLines.clear();
    size_t size = 0;
    bool first = true;
    for (;;) {
        std::string line = ReadLnWithin(deadline, smtp::MaxReplySize - size, "The server's reply is too long");
        size += line.size();
        Status(1, line);
        // Lines that start with a blank continue the one before them.
        const bool indented = !first && line.front() == ' ';
        if (!indented && !smtp::HasReplyCode(line))
            throw ESockError(smtp::UnreadableReply(line));
        if (first)
            ReplyCode = smtp::ParseReplyCode(line);
        ReplyLines.push_back(line);
        ReplyText = std::move(line);
        first = false;
        if (!smtp::IsContinuation(ReplyText))
            return;
    }
}

std::string TNMSMTP::Command(const std::string& command)
{
    Status(8, "Transaction");
    // The time-out counts from the command, not from the last line.
    const Clock::time_point deadline = ReplyDeadline();
    ReplyCode = 0;
    Writeln(command);
    // Several reply lines are read as one reply, so that no line is taken
    // for the answer to the next command.
    ReadReply(deadline);
    return ReplyText;
}

void TNMSMTP::CloseAtOnce()
{
    // No QUIT: the conversation is out of step, and its reply would only be
    // waited for in vain.
    if (Connected())
        CloseSocket();
    receiveBuffer_.clear();
}

void TNMSMTP::Connect()
{
    if (smtp::HasLineBreak(UserID))
        throw Error("The SMTP account must not contain a line break.");
    const bool wasBusy = busy_;
    busy_ = true;
    bool greeted = false;
    try {
        TPowersock::Connect();
        try {
            if (Security == SmtpSecurity::Tls)
                StartTls(CAFile);
            ReadReply(ReplyDeadline());
            if (ReplyCode > 399)
                throw Error(ReplyText);
            if (Security == SmtpSecurity::None && Auth == SmtpAuth::None)
                Helo();
            else
                ExtendedGreeting();
            greeted = true;
        } catch (const ESockError&) {
            // Timed out, cancelled, unreadable or closed: nobody to say QUIT to.
            CloseAtOnce();
            throw;
        } catch (...) {
            // A refusal: say goodbye. The greeting's error is the one to
            // report, not QUIT's.
            try {
                Disconnect();
            } catch (...) {
            }
            throw;
        }
    } catch (...) {
        if (!wasBusy)
            busy_ = false;
        throw;
    }
    if (!wasBusy)
        busy_ = false;
    if (greeted && OnConnect)
        OnConnect();
}

void TNMSMTP::Helo()
{
    bool repeated = false;
    for (;;) {
        Command("HELO " + UserID);
        if (ReplyCode < 300)
            return;
        if (repeated || !OnAuthenticationFailed)
            throw Error("Authentication failed");
        bool handled = false;
        OnAuthenticationFailed(handled);
        if (!handled)
            throw Error("Authentication failed");
        if (smtp::HasLineBreak(UserID))
            throw Error("The SMTP account must not contain a line break.");
        repeated = true;
    }
}

smtp::Extensions TNMSMTP::Ehlo()
{
    // The account is no host name; an address literal always is a valid one.
    Command("EHLO " + LocalAddressLiteral());
    if (ReplyCode != 250)
        throw Error(ReplyText);
    return smtp::ParseEhlo(ReplyLines);
}

void TNMSMTP::ExtendedGreeting()
{
    smtp::Extensions offered = Ehlo();
    if (Security == SmtpSecurity::StartTls) {
        // Never on in plain text when the user asked for encryption.
        if (!offered.startTls)
            throw Error("The server does not offer STARTTLS");
        Command("STARTTLS");
        if (ReplyCode != 220)
            throw Error(ReplyText);
        StartTls(CAFile);
        // What the server offered before the handshake may have been forged.
        offered = Ehlo();
    }
    if (Auth != SmtpAuth::None)
        Authenticate(offered);
}

void TNMSMTP::Authenticate(const smtp::Extensions& offered)
{
    if (smtp::HasLineBreak(AuthUser) || smtp::HasLineBreak(Password))
        throw Error("The user name and the password must not contain a line break.");
    switch (smtp::ChooseMechanism(Auth, offered)) {
    case SmtpAuth::Login:
        Command("AUTH LOGIN");
        if (ReplyCode == 334)
            Command(smtp::Base64(AuthUser));
        if (ReplyCode == 334)
            Command(smtp::Base64(Password));
        break;
    case SmtpAuth::XOAuth2:
        Command("AUTH XOAUTH2 " + smtp::XOAuth2Response(AuthUser, Password));
        // A refused token comes as a challenge with the details; the empty
        // answer asks for the final refusal.
        if (ReplyCode == 334)
            Command("");
        break;
    default:
        Command("AUTH PLAIN " + smtp::PlainResponse(AuthUser, Password));
        break;
    }
    if (ReplyCode != 235)
        throw Error(ReplyText);
}

void TNMSMTP::CheckAddresses() const
{
    auto check = [](const std::string& entry, const std::string& address) {
        if (smtp::HasLineBreak(entry))
            throw Error("The address \"" + mime::OneLine(entry) + "\" contains a line break and cannot be sent.");
        if (!smtp::IsEnvelopeAddress(address))
            throw Error("The address \"" + address +
                        "\" cannot be sent: it holds a blank, an angle bracket or a control character.");
    };
    check(PostMessage.FromAddress, PostMessage.FromAddress);
    for (const auto* list : {&PostMessage.ToAddress, &PostMessage.ToCarbonCopy, &PostMessage.ToBlindCarbonCopy})
        for (const std::string& entry : *list)
            if (const std::string address = smtp::ExtractAddress(entry); !address.empty())
                check(entry, address);
}

void TNMSMTP::SendMail()
{
    if (busy_)
        return;
    busy_ = true;
    bool accepted = false;
    AcceptedRecipients.clear();
    try {
        BuildMessage();
        // What travels: the data block with leading full stops doubled.
        const std::string transmitted = smtp::DotStuffed(dataBlock_);
        BytesTotal = int32_t(std::min<size_t>(transmitted.size(), INT32_MAX));
        BytesSent = 0;
        CheckConnected();
        const TPostMessage& m = PostMessage;
        if (m.FromAddress.empty() ||
            (m.ToAddress.empty() && m.ToCarbonCopy.empty() && m.ToBlindCarbonCopy.empty())) {
            if (OnHeaderIncomplete) {
                bool handled = false;
                OnHeaderIncomplete(handled, 1);
            }
            throw Error("Incomplete Header");
        }
        CheckAddresses();
        if (OnSendStart)
            OnSendStart();
        if (Command("RSET"); ReplyCode > 399)
            throw Error(ReplyText);
        if (Command("MAIL FROM:<" + m.FromAddress + ">"); ReplyCode > 399)
            throw Error(ReplyText);
        for (const auto* list : {&m.ToAddress, &m.ToCarbonCopy, &m.ToBlindCarbonCopy}) {
            // The handler may show a box that pumps events: walk a copy.
            const std::vector<std::string> entries = *list;
            for (const std::string& entry : entries) {
                const std::string address = smtp::ExtractAddress(entry);
                if (address.empty())
                    continue;
                Command("RCPT TO:<" + address + ">");
                if (ReplyCode <= 300)
                    AcceptedRecipients.push_back(address);
                else if (OnRecipientNotFound)
                    OnRecipientNotFound(entry);
            }
        }
        if (Command("DATA"); ReplyCode > 399)
            throw Error(ReplyText);
        Write(HeaderBlock());
        SendStream(transmitted);
        if (Command("."); ReplyCode > 399) {
            if (OnFailure)
                OnFailure();
            throw Error(ReplyText);
        }
        if (ClearParams) {
            PostMessage.ToAddress.clear();
            PostMessage.ToCarbonCopy.clear();
            PostMessage.ToBlindCarbonCopy.clear();
            PostMessage.Attachments.clear();
        }
        accepted = true;
    } catch (const ESockError&) {
        // A refusal leaves the connection fit for the next send; a time-out,
        // a cancel or a reply that cannot be read does not.
        busy_ = false;
        CloseAtOnce();
        throw;
    } catch (...) {
        busy_ = false;
        throw;
    }
    busy_ = false;
    if (accepted && OnSuccess)
        OnSuccess();
}

void TNMSMTP::Disconnect()
{
    canceled_ = false;
    std::exception_ptr quitError;
    try {
        Command("QUIT");
    } catch (...) {
        quitError = std::current_exception();
    }
    TPowersock::Disconnect();
    if (quitError)
        std::rethrow_exception(quitError);
    if (ReplyCode > 339)
        throw Error(ReplyText);
}

void TNMSMTP::Abort()
{
    if (!Connected() || canceled_)
        return;
    if (busy_) {
        Cancel();
    } else {
        CloseSocket();
        receiveBuffer_.clear();
    }
}

} // namespace morvaine
