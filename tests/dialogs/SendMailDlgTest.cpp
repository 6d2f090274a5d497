// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppGlobals.h"
#include "app/TMainForm.h"
#include "app/WindowTestSupport.h"
#include "dialogs/TSendMailDlg.h"
#include "dialogs/TSendStatBox.h"
#include "dialogs/TMailExpertDlg.h"
#include "mail/Dudodade.h"
#include "mail/MailPicture.h"
#include "mail/ScriptedPeer.h"
#include "mail/SecretStore.h"
#include "mail/SendMailRules.h"
#include "platform/ErrorDisplay.h"
#include "platform/NumberFormat.h"
#include "widgets/TPictureButton.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <functional>

#include <sys/stat.h>

using namespace morvaine;
using P = morvaine::test::ScriptedPeer;
using morvaine::test::Script;

namespace {

// Answers every modal window that opens while a call runs: message boxes
// are noted and confirmed, anything else goes to `other`.
class ModalWatcher : public QObject {
public:
    // Texts of the message boxes seen, plus an "unexpected <class>" note for each other dialog
    // that the default branch rejects.
    QStringList Messages;
    // When set, this receives every modal window that is not a message box, and the default
    // rejection is skipped, so the handler decides whether the window ends.
    std::function<void(QWidget*)> Other;

    ModalWatcher()
    {
        // Polled on a timer, because a modal window runs its own event loop and the test code that
        // opened it stays blocked until that loop ends.
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // A window already handled is skipped: after accept or reject it can stay the active
            // modal widget for a moment, and a window that Other leaves open would otherwise be
            // handed over again on every tick.
            if (!w || w == last_)
                return;
            last_ = w;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                Messages << box->text();
                box->accept();
            } else if (Other) {
                Other(w);
            } else if (auto* d = qobject_cast<QDialog*>(w)) {
                Messages << QString("unexpected ") + w->metaObject()->className();
                d->reject();
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
    // A QPointer turns null when its window is deleted, so a later window at the same address
    // still counts as new.
    QPointer<QWidget> last_;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

class SendMailDlgTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Messages sent to the program's error handler during one test; init clears it.
    QStringList errors;
    // Handler in force before init, put back by cleanup.
    ErrorHandler previous;

    // Fills the mail settings that the dialog reads when constructed. Security, authentication,
    // token command and CA file are reset as well, so a test that changed them does not carry over
    // into the next.
    void SetSettings(const std::string& server, int port)
    {
        Dudodade::MailServerUserId = "ann";
        Dudodade::MailServerName = server;
        Dudodade::MailServerPort = port;
        Dudodade::MailUserName = "Ann Smith";
        Dudodade::MailUserAddr = "ann@example.org";
        Dudodade::MailSecurity = SmtpSecurity::None;
        Dudodade::MailAuthentication = SmtpAuth::None;
        // Chained assignment, so both settings become empty.
        Dudodade::MailTokenCommand = Dudodade::MailCAFile = "";
    }

private slots:
    // QtTest runs init before and cleanup after every test function, so each test gets fresh
    // settings, an empty store and its own error list.
    void init()
    {
        // No mail client settings on this machine, and none written beside the test.
        test::UsePrivateSettings(dir.path());
        errors.clear();
        // No desktop password store runs where the tests do.
        SetSecrets(std::make_unique<MemorySecretStore>());
        previous = SetErrorHandler([this](const std::string& m) { errors << QString::fromStdString(m); });
    }
    void cleanup() { SetErrorHandler(previous); }

    void formLooksAsSpecified()
    {
        TSendMailDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("Send"));
        QCOMPARE(dlg.size(), QSize(514, 390));
        QVERIFY(dlg.AddrBtn->isChecked());
        QCOMPARE(dlg.PageControl1->currentWidget(), dlg.AddrSheet);
        QCOMPARE(dlg.BodyMemo->toPlainText(), QString());
        // An empty body still splits into one empty line.
        QCOMPARE(sendmail::LinesOf(dlg.BodyMemo->toPlainText().toStdString()), std::vector<std::string>{""});

        TSendStatBox box;
        QCOMPARE(box.windowTitle(), QString("Sending Displayt"));
        QCOMPARE(box.size(), QSize(362, 60));
        QVERIFY(!(box.windowFlags() & Qt::WindowCloseButtonHint));
        // Modal, so that its Cancel button works while the send dialog is the
        // modal window.
        QCOMPARE(box.windowModality(), Qt::ApplicationModal);
        QCOMPARE(box.CancelBtn->text(), QString("Cancel"));
        QVERIFY(box.rect().contains(box.CancelBtn->geometry()));
        box.show();
        // close() leaves the box visible; the box ignores a plain close request.
        box.close();
        QVERIFY(box.isVisible());
        // The SMTP client starts with port 25 and report level 0.
        QCOMPARE(box.NMSMTP1->Port, 25);
        QCOMPARE(box.NMSMTP1->ReportLevel, 0);
    }

    void hostSetupFromSettingsAndBackOnClose()
    {
        SetSettings("mail.example.org", 587);
        {
            TSendMailDlg dlg;
            QCOMPARE(dlg.ServerUserIDEdit->text(), QString("ann"));
            QCOMPARE(dlg.ServerNameEdit->text(), QString("mail.example.org"));
            QCOMPARE(dlg.ServerPortEdit->text(), QString("587"));
            QCOMPARE(dlg.UserNameEdit->text(), QString("Ann Smith"));
            QCOMPARE(dlg.UserAddrEdit->text(), QString("ann@example.org"));
            dlg.ServerNameEdit->setText("other.example.org");
            // Leading spaces and trailing letters: the stored port becomes the leading integer,
            // 2525.
            dlg.ServerPortEdit->setText("  2525abc");
            dlg.UserNameEdit->setText("Ann");
            // A frame close stores nothing.
            dlg.reject();
            QCOMPARE(Dudodade::MailServerName, std::string("mail.example.org"));
            // Close accepts the dialog, and only this path writes the fields back to the settings.
            QTest::mouseClick(dlg.CloseBtn, Qt::LeftButton);
            QCOMPARE(dlg.result(), int(QDialog::Accepted));
        }
        // Checked after the block, so the written values outlive the dialog.
        QCOMPARE(Dudodade::MailServerName, std::string("other.example.org"));
        QCOMPARE(Dudodade::MailServerPort, 2525);
        QCOMPARE(Dudodade::MailUserName, std::string("Ann"));
    }

    void loginSettingsGoToTheFileAndThePasswordOnlyToTheStore()
    {
        SetSettings("mail.example.org", 587);
        // Non-ASCII letters check that the password comes back from the store unchanged.
        const QString password = "pa55-Wörd";
        {
            TSendMailDlg dlg;
            QCOMPARE(dlg.PasswordEdit->text(), QString());
            QCOMPARE(dlg.PasswordEdit->echoMode(), QLineEdit::Password);
            QCOMPARE(dlg.SecurityCombo->currentText(), QString("None"));
            QCOMPARE(dlg.AuthCombo->currentText(), QString("None"));
            // The memory store keeps nothing past the program: the page says so.
            QVERIFY(!dlg.SecretNoteLabel->isHidden());
            dlg.PasswordEdit->setText(password);
            // Index 1 of the security list is STARTTLS and index 2 of the authentication list is
            // OAuth 2, as the checks after the block confirm.
            dlg.SecurityCombo->setCurrentIndex(1);
            dlg.AuthCombo->setCurrentIndex(2);
            // Replaces the expert dialog, so the Expert button runs this callback and sets the
            // fields as if the user had entered them.
            dlg.ExpertDialog = [&dlg] {
                dlg.TokenCommand = "pass show mail";
                dlg.CAFile = "/etc/extra.pem";
            };
            QTest::mouseClick(dlg.ExpertBtn, Qt::LeftButton);
            QTest::mouseClick(dlg.CloseBtn, Qt::LeftButton);
        }
        QCOMPARE(Dudodade::MailSecurity, SmtpSecurity::StartTls);
        QCOMPARE(Dudodade::MailAuthentication, SmtpAuth::XOAuth2);
        QCOMPARE(Dudodade::MailTokenCommand, std::string("pass show mail"));
        QCOMPARE(Dudodade::MailCAFile, std::string("/etc/extra.pem"));
        // The password is kept in the secret store, under the server name and the user id.
        QCOMPARE(Secrets().Read(SecretKey("mail.example.org", "ann")), std::optional<std::string>(password.toStdString()));

        // Saved where an installed program keeps its settings, in a folder
        // of this test's; whatever was set before comes back.
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        const std::string program = Dudodade::ExecutablePath();
        // Both the config home and the executable path are changed before SaveSettings and
        // restored right after the file is read, so IniPath lands inside the test's folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        QVERIFY(QDir().mkpath(dir.filePath("bin")));
        Dudodade::SetExecutablePath(dir.filePath("bin/morvaine").toStdString());
        Dudodade::SaveSettings();
        const std::string ini = ReadAll(Dudodade::IniPath());
        Dudodade::SetExecutablePath(program);
        qputenv("XDG_CONFIG_HOME", configHome);
        QVERIFY(errors.isEmpty());
        // Enum values are written as lower-case words.
        QVERIFY(ini.find("MailSecurity=starttls") != std::string::npos);
        QVERIFY(ini.find("MailAuthentication=xoauth2") != std::string::npos);
        QVERIFY(ini.find("MailTokenCommand=pass show mail") != std::string::npos);
        // Neither the whole password nor its start appears anywhere in the file.
        QVERIFY(ini.find(password.toStdString()) == std::string::npos);
        QVERIFY(ini.find("pa55") == std::string::npos);

        // The next dialog finds it again; an emptied field forgets it.
        TSendMailDlg again;
        // A new dialog reads the password back from the store for the same server and user.
        QCOMPARE(again.PasswordEdit->text(), password);
        QCOMPARE(again.AuthCombo->currentText(), QString("OAuth 2 token"));
        again.PasswordEdit->clear();
        QTest::mouseClick(again.CloseBtn, Qt::LeftButton);
        // Closing with the field empty removes the stored entry instead of storing an empty
        // password.
        QCOMPARE(Secrets().Read(SecretKey("mail.example.org", "ann")), std::nullopt);
    }

    void expertSettingsDialog()
    {
        // The second argument decides whether the note about the password store is hidden: true
        // here hides it, and false at the end shows it.
        TMailExpertDlg dlg({"cmd", "/a.pem"}, true);
        QCOMPARE(dlg.TokenCommandEdit->text(), QString("cmd"));
        QVERIFY(dlg.SecretNoteLabel->isHidden());
        dlg.OpenDialog1 = [] { return QString("/chosen/ca.pem"); };
        QTest::mouseClick(dlg.BrowseBtn, Qt::LeftButton);
        // Value trims the spaces around the token command.
        dlg.TokenCommandEdit->setText("  oauth2 --token  ");
        QCOMPARE(dlg.Value().caFile, std::string("/chosen/ca.pem"));
        QCOMPARE(dlg.Value().tokenCommand, std::string("oauth2 --token"));
        // Cancelled browsing keeps the file.
        dlg.OpenDialog1 = [] { return QString(); };
        QTest::mouseClick(dlg.BrowseBtn, Qt::LeftButton);
        QCOMPARE(dlg.Value().caFile, std::string("/chosen/ca.pem"));
        QVERIFY(!TMailExpertDlg({}, false).SecretNoteLabel->isHidden());
    }

    void typingAProviderAddressFillsItsServer()
    {
        SetSettings("relay.example.org", 25);
        TSendMailDlg dlg;
        dlg.UserAddrEdit->selectAll();
        QTest::keyClicks(dlg.UserAddrEdit, "ann@gmail.com");
        QCOMPARE(dlg.ServerNameEdit->text(), QString("smtp.gmail.com"));
        QCOMPARE(dlg.ServerPortEdit->text(), QString("465"));
        QCOMPARE(dlg.SecurityCombo->currentText(), QString("SSL/TLS"));
        QCOMPARE(dlg.AuthCombo->currentText(), QString("Password"));
        // What the user changes afterwards stays while the provider does.
        dlg.ServerPortEdit->setText("587");
        dlg.SecurityCombo->setCurrentIndex(1);
        // Backspace and then 'm' retype the same address, so the provider is unchanged and the
        // user's edits to port and security stay.
        QTest::keyClick(dlg.UserAddrEdit, Qt::Key_Backspace);
        QTest::keyClicks(dlg.UserAddrEdit, "m");
        QCOMPARE(dlg.ServerPortEdit->text(), QString("587"));
        QCOMPARE(dlg.SecurityCombo->currentText(), QString("STARTTLS"));
        // Another provider brings its own server; an unknown one changes nothing.
        dlg.UserAddrEdit->selectAll();
        QTest::keyClicks(dlg.UserAddrEdit, "ann@web.de");
        QCOMPARE(dlg.ServerNameEdit->text(), QString("smtp.web.de"));
        dlg.UserAddrEdit->selectAll();
        // example.org is no known provider, so the server stays as the web.de address left it.
        QTest::keyClicks(dlg.UserAddrEdit, "ann@example.org");
        QCOMPARE(dlg.ServerNameEdit->text(), QString("smtp.web.de"));
        // Settings filled in by the program are no typing.
        SetSettings("relay.example.org", 25);
        // An address that comes from the settings does not trigger the provider lookup.
        Dudodade::MailUserAddr = "ann@gmail.com";
        TSendMailDlg filled;
        QCOMPARE(filled.ServerNameEdit->text(), QString("relay.example.org"));
    }

    void passwordLoginFromTheDialogReachesTheServer()
    {
        test::EnsureCoreApp();
        const std::string ok = "250 OK\r\n";
        // The peer greets, lists AUTH LOGIN PLAIN in its EHLO reply and accepts the login. It then
        // answers RSET, MAIL, RCPT and DATA, and finally the message.
        P peer(Script({{P::Send("220 hi\r\n")}, P::Answer("250-hi\r\n250 AUTH LOGIN PLAIN\r\n"),
                       P::Answer("235 welcome\r\n"), P::Answer(ok), P::Answer(ok), P::Answer(ok),
                       P::Answer("354 go\r\n"), {P::ReadData(), P::Send(ok)}}));
        SetSettings("127.0.0.1", peer.Port());
        TSendMailDlg dlg;
        // No wait after the sent notice, so the call returns once the message is through.
        dlg.SentNoticeMs = 0;
        // Index 1 chooses password login, which the client carries out with AUTH PLAIN, as the
        // bytes checked below show.
        dlg.AuthCombo->setCurrentIndex(1);
        dlg.PasswordEdit->setText("s3cret");
        dlg.ToAddressEdit->setText("bob@example.org");
        QStringList shown;
        // Collects every status text the box shows, so the test can check that no secret appears
        // in them.
        dlg.OnStatBoxCreated = [&](TSendStatBox& box) {
            connect(&box, &TSendStatBox::StatusShown, &box, [&](const QString& t) { shown << t; });
        };
        ModalWatcher watcher;
        dlg.SendBtnClick();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));
        const std::string got = peer.Finish();
        // "\0ann\0s3cret"
        QVERIFY2(got.rfind("EHLO [127.0.0.1]\r\nAUTH PLAIN AGFubgBzM2NyZXQ=\r\nRSET\r\nMAIL FROM:<ann@example.org>\r\n", 0) == 0,
                 got.c_str());
        QVERIFY(shown.contains("Your message has been tranfered."));
        for (const QString& t : shown)
            QVERIFY2(!t.contains("s3cret") && !t.contains("AGFubgBzM2NyZXQ="), qPrintable(t));
    }

    void failingTokenCommandIsShownAndNothingIsSent()
    {
        test::EnsureCoreApp();
        // Nobody listens there: a connection would fail with another message.
        SetSettings("127.0.0.1", 9);
        Dudodade::MailAuthentication = SmtpAuth::XOAuth2;
        // Prints to stderr and exits with 3; both the status and the text end up in the single
        // error.
        Dudodade::MailTokenCommand = "echo 'refresh token expired' >&2; exit 3";
        TSendMailDlg dlg;
        dlg.ToAddressEdit->setText("bob@example.org");
        ModalWatcher watcher;
        dlg.SendBtnClick();
        QCOMPARE(errors, QStringList{"The token command failed (exit status 3): refresh token expired"});
        // The dialog is enabled again after the failure.
        QVERIFY(dlg.isEnabled());
    }

    void leadingIntegers()
    {
        // Leading spaces are skipped and a sign is read. Digits stop at the first other character,
        // no digits give 0, and a value past the int range is capped at INT32_MAX.
        const std::pair<const char*, int> cases[] = {{"25", 25},     {"  587x", 587}, {"", 0},    {"abc", 0},
                                                     {"-12", -12},   {"+7", 7},       {"9 9", 9}, {"99999999999", INT32_MAX}};
        for (const auto& [text, value] : cases)
            QCOMPARE(LeadingInteger(text), value);
    }

    void resetReplacesTheTyping()
    {
        SetSettings("stored.example.org", 25);
        TSendMailDlg dlg;
        dlg.ServerNameEdit->setText("typed.example.org");
        dlg.UserAddrEdit->setText("typed@example.org");
        // Reset takes the stored settings again and overwrites what was typed in both fields.
        QTest::mouseClick(dlg.ResetServerBtn, Qt::LeftButton);
        QCOMPARE(dlg.ServerNameEdit->text(), QString("stored.example.org"));
        QCOMPARE(dlg.UserAddrEdit->text(), QString("ann@example.org"));
        QVERIFY(errors.isEmpty());
    }

    void pagesAndAttachments()
    {
        TSendMailDlg dlg;
        // The page buttons act as one exclusive group: the one pressed last is checked and shows
        // its page.
        QTest::mouseClick(dlg.SMTPBtn, Qt::LeftButton);
        QCOMPARE(dlg.PageControl1->currentWidget(), dlg.SMTPSheet);
        QTest::mouseClick(dlg.AttachmentsBtn, Qt::LeftButton);
        QCOMPARE(dlg.PageControl1->currentWidget(), dlg.AttachmentsSheet);
        QVERIFY(!dlg.AddrBtn->isChecked());

        QStringList offered = {"/a/one.jpg", "", "/a/one.jpg"};
        // Each Add click takes the next path: a file, then a cancelled choice, then the same file
        // again.
        dlg.OpenDialog1 = [&] { return offered.takeFirst(); };
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(dlg.AddBtn, Qt::LeftButton);
        // The empty answer adds nothing and the repeated path is added a second time, which gives
        // 2.
        QCOMPARE(dlg.AttachmentsList->count(), 2);
        // Nothing selected: Delete does nothing.
        dlg.AttachmentsList->clearSelection();
        dlg.AttachmentsList->setCurrentRow(-1);
        QTest::mouseClick(dlg.RemoveBtn, Qt::LeftButton);
        QCOMPARE(dlg.AttachmentsList->count(), 2);
        dlg.AttachmentsList->setCurrentRow(1);
        QTest::mouseClick(dlg.RemoveBtn, Qt::LeftButton);
        QCOMPARE(dlg.AttachmentsList->count(), 1);
    }

    void sendingAFileAttachesItAloneAndNamesTheSubject_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("subject");
        QTest::newRow("plain") << "/tmp/x/Picture.jpg" << "Picture.jpg";
        // Spaces and accents must survive QFile::encodeName and the way back.
        QTest::newRow("spaces and accents") << QString::fromUtf8("/tmp/Grüße an Anna.jpg")
                                            << QString::fromUtf8("Grüße an Anna.jpg");
    }

    void sendingAFileAttachesItAloneAndNamesTheSubject()
    {
        QFETCH(QString, path);
        QFETCH(QString, subject);
        // Constructing with a file path attaches just that file and names the subject after it.
        TSendMailDlg dlg(QFile::encodeName(path).toStdString(), nullptr);
        QCOMPARE(dlg.AttachmentsList->count(), 1);
        QCOMPARE(dlg.AttachmentsList->item(0)->text(), path);
        QCOMPARE(dlg.SubjetEdit->text(), subject);
        QVERIFY(dlg.ToAddressEdit->text().isEmpty());
    }

    void sendShowsEveryStage()
    {
        test::EnsureCoreApp();
        const std::string picture = dir.filePath("Picture.jpg").toStdString();
        // 30000 bytes of filler; the content is never decoded.
        std::ofstream(picture, std::ios::binary) << std::string(30000, 'j');
        const std::string ok = "250 OK\r\n";
        P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(ok), P::Answer(ok), P::Answer(ok), P::Answer(ok),
                       P::Answer("354 go\r\n"), {P::ReadData(), P::Send(ok)}}));
        SetSettings("127.0.0.1", peer.Port());
        TSendMailDlg dlg;
        // With the trailing x the port is read as its leading integer, and the stored setting
        // stays as it was, as checked at the end.
        dlg.ServerPortEdit->setText(QString::number(peer.Port()) + "x");
        dlg.AttachmentsList->addItem(QString::fromStdString(picture));
        dlg.SubjetEdit->setText("Picture.jpg");
        dlg.ToAddressEdit->setText("bob@example.org");
        dlg.BodyMemo->setPlainText("Hello\nBob");
        dlg.show();
        QStringList shown;
        QString first, closeCaption;
        bool dialogDisabled = false;
        int progressMax = -1, progress = -1;
        // The notice stays until Close is pressed (or ten minutes).
        dlg.SentNoticeMs = 600000;
        dlg.OnStatBoxCreated = [&](TSendStatBox& box) {
            first = box.StatusLabel->text();
            dialogDisabled = !dlg.isEnabled();
            connect(&box, &TSendStatBox::StatusShown, &box, [&](const QString& t) {
                shown << t;
                // At the final notice the button caption is recorded, and Cancel is pressed from
                // the event loop once this slot has returned.
                if (t.startsWith("The card was sent")) {
                    closeCaption = box.CancelBtn->text();
                    QTimer::singleShot(0, box.CancelBtn, [&box] { QTest::mouseClick(box.CancelBtn, Qt::LeftButton); });
                }
            });
            // Records the last value and the maximum of the progress bar.
            connect(box.ProgressBar1, &QProgressBar::valueChanged, &box, [&, bar = box.ProgressBar1](int v) {
                progress = v;
                progressMax = bar->maximum();
            });
        };
        QStringList notices;
        dlg.OnSent = [&](const QString& notice) { notices << notice; };
        ModalWatcher watcher;
        QTest::mouseClick(dlg.SendBtn, Qt::LeftButton);
        // OnSent is called exactly once, with the same notice the status box shows last.
        QCOMPARE(notices, QStringList{"The card was sent to bob@example.org."});
        QCOMPARE(first, QString("Connecting...."));
        // The send dialog is disabled while the status box is up.
        QVERIFY(dialogDisabled);
        const QString p = QString::fromStdString(picture);
        QCOMPARE(shown, (QStringList{"Connected", "Encoding... " + p, p + "Coding Completed", "Sending Message...",
                                     "Your message has been tranfered.", "The card was sent to bob@example.org."}));
        QCOMPARE(closeCaption, QString("Close"));
        // The bar's maximum exceeds the 30000 bytes of the file, so the bar counts the encoded
        // message, and it ends full.
        QVERIFY(progressMax > 40000);
        QCOMPARE(progress, progressMax);
        QVERIFY(errors.isEmpty());
        QVERIFY(watcher.Messages.isEmpty());
        QVERIFY(dlg.isEnabled());
        QCOMPARE(dlg.ToAddressEdit->text(), QString("bob@example.org"));
        QCOMPARE(dlg.AttachmentsList->count(), 1);
        const std::string got = peer.Finish();
        // Without authentication the client greets with HELO and the user id, then sends RSET
        // before MAIL FROM; the headers follow DATA and include an empty CC line.
        QVERIFY(got.rfind("HELO ann\r\nRSET\r\nMAIL FROM:<ann@example.org>\r\nRCPT TO:<bob@example.org>\r\nDATA\r\n"
                          "From: Ann Smith<ann@example.org>\r\nTo: bob@example.org\r\nCC: \r\nSubject: Picture.jpg\r\n",
                          0) == 0);
        // Line ends in the body become CRLF, and the body is followed by a separator that starts
        // with two dashes.
        QVERIFY(got.find("Hello\r\nBob\r\n--") != std::string::npos);
        // The connection is left without QUIT.
        QVERIFY(got.find("QUIT") == std::string::npos);
        // The settings are not touched by sending.
        QCOMPARE(Dudodade::MailServerPort, peer.Port());
    }

    void emptySenderEndsWithIncompleteHeader()
    {
        test::EnsureCoreApp();
        P peer(Script({{P::Send("220 hi\r\n")}, P::Answer("250 OK\r\n")}));
        SetSettings("127.0.0.1", peer.Port());
        TSendMailDlg dlg;
        dlg.UserAddrEdit->clear();
        dlg.ToAddressEdit->setText("bob@example.org");
        ModalWatcher watcher;
        dlg.SendBtnClick();
        // Without a sender the send stops after HELO, before RSET and MAIL, with a single error.
        QCOMPARE(errors, QStringList{"Incomplete Header"});
        QVERIFY(dlg.isEnabled());
        QCOMPARE(peer.Finish(), std::string("HELO ann\r\n"));
    }

    void refusedRecipientAndRefusedMessageAreShown()
    {
        test::EnsureCoreApp();
        const std::string ok = "250 OK\r\n";
        // The CC recipient is refused with 550, yet the send goes on to DATA, and the message
        // itself is then refused with 554.
        P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(ok), P::Answer(ok), P::Answer(ok), P::Answer(ok),
                       P::Answer("550 no such user\r\n"), P::Answer("354 go\r\n"),
                       {P::ReadData(), P::Send("554 Message refused\r\n")}}));
        SetSettings("127.0.0.1", peer.Port());
        TSendMailDlg dlg;
        dlg.ToAddressEdit->setText("bob@example.org");
        dlg.CCEdit->setText("Nobody <nobody@example.org>");
        QStringList notices;
        dlg.OnSent = [&](const QString& notice) { notices << notice; };
        ModalWatcher watcher;
        dlg.SendBtnClick();
        QVERIFY(notices.isEmpty());
        // The refused recipient and the failed message each give a box; the server's refusal text
        // goes to the error handler.
        QCOMPARE(watcher.Messages,
                 (QStringList{"Nobody <nobody@example.org>Unknown Host", "Processing Failure"}));
        QCOMPARE(errors, QStringList{"554 Message refused"});
        peer.Finish();
    }

    void refusedConnectionAndMissingAttachment()
    {
        test::EnsureCoreApp();
        int port;
        {
            // A peer is created and destroyed only to get a port that nobody listens on any more.
            P probe({});
            port = probe.Port();
        }
        SetSettings("127.0.0.1", port);
        {
            TSendMailDlg dlg;
            ModalWatcher watcher;
            QString status;
            dlg.OnStatBoxCreated = [&](TSendStatBox& box) {
                connect(&box, &TSendStatBox::StatusShown, &box, [&](const QString& t) { status = t; });
            };
            dlg.SendBtnClick();
            // One box: the reason. The status line says the rest.
            QCOMPARE(watcher.Messages, QStringList{});
            QCOMPARE(errors, QStringList{"Connection Failed"});
            QCOMPARE(status, QString("Fail connection"));
        }
        errors.clear();
        P peer(Script({{P::Send("220 hi\r\n")}, P::Answer("250 OK\r\n")}));
        SetSettings("127.0.0.1", peer.Port());
        TSendMailDlg dlg;
        const QString missing = dir.filePath("gone.jpg");
        dlg.AttachmentsList->addItem(missing);
        dlg.ToAddressEdit->setText("bob@example.org");
        ModalWatcher watcher;
        dlg.SendBtnClick();
        // The missing attachment gives one box with its path and one error, and the server
        // receives nothing after HELO.
        QCOMPARE(watcher.Messages, QStringList{missing + "Host Unfind"});
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].startsWith("Cannot open file") && errors[0].contains(missing), qPrintable(errors[0]));
        QCOMPARE(peer.Finish(), std::string("HELO ann\r\n"));
    }

    void cancelEndsTheSendAtOnce()
    {
        test::EnsureCoreApp();
        const std::string ok = "250 OK\r\n";
        struct Case {
            const char* name;
            std::vector<P::Step> script;
            std::string start, end; // of what the server gets
        } cases[] = {
            {"silent greeting", {P::Silence(5000)}, "", ""},
            {"silent after HELO", Script({{P::Send("220 hi\r\n"), P::ReadLine(), P::Silence(5000)}}), "HELO ann\r\n",
             "HELO ann\r\n"},
            {"silent after the data",
             Script({{P::Send("220 hi\r\n")}, P::Answer(ok), P::Answer(ok), P::Answer(ok), P::Answer(ok),
                     P::Answer("354 go\r\n"), {P::ReadData(), P::Silence(5000)}}),
             "HELO ann\r\nRSET\r\n", "\r\n.\r\n"},
        };
        for (const Case& c : cases) {
            errors.clear();
            P peer(c.script);
            SetSettings("127.0.0.1", peer.Port());
            TSendMailDlg dlg;
            dlg.ToAddressEdit->setText("bob@example.org");
            // As the Send E-Mail command shows it.
            dlg.setWindowModality(Qt::ApplicationModal);
            dlg.show();
            ModalWatcher watcher;
            // The send dialog and the status box are modal here and are left open, while anything
            // else is noted as unexpected. Leaving them open works only because the watcher skips
            // a window it has already seen.
            watcher.Other = [&](QWidget* w) {
                if (!qobject_cast<TSendMailDlg*>(w) && !qobject_cast<TSendStatBox*>(w))
                    watcher.Messages << QString("unexpected ") + w->metaObject()->className();
            };
            QString status;
            dlg.OnStatBoxCreated = [&](TSendStatBox& box) {
                // The default time-out stays: only Cancel ends these waits in time.
                QCOMPARE(box.NMSMTP1->ReadLnTimeOut, 120000);
                // Through the window system, which drops clicks on windows a
                // modal one blocks.
                QTimer::singleShot(300, box.CancelBtn, [&box] {
                    QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {}, box.CancelBtn->geometry().center());
                });
            };
            dlg.SendBtnClick();
            // The user's own choice needs no message.
            QVERIFY2(errors.isEmpty(), qPrintable(c.name + (": " + errors.join(", "))));
            QVERIFY2(watcher.Messages.isEmpty(), qPrintable(watcher.Messages.join(", ")));
            QVERIFY(dlg.isEnabled());
            // Nothing after the cancel, QUIT least of all.
            const std::string got = peer.Finish();
            // The first case expects nothing at all, so both of its checks compare with empty
            // strings.
            QVERIFY2(got.rfind(c.start, 0) == 0, c.name);
            QVERIFY2(got.size() >= c.end.size() && got.substr(got.size() - c.end.size()) == c.end, c.name);
        }
    }

    // The server hanging up, babbling or falling silent at each stage: the
    // send ends within its time-out with a message, and the status box goes.
    void serverFaultsEndTheSendAndCloseTheStatusBox()
    {
        test::EnsureCoreApp();
        const std::string ok = "250 OK\r\n";
        // A good dialogue in groups: the greeting, then the replies to HELO, RSET, MAIL, RCPT and
        // DATA.
        const std::vector<std::vector<P::Step>> good = {{P::Send("220 hi\r\n")}, P::Answer(ok), P::Answer(ok),
                                                        P::Answer(ok),          P::Answer(ok),
                                                        P::Answer("354 go\r\n")};
        // The first `stage` steps of a good dialogue, then the fault.
        const auto upTo = [&](size_t stage, std::vector<P::Step> fault) {
            std::vector<P::Step> script;
            // upTo(3, fault) keeps the greeting and the HELO and RSET replies and then adds the
            // fault, as in "closed after MAIL".
            for (size_t i = 0; i < stage; ++i)
                script.insert(script.end(), good[i].begin(), good[i].end());
            script.insert(script.end(), fault.begin(), fault.end());
            return script;
        };
        // 1 << 20 = 1048576 bytes, sent as a single reply line.
        const std::string megabyte(1 << 20, 'x');
        const struct Case {
            const char* name;
            std::vector<P::Step> script;
        } cases[] = {
            {"closed after connecting", upTo(0, {P::Close()})},
            {"closed after the greeting", upTo(1, {P::Close()})},
            {"closed after HELO", upTo(1, {P::ReadLine(), P::Close()})},
            {"closed after MAIL", upTo(3, {P::ReadLine(), P::Close()})},
            {"closed after RCPT", upTo(4, {P::ReadLine(), P::Close()})},
            {"closed after DATA", upTo(5, {P::ReadLine(), P::Close()})},
            {"closed in the middle of the data", upTo(6, {P::ReadLine(), P::Close()})},
            {"closed before the final reply", upTo(6, {P::ReadData(), P::Close()})},
            {"garbage", upTo(3, {P::ReadLine(), P::Send("\x01\x02 what?\r\n"), P::Silence(3000)})},
            {"a line of 1 MB", upTo(2, {P::ReadLine(), P::Send(megabyte + "\r\n"), P::Silence(3000)})},
            {"nothing at all", {P::Silence(3000)}},
        };
        for (const Case& c : cases) {
            errors.clear();
            P peer(c.script);
            SetSettings("127.0.0.1", peer.Port());
            TSendMailDlg dlg;
            dlg.ToAddressEdit->setText("bob@example.org");
            ModalWatcher watcher;
            QPointer<TSendStatBox> statBox;
            dlg.OnStatBoxCreated = [&](TSendStatBox& box) {
                // A 500 ms read time-out lets every silent case end well inside the 2500 ms limit
                // checked below.
                box.NMSMTP1->ReadLnTimeOut = 500;
                statBox = &box;
            };
            QElapsedTimer took;
            took.start();
            dlg.SendBtnClick();
            QVERIFY2(took.elapsed() < 2500, c.name);
            // Each case must report something, and no message may be blank or come from an
            // unexpected dialog.
            QVERIFY2(!errors.isEmpty() || !watcher.Messages.isEmpty(), c.name);
            for (const QString& m : errors + watcher.Messages)
                QVERIFY2(!m.trimmed().isEmpty() && !m.startsWith("unexpected"), qPrintable(c.name + (": " + m)));
            // The QPointer is null once the box is deleted, so a deleted box passes as well as a
            // hidden one.
            QVERIFY2(!statBox || !statBox->isVisible(), c.name);
            QVERIFY(dlg.isEnabled());
            peer.Finish();
        }
    }

    void invalidHostAsksOnceForAnother()
    {
        test::EnsureCoreApp();
        // Names under .invalid never resolve, so both the first name and the second one fail.
        SetSettings("no-such-host.invalid", 25);
        TSendMailDlg dlg;
        ModalWatcher watcher;
        QStringList asked;
        watcher.Other = [&](QWidget* w) {
            auto* input = qobject_cast<QDialog*>(w);
            if (!input)
                return;
            asked << w->windowTitle();
            // The question's line edit gets another name that fails as well.
            if (auto* edit = w->findChild<QLineEdit*>())
                edit->setText("still-no-host.invalid");
            input->accept();
        };
        dlg.SendBtnClick();
        // Asked once only: the second failure ends with an error instead of a second question.
        QCOMPARE(asked, QStringList{"Invalid Host"});
        QCOMPARE(errors, QStringList{"Null Remote Address"});
    }

    void sendMailCommandAttachesTheCardAndRemovesIt()
    {
        const QString install = dir.filePath("install/");
        const QString runtime = dir.filePath("runtime"), temp = dir.filePath("tmp");
        for (const QString& folder : {install, runtime, temp})
            QDir().mkpath(folder);
        // Owner-only permissions on the runtime folder.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR"), oldTemp = qgetenv("TMPDIR");
        // The environment points at the test's folders and is restored once the form is gone.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(temp));
        // Links another user could plant where the picture used to go.
        const QString victim = dir.filePath("victim.ziv");
        std::ofstream(victim.toStdString(), std::ios::binary) << "the user's own card";
        for (const QString& folder : {install, temp})
            QVERIFY(QFile::link(victim, QDir(folder).filePath("Picture.jpg")));
        const std::string previousInstall = InstallDir;
        InstallDir = install.toStdString();
        std::string sent, expected;
        QString folderSeen;
        mode_t folderMode = 0;
        {
            // No template browser at start: only the send dialog may open.
            TMainForm::QueueStartUpCommand = false;
            TMainForm form;
            QVERIFY(form.CmSendMail->isEnabled());
            QVERIFY(form.SendMailBtn->isEnabled());
            // The expected bytes come from writing the same card with WriteMailPicture.
            WriteMailPicture(form.ObjMgr, dir.filePath("expected.jpg").toStdString());
            expected = ReadAll(dir.filePath("expected.jpg").toStdString());
            QStringList attachments;
            QString subject;
            ModalWatcher watcher;
            watcher.Other = [&](QWidget* w) {
                auto* dlg = qobject_cast<TSendMailDlg*>(w);
                if (!dlg) {
                    attachments << QString("unexpected ") + w->metaObject()->className();
                    if (auto* other = qobject_cast<QDialog*>(w))
                        other->reject();
                    return;
                }
                for (int i = 0; i < dlg->AttachmentsList->count(); ++i)
                    attachments << dlg->AttachmentsList->item(i)->text();
                subject = dlg->SubjetEdit->text();
                if (!attachments.isEmpty()) {
                    // The attachment is read while the dialog is still open, because the folder is
                    // removed afterwards.
                    sent = ReadAll(attachments[0].toStdString());
                    folderSeen = QFileInfo(attachments[0]).absolutePath();
                    struct stat st {};
                    // lstat does not follow links, so a mode is recorded only for a real folder;
                    // otherwise folderMode stays 0 and the check below fails.
                    if (::lstat(QFile::encodeName(folderSeen).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                        folderMode = st.st_mode & 07777;
                }
                dlg->reject();
            };
            form.CmSendMail->trigger();
            QCOMPARE(attachments.size(), 1);
            QCOMPARE(QFileInfo(attachments[0]).fileName(), QString("Picture.jpg"));
            QCOMPARE(subject, QString("Picture.jpg"));
        }
        InstallDir = previousInstall;
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        qputenv("TMPDIR", oldTemp);
        // A folder of this send's own, in the user's runtime folder, gone
        // with the dialog.
        QCOMPARE(QFileInfo(folderSeen).absolutePath(), QFileInfo(runtime).absoluteFilePath());
        // Mode 0700 lets only the owner enter the folder.
        QCOMPARE(folderMode, mode_t(0700));
        QVERIFY(!QFileInfo::exists(folderSeen));
        // The runtime folder is left with nothing in it at all.
        QVERIFY(QDir(runtime).isEmpty());
        QVERIFY(!expected.empty());
        QVERIFY(sent == expected);
        QCOMPARE(ReadAll(victim.toStdString()), std::string("the user's own card"));
        QVERIFY(errors.isEmpty());
    }

    // After a send the main window's status bar names the addresses typed.
    void mainWindowSaysWhereTheCardWent()
    {
        const QString runtime = dir.filePath("runtime-sent");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const std::string ok = "250 OK\r\n";
        P peer(Script({{P::Send("220 hi\r\n")}, P::Answer(ok), P::Answer(ok), P::Answer(ok), P::Answer(ok),
                       P::Answer(ok), P::Answer("354 go\r\n"), {P::ReadData(), P::Send(ok)}}));
        // No start-up command, so only the send dialog opens.
        TMainForm::QueueStartUpCommand = false;
        TMainForm form;
        // After the window has read the settings of its own.
        SetSettings("127.0.0.1", peer.Port());
        ModalWatcher watcher;
        // Fills To and CC and sends from inside the modal dialog, then closes it.
        watcher.Other = [&](QWidget* w) {
            if (auto* dlg = qobject_cast<TSendMailDlg*>(w)) {
                dlg->SentNoticeMs = 0;
                dlg->ToAddressEdit->setText("bob@example.org");
                dlg->CCEdit->setText("carol@example.org");
                dlg->SendBtnClick();
            }
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
        };
        form.CmSendMail->trigger();
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        QVERIFY(watcher.Messages.isEmpty());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        // The status bar lists the To and CC addresses, joined with a comma and a space.
        QCOMPARE(form.statusBar()->currentMessage(),
                 QString("The card was sent to bob@example.org, carol@example.org."));
        QVERIFY(!form.statusBar()->isHidden());
        peer.Finish();
    }

    void sendMailCommandWithoutAPictureOpensNoDialog()
    {
        const QString runtime = dir.filePath("runtime-none");
        QDir().mkpath(runtime);
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QStringList opened;
        {
            TMainForm::QueueStartUpCommand = false;
            TMainForm form;
            // Too small to be drawn at 150 pixels per inch.
            form.ObjMgr.SetCardSize(1, form.ObjMgr.CardHeight());
            ModalWatcher watcher;
            watcher.Other = [&](QWidget* w) {
                opened << w->metaObject()->className();
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
            };
            form.CmSendMail->trigger();
        }
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
        // No dialog opens; a single error is reported instead, and the runtime folder stays empty.
        QCOMPARE(opened, QStringList{});
        QCOMPARE(errors.size(), 1);
        QVERIFY(QDir(runtime).isEmpty());
    }
};

QTEST_MAIN(SendMailDlgTest)
#include "SendMailDlgTest.moc"
