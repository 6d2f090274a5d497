// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/MailCommand.h"

#include "tools/CardTool.h"

#include "document/ObjManager.h"
#include "mail/MailPicture.h"
#include "mail/MailTexts.h"
#include "mail/NMsmtp.h"
#include "mail/SecretCommand.h"
#include "mail/SendMailRules.h"
#include "platform/ErrorDisplay.h"

#include <QCoreApplication>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

namespace morvaine {

// The defaults described here (port, account, user, auth) are the ones ParseMailOptions fills in
// after reading the arguments.
const char* const MailHelp = R"(Usage: morvaine-card mail CARD --server HOST[:PORT] --from ADDR [--name NAME]
         --to ADDR [--to ADDR ...] [--cc ADDR ...] [--bcc ADDR ...]
         [--subject TEXT] [--body TEXT] [--account NAME]
         [--security none|starttls|tls] [--user NAME] [--auth auto|plain|login|xoauth2]
         [--ca-file FILE] [--password-command CMD]

Draws the card as the editor's Send E-Mail command does (150 pixels per inch,
JPEG quality 25, smoothing 5), attaches it as "Picture.jpg" and sends it
through the SMTP server. Each step is reported on standard error.
  --server HOST[:PORT]  host name or dotted address; unless given, the port is
                        25, or 587 with --security starttls, 465 with tls
  --from ADDR           the sender's address
  --name NAME           the sender's display name
  --to, --cc, --bcc     recipients, each option may be given more than once
  --subject TEXT        the title (default "Picture.jpg")
  --body TEXT           the message text; line breaks separate its lines
  --account NAME        the name sent with HELO (default: --from up to its "@")
  --security MODE       none (plain SMTP, the default), starttls (refused when
                        the server does not offer it) or tls (from the start);
                        the server's certificate must be trusted by the system
                        or by --ca-file and name the host
  --user NAME           log in as NAME (default: --from, when --auth or
                        --password-command is given)
  --auth MECHANISM      auto (PLAIN if offered, else LOGIN; the default with
                        --user or --password-command), plain, login, or
                        xoauth2 (the password is an OAuth 2 token)
  --ca-file FILE        certificates to trust besides the system's (PEM)
  --password-command CMD  run through /bin/sh; its first output line is the
                        password or token
The password is read from the environment variable MORVAINE_SMTP_PASSWORD
unless --password-command is given; it is never printed.
Exit status: 0 the server accepted the message; 1 the card could not be read
or drawn, or the send failed, a TLS or login failure included (the reason
follows); 2 bad arguments.
)";

namespace {

// It is not derived from std::exception, so only the parsing catch in RunMailCommand takes it, and
// that catch turns it into ExitUsage.
struct UsageError {
    std::string message;
};

struct MailOptions {
    std::string card, host, from, name, account, subject = "Picture.jpg", body;
    std::string user, caFile, passwordCommand;
    int port = 0; // 0: the security's usual one
    // This separates "--account=" with an empty value, which is kept, from no --account at all,
    // which is derived from --from.
    bool hasAccount = false;
    SmtpSecurity security = SmtpSecurity::None;
    // nullopt means no login. A --user or --password-command option changes it to SmtpAuth::Auto.
    std::optional<SmtpAuth> auth;
    std::vector<std::string> to, cc, bcc;
};

// Each option's value comes after "=" or from the next argument. A later copy of a single-valued
// option replaces the earlier one, while --to, --cc and --bcc accumulate. Anything else becomes a
// card file. After the loop, the required options are checked and the derived defaults are filled
// in.
MailOptions ParseMailOptions(const std::vector<std::string>& args)
{
    MailOptions o;
    std::vector<std::string> files;
    bool haveServer = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // "--" and short forms such as "-x" are counted as card files. "-h" and "--help" never
        // reach this point.
        if (a.size() < 3 || a.rfind("--", 0) != 0) {
            files.push_back(a);
            continue;
        }
        std::string name = a, value;
        const size_t eq = a.find('=');
        if (eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            throw UsageError{name + ": needs a value"};
        }
        if (name == "--server") {
            haveServer = true;
            // The split is at the last colon: "host:2525" gives host "host" and port 2525. With no
            // colon, substr(0, npos) keeps the whole string and the port stays 0.
            const size_t colon = value.rfind(':');
            o.host = value.substr(0, colon);
            if (colon != std::string::npos) {
                const std::string port = value.substr(colon + 1);
                int p = 0;
                const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
                // from_chars refuses a leading "+" or space, trailing text such as "25x", and
                // values outside int. The range test then refuses 0 and anything above 65535.
                if (ec != std::errc() || end != port.data() + port.size() || p < 1 || p > 65535)
                    throw UsageError{"--server: the port must be a number from 1 to 65535, got \"" + port + "\""};
                o.port = p;
            }
            // ":25" parses a valid port but leaves the host empty.
            if (o.host.empty())
                throw UsageError{"--server: no host name"};
        } else if (name == "--from") {
            o.from = value;
        } else if (name == "--name") {
            o.name = value;
        } else if (name == "--to") {
            o.to.push_back(value);
        } else if (name == "--cc") {
            o.cc.push_back(value);
        } else if (name == "--bcc") {
            o.bcc.push_back(value);
        } else if (name == "--subject") {
            o.subject = value;
        } else if (name == "--body") {
            o.body = value;
        } else if (name == "--account") {
            o.account = value;
            o.hasAccount = true;
        } else if (name == "--security") {
            const auto security = smtp::ParseSecurity(value);
            if (!security)
                throw UsageError{"--security: none, starttls or tls, got \"" + value + "\""};
            o.security = *security;
        } else if (name == "--user") {
            o.user = value;
        } else if (name == "--auth") {
            o.auth = smtp::ParseAuth(value);
            // A value that ParseAuth maps to SmtpAuth::None is refused just like an unknown one.
            if (!o.auth || *o.auth == SmtpAuth::None)
                throw UsageError{"--auth: auto, plain, login or xoauth2, got \"" + value + "\""};
        } else if (name == "--ca-file") {
            o.caFile = value;
        } else if (name == "--password-command") {
            o.passwordCommand = value;
        } else {
            throw UsageError{"mail: unknown option " + name};
        }
    }
    // Exactly one card file is required; zero and two are both usage errors.
    if (files.size() != 1)
        throw UsageError{"mail: expected one card file, got " + std::to_string(files.size())};
    o.card = files[0];
    if (!haveServer)
        throw UsageError{"mail: --server is required"};
    if (o.from.empty())
        throw UsageError{"mail: --from is required"};
    if (o.to.empty() && o.cc.empty() && o.bcc.empty())
        throw UsageError{"mail: give at least one --to, --cc or --bcc"};
    // "user@host" gives "user". With no "@", find returns npos and the whole address is used.
    if (!o.hasAccount)
        o.account = o.from.substr(0, o.from.find('@'));
    // An explicit port always wins, because 0 can only mean --server gave none.
    if (o.port == 0)
        o.port = o.security == SmtpSecurity::StartTls ? 587 : o.security == SmtpSecurity::Tls ? 465 : 25;
    // The order matters: auth is implied first, so the next step gives --password-command on its
    // own the login name --from.
    if (!o.auth && (!o.user.empty() || !o.passwordCommand.empty()))
        o.auth = SmtpAuth::Auto;
    if (o.auth && o.user.empty())
        o.user = o.from;
    // A missing password is caught here as a usage error, before the card is drawn. This check
    // also guarantees that the getenv read below is never null.
    if (o.auth && o.passwordCommand.empty() && !std::getenv("MORVAINE_SMTP_PASSWORD"))
        throw UsageError{"mail: a login needs MORVAINE_SMTP_PASSWORD or --password-command"};
    return o;
}

} // namespace

// A "--help" anywhere prints the help, even as another option's value, as in "--subject --help".
// Parse errors return ExitUsage, and every later failure returns ExitCardError.
int RunMailCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    for (const std::string& a : args)
        if (a == "--help" || a == "-h") {
            out << MailHelp;
            return ExitOk;
        }
    MailOptions o;
    try {
        o = ParseMailOptions(args);
    } catch (const UsageError& e) {
        err << "morvaine-card: " << e.message << "\nRun \"morvaine-card mail --help\" for its usage.\n";
        return ExitUsage;
    }

    // The socket layer waits on Qt's event loop.
    static int argc = 1;
    // Qt requires argc and argv to stay valid for as long as the QCoreApplication lives, so they
    // are static rather than locals.
    static char appName[] = "morvaine-card";
    static char* argv[] = {appName, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // An existing instance is reused. Otherwise one is created here and destroyed when this
    // function returns.
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    auto say = [&err](const std::string& text) { err << "morvaine-card: " << text << '\n'; };
    // For the rest of the call, reports from SetErrorHandler's users go to err. Restore puts the
    // previous handler back on every return and on any exception.
    ErrorHandler previous = SetErrorHandler([&](const std::string& m) { say(m); });
    struct Restore {
        ErrorHandler& previous;
        ~Restore() { SetErrorHandler(std::move(previous)); }
    } restore{previous};

    try {
        ObjManager card;
        if (!card.LoadFromFile(o.card)) {
            say(o.card + ": not a card file");
            return ExitCardError;
        }
        // The folder object lives until the end of the try block, so the picture path stays in
        // scope through SendMail.
        MailPictureFolder folder;
        const std::string picture = folder.Picture();
        WriteMailPicture(card, picture);

        TNMSMTP smtp;
        smtp.Host = o.host;
        smtp.Port = o.port;
        smtp.UserID = o.account;
        smtp.Security = o.security;
        smtp.CAFile = o.caFile;
        if (o.auth) {
            smtp.Auth = *o.auth;
            smtp.AuthUser = o.user;
            // The password command runs only now, after the card has been drawn; any failure it
            // reports becomes ExitCardError.
            smtp.Password = o.passwordCommand.empty() ? std::string(std::getenv("MORVAINE_SMTP_PASSWORD"))
                                                      : RunSecretCommand(o.passwordCommand, "The password command");
        }
        smtp.ReportLevel = 0;
        smtp.EncodeType = uuMime;
        // Each callback passes its MailTexts message to say, adding the file or recipient where
        // the callback supplies one.
        smtp.OnHostResolved = [&] { say(MailTexts::Text(126)); };
        smtp.OnConnectionFailed = [&] { say(MailTexts::Text(121)); };
        smtp.OnConnect = [&] { say(MailTexts::Text(120)); };
        smtp.OnDisconnect = [&] { say(MailTexts::Text(122)); };
        smtp.OnEncodeStart = [&](const std::string& f) { say(MailTexts::Text(124) + f); };
        smtp.OnEncodeEnd = [&](const std::string& f) { say(f + MailTexts::Text(123)); };
        smtp.OnAttachmentNotFound = [&](const std::string& f) { say(f + MailTexts::Text(119)); };
        // Starting at -1 guarantees the first packet is reported, and a packet that leaves
        // BytesSent unchanged prints nothing.
        int32_t reported = -1;
        smtp.OnSendStart = [&] {
            say(std::string(MailTexts::Text(130)) + " (" + std::to_string(smtp.BytesTotal) + " bytes)");
        };
        smtp.OnPacketSent = [&] {
            if (smtp.BytesSent != reported)
                say(std::to_string(smtp.BytesSent) + " of " + std::to_string(smtp.BytesTotal) + " bytes sent");
            reported = smtp.BytesSent;
        };
        smtp.OnRecipientNotFound = [&](const std::string& r) { say(r + MailTexts::Text(129)); };
        smtp.OnFailure = [&] { say(MailTexts::Text(125)); };
        smtp.OnSuccess = [&] { say(MailTexts::Text(131)); };

        say(MailTexts::Text(118));
        // The message fields are filled after Connect and read by SendMail.
        smtp.Connect();
        TPostMessage& m = smtp.PostMessage;
        m.FromAddress = o.from;
        m.FromName = o.name;
        m.Subject = o.subject;
        m.ToAddress = o.to;
        m.ToCarbonCopy = o.cc;
        m.ToBlindCarbonCopy = o.bcc;
        m.Attachments = {picture};
        // The body is split into its lines here; an empty --body goes through LinesOf the same
        // way.
        m.Body = sendmail::LinesOf(o.body);
        smtp.SendMail();
        // The dialog drops the connection without QUIT; a tool says goodbye.
        try {
            // Once SendMail has returned, a failure to disconnect is ignored and the result is
            // still ExitOk.
            smtp.Disconnect();
        } catch (const std::exception&) {
        }
        return ExitOk;
    } catch (const std::exception& e) {
        std::string text = e.what();
        // Trailing CR and LF are stripped because say adds its own newline.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        say(text);
        return ExitCardError;
    }
}

} // namespace morvaine
