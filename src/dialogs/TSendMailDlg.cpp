// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TSendMailDlg.h"

#include "mail/Dudodade.h"
#include "mail/ProviderPresets.h"
#include "mail/SecretStore.h"
#include "mail/MailTexts.h"
#include "mail/SendMailRules.h"
#include "dialogs/MailSetupTexts.h"
#include "dialogs/TMailExpertDlg.h"
#include "dialogs/TSendStatBox.h"
#include "platform/ErrorDisplay.h"
#include "platform/NumberFormat.h"
#include "widgets/SvgArt.h"
#include "widgets/TTexturedPanel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <exception>
#include <memory>

namespace morvaine {

namespace {

// toStdString yields UTF-8; Local below decodes UTF-8 with the explicit length, so the two convert
// back and forth.
std::string Std(const QString& s)
{
    return s.toStdString();
}

QString Local(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// These helpers place widgets at fixed pixel positions; the dialog has no layouts and a fixed size
// to match.
QLabel* AddLabel(QWidget* parent, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLineEdit* AddEdit(QWidget* parent, const char* name, QRect geometry)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(geometry);
    return edit;
}

QPushButton* AddButton(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // With auto-default off, pressing Enter in a line edit does not click one of these buttons.
    button->setAutoDefault(false);
    return button;
}

// Text with its trailing line end dropped: server replies end in CR LF.
std::string Shown(std::string text)
{
    // Any run of trailing CR and LF characters is removed, in any mix; an empty text stays empty.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The choices of the Authentication box, in its order.
const SmtpAuth AuthChoices[] = {SmtpAuth::None, SmtpAuth::Auto, SmtpAuth::XOAuth2};

// For the three values in AuthChoices this is its inverse, so AuthChoices[AuthIndex(a)] gives back
// a.
int AuthIndex(SmtpAuth auth)
{
    // A mechanism named in the settings file by hand is a password login.
    switch (auth) {
    case SmtpAuth::None: return 0;
    case SmtpAuth::XOAuth2: return 2;
    default: return 1;
    }
}

QComboBox* AddCombo(QWidget* parent, const char* name, const QStringList& items, QRect geometry)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items);
    combo->setGeometry(geometry);
    return combo;
}

} // namespace

TSendMailDlg::TSendMailDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("SendMailDlg");
    setWindowTitle("Send");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                   Qt::WindowCloseButtonHint);
    // 514 by 390 pixels, the frame all the absolute geometries below are laid out in.
    setFixedSize(514, 390);

    Background = new TTexturedPanel(this);
    Background->setGeometry(rect());
    // The texture is rendered at the screen's device pixel ratio so it stays sharp on high-density
    // displays.
    Background->SetTexture(RenderSvg(":/images/paper.svg", QSize(32, 32), devicePixelRatioF()));

    fcButtonGroup1 = new QButtonGroup(this);
    // Only one page button can be checked; the ids 0, 1 and 2 given below equal the order the
    // pages are added to PageControl1, which fcButtonGroup1Change relies on.
    fcButtonGroup1->setExclusive(true);
    AddrBtn = AddButton(Background, "AddrBtn", "Recipient", QRect(10, 10, 120, 28));
    AttachmentsBtn = AddButton(Background, "AttachmentsBtn", "Attached File", QRect(134, 10, 120, 28));
    SMTPBtn = AddButton(Background, "SMTPBtn", "Host Setup", QRect(258, 10, 120, 28));
    int index = 0;
    for (QPushButton* b : {AddrBtn, AttachmentsBtn, SMTPBtn}) {
        b->setCheckable(true);
        fcButtonGroup1->addButton(b, index++);
    }
    AddrBtn->setChecked(true);

    PageControl1 = new QStackedWidget(Background);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(10, 44, 494, 152);
    PageControl1->setFrameShape(QFrame::StyledPanel);

    // The sheets start without a parent; adding them to the stacked widget reparents them, so the
    // dialog still owns them.
    AddrSheet = new QWidget;
    AddrSheet->setObjectName("AddrSheet");
    AddLabel(AddrSheet, "Recipent:", QRect(12, 16, 90, 24));
    ToAddressEdit = AddEdit(AddrSheet, "ToAddressEdit", QRect(104, 16, 374, 24));
    AddLabel(AddrSheet, "CC:", QRect(12, 60, 90, 24));
    CCEdit = AddEdit(AddrSheet, "CCEdit", QRect(104, 60, 374, 24));
    AddLabel(AddrSheet, "BCC:", QRect(12, 104, 90, 24));
    BCCEdit = AddEdit(AddrSheet, "BCCEdit", QRect(104, 104, 374, 24));

    AttachmentsSheet = new QWidget;
    AttachmentsSheet->setObjectName("AttachmentsSheet");
    AttachmentsList = new QListWidget(AttachmentsSheet);
    AttachmentsList->setObjectName("AttachmentsList");
    AttachmentsList->setGeometry(10, 10, 370, 130);
    AddBtn = AddButton(AttachmentsSheet, "AddBtn", "Add", QRect(392, 10, 88, 28));
    RemoveBtn = AddButton(AttachmentsSheet, "RemoveBtn", "Delete", QRect(392, 46, 88, 28));

    SMTPSheet = new QWidget;
    SMTPSheet->setObjectName("SMTPSheet");
    const char* const labels[] = {"SMTP Account    :", "SMTP Server Name:", "SMTP Server Port:", "Real Name:",
                                  "E-Mail Address:"};
    const char* const names[] = {"ServerUserIDEdit", "ServerNameEdit", "ServerPortEdit", "UserNameEdit",
                                 "UserAddrEdit"};
    QLineEdit** const edits[] = {&ServerUserIDEdit, &ServerNameEdit, &ServerPortEdit, &UserNameEdit, &UserAddrEdit};
    // Five rows 27 pixels apart, at y 8, 35, 62, 89 and 116; the port row (i = 2) sits at y 62,
    // where the security box is placed beside it.
    for (int i = 0; i < 5; ++i) {
        AddLabel(SMTPSheet, labels[i], QRect(12, 8 + i * 27, 130, 24));
        *edits[i] = AddEdit(SMTPSheet, names[i], QRect(144, 8 + i * 27, 236, 24));
    }
    ResetServerBtn = AddButton(SMTPSheet, "ResetServerBtn", "Reset", QRect(392, 8, 88, 28));
    // The password sits beside the account, the security beside the port.
    ServerUserIDEdit->setGeometry(144, 8, 124, 24);
    PasswordEdit = AddEdit(SMTPSheet, "PasswordEdit", QRect(272, 8, 108, 24));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setPlaceholderText("Password");
    ServerPortEdit->setGeometry(144, 62, 56, 24);
    AddLabel(SMTPSheet, "Security:", QRect(208, 62, 62, 24));
    SecurityCombo = AddCombo(SMTPSheet, "SecurityCombo", {"None", "STARTTLS", "SSL/TLS"}, QRect(272, 62, 108, 24));
    AddLabel(SMTPSheet, "Authentication:", QRect(392, 38, 96, 18));
    AuthCombo = AddCombo(SMTPSheet, "AuthCombo", {"None", "Password", "OAuth 2 token"}, QRect(392, 56, 96, 24));
    ExpertBtn = AddButton(SMTPSheet, "ExpertBtn", "Expert...", QRect(392, 84, 96, 26));
    SecretNoteLabel = AddLabel(SMTPSheet, mailsetup::ShortSessionOnlyNote, QRect(392, 112, 96, 36));
    SecretNoteLabel->setObjectName("SecretNoteLabel");
    SecretNoteLabel->setWordWrap(true);
    SecretNoteLabel->setToolTip(mailsetup::SessionOnlyNote);
    QFont small = SecretNoteLabel->font();
    // The note is drawn at 80 per cent of the normal point size to fit its 96 by 36 pixel box.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    SecretNoteLabel->setFont(small);

    PageControl1->addWidget(AddrSheet);
    PageControl1->addWidget(AttachmentsSheet);
    PageControl1->addWidget(SMTPSheet);
    // Page 0 matches AddrBtn being the checked button.
    PageControl1->setCurrentIndex(0);

    AddLabel(Background, "Title:", QRect(10, 204, 48, 24));
    SubjetEdit = AddEdit(Background, "SubjetEdit", QRect(60, 204, 444, 24));
    BodyMemo = new QPlainTextEdit(Background);
    BodyMemo->setObjectName("BodyMemo");
    BodyMemo->setGeometry(10, 236, 494, 108);
    // One empty line to start with: an empty memo.
    BodyMemo->setPlainText(QString());

    SendBtn = AddButton(Background, "SendBtn", "Send", QRect(318, 352, 90, 28));
    CloseBtn = AddButton(Background, "CloseBtn", "Close", QRect(414, 352, 90, 28));

    // Default file picker: the first selected file, or an empty string when cancelled or nothing
    // was picked.
    OpenDialog1 = [this] {
        QFileDialog dialog(this, "Add Attached File");
        dialog.setObjectName("OpenDialog1");
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter("All files (*)");
        dialog.setDefaultSuffix("*");
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };

    connect(fcButtonGroup1, &QButtonGroup::idClicked, this, &TSendMailDlg::fcButtonGroup1Change);
    connect(AddBtn, &QPushButton::clicked, this, &TSendMailDlg::AddBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TSendMailDlg::RemoveBtnClick);
    connect(ResetServerBtn, &QPushButton::clicked, this, &TSendMailDlg::ResetServerBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &TSendMailDlg::CloseBtnClick);
    connect(ExpertBtn, &QPushButton::clicked, this, &TSendMailDlg::ExpertBtnClick);
    // textEdited fires only on user typing, not on setText, so FillHostSetup filling the address
    // does not apply a preset.
    connect(UserAddrEdit, &QLineEdit::textEdited, this, &TSendMailDlg::UserAddrEditChange);
    // The expert dialog gets the current token command and CA file and whether the secret store
    // persists; on accept both are copied back here, reaching the settings only when
    // StoreHostSetup runs.
    ExpertDialog = [this] {
        if (auto r = TMailExpertDlg::Run(this, {TokenCommand, CAFile}, Secrets().Persistent())) {
            TokenCommand = r->tokenCommand;
            CAFile = r->caFile;
        }
    };
    connect(SendBtn, &QPushButton::clicked, this, &TSendMailDlg::SendBtnClick);

    FormCreate();
    ToAddressEdit->setFocus();
}

TSendMailDlg::~TSendMailDlg() = default;

void TSendMailDlg::FormCreate()
{
    FillHostSetup();
}

void TSendMailDlg::FillHostSetup()
{
    // Every field is loaded from the program's stored mail settings, so this also discards unsaved
    // edits on the page.
    ServerUserIDEdit->setText(Local(Dudodade::MailServerUserId));
    ServerNameEdit->setText(Local(Dudodade::MailServerName));
    ServerPortEdit->setText(QString::number(Dudodade::MailServerPort));
    UserNameEdit->setText(Local(Dudodade::MailUserName));
    UserAddrEdit->setText(Local(Dudodade::MailUserAddr));
    const auto preset = PresetForAddress(Dudodade::MailUserAddr);
    // Seeding presetServer_ from the stored address keeps a later edit of an address at the same
    // provider from overwriting the stored server.
    presetServer_ = preset ? preset->server : "";
    // The security value is used directly as the combo index, which depends on the enum following
    // the order None, STARTTLS, SSL/TLS.
    SecurityCombo->setCurrentIndex(int(Dudodade::MailSecurity));
    AuthCombo->setCurrentIndex(AuthIndex(Dudodade::MailAuthentication));
    TokenCommand = Dudodade::MailTokenCommand;
    CAFile = Dudodade::MailCAFile;
    SecretStore& secrets = Secrets();
    // The password is looked up in the secret store under a key made from server and account; when
    // there is none the field is empty.
    PasswordEdit->setText(
        Local(secrets.Read(SecretKey(Dudodade::MailServerName, Dudodade::MailServerUserId)).value_or("")));
    SecretNoteLabel->setVisible(!secrets.Persistent());
}

void TSendMailDlg::StoreHostSetup()
{
    Dudodade::MailServerUserId = Std(ServerUserIDEdit->text());
    Dudodade::MailServerName = Std(ServerNameEdit->text());
    // Only the leading digits of the port text are taken as the number.
    Dudodade::MailServerPort = LeadingInteger(Std(ServerPortEdit->text()));
    Dudodade::MailUserName = Std(UserNameEdit->text());
    Dudodade::MailUserAddr = Std(UserAddrEdit->text());
    Dudodade::MailSecurity = SmtpSecurity(SecurityCombo->currentIndex());
    // The combo always has one of its three items current, so the index stays within AuthChoices.
    Dudodade::MailAuthentication = AuthChoices[AuthCombo->currentIndex()];
    Dudodade::MailTokenCommand = TokenCommand;
    Dudodade::MailCAFile = CAFile;
    // The key is built from the server and account just stored; an empty password field removes
    // the entry under that key instead of saving an empty one.
    const std::string key = SecretKey(Dudodade::MailServerName, Dudodade::MailServerUserId);
    if (PasswordEdit->text().isEmpty())
        Secrets().Remove(key);
    else
        Secrets().Write(key, Std(PasswordEdit->text()));
}

void TSendMailDlg::ExpertBtnClick()
{
    if (ExpertDialog)
        ExpertDialog();
}

void TSendMailDlg::UserAddrEditChange(const QString& text)
{
    // Only a change of provider fills in: what the user set for the same
    // provider stays, also when the address passes through other text on
    // the way.
    const auto preset = PresetForAddress(Std(text));
    // E.g. typing a second address at the provider already filled in finds the same server in
    // presetServer_ and changes nothing.
    if (!preset || presetServer_ == preset->server)
        return;
    presetServer_ = preset->server;
    ServerNameEdit->setText(preset->server);
    ServerPortEdit->setText(QString::number(preset->port));
    SecurityCombo->setCurrentIndex(int(preset->security));
    // Every provider wants a login.
    if (AuthCombo->currentIndex() == 0)
        AuthCombo->setCurrentIndex(AuthIndex(SmtpAuth::Auto));
}

void TSendMailDlg::fcButtonGroup1Change(int index)
{
    PageControl1->setCurrentIndex(index);
}

void TSendMailDlg::AddBtnClick()
{
    // With no picker set, adding behaves as a cancelled dialog.
    const QString path = OpenDialog1 ? OpenDialog1() : QString();
    if (!path.isEmpty())
        AttachmentsList->addItem(path);
}

void TSendMailDlg::RemoveBtnClick()
{
    const int row = AttachmentsList->currentRow();
    // A current row that is not selected is left alone, as is an empty list.
    if (row < 0 || !AttachmentsList->currentItem() || !AttachmentsList->currentItem()->isSelected())
        return;
    // takeItem hands the item's ownership back, so it is deleted here.
    delete AttachmentsList->takeItem(row);
}

void TSendMailDlg::ResetServerBtnClick()
{
    try {
        // On failure the message is shown and the fields keep what they show; on success they are
        // refilled from the defaults just read.
        Dudodade::ReadMailClientDefaults();
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    FillHostSetup();
}

void TSendMailDlg::CloseBtnClick()
{
    // Only this button stores the page; Escape and the window's close button go through reject,
    // not overridden here, and store nothing.
    StoreHostSetup();
    accept();
}

void TSendMailDlg::SendBtnClick()
{
    // The dialog is disabled and a wait cursor set for the whole send; both are undone after the
    // try block, whether it sent or failed.
    setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<TSendStatBox> box;
    bool sent = false;
    // Collected before sending: trimmed, non-empty recipient texts of all three fields, used only
    // for the OnSent notice.
    std::vector<std::string> typed;
    for (const QLineEdit* field : {ToAddressEdit, CCEdit, BCCEdit})
        if (const QString address = field->text().trimmed(); !address.isEmpty())
            typed.push_back(Std(address));
    try {
        // Owned by the application, not by this dialog.
        box = std::make_unique<TSendStatBox>();
        TNMSMTP& smtp = *box->NMSMTP1;
        smtp.Host = Std(ServerNameEdit->text());
        smtp.Port = LeadingInteger(Std(ServerPortEdit->text()));
        smtp.UserID = Std(ServerUserIDEdit->text());
        smtp.Security = SmtpSecurity(SecurityCombo->currentIndex());
        smtp.Auth = AuthChoices[AuthCombo->currentIndex()];
        // The login name is always the account field.
        smtp.AuthUser = smtp.UserID;
        smtp.CAFile = CAFile;
        // LoginSecret gets the chosen mechanism, the typed password and the token command, and its
        // result becomes the client's password.
        smtp.Password = sendmail::LoginSecret(smtp.Auth, Std(PasswordEdit->text()), TokenCommand);
        box->StatusLabel->setText(QString::fromUtf8(MailTexts::Text(118)));
        // It has no parent to be placed over: centre it on this dialog.
        box->move(mapToGlobal(rect().center()) - QPoint(box->width() / 2, box->height() / 2));
        box->show();
        // The hook runs before connecting, so an observer sees the box for the whole send.
        if (OnStatBoxCreated)
            OnStatBoxCreated(*box);
        // A failed connection throws before the message is filled in and nothing is sent.
        smtp.Connect();
        TPostMessage& m = smtp.PostMessage;
        m.FromAddress = Std(UserAddrEdit->text());
        m.FromName = Std(UserNameEdit->text());
        m.Subject = Std(SubjetEdit->text());
        // Each field's text goes in untrimmed, also when it is empty.
        m.ToAddress.push_back(Std(ToAddressEdit->text()));
        m.ToBlindCarbonCopy.push_back(Std(BCCEdit->text()));
        m.ToCarbonCopy.push_back(Std(CCEdit->text()));
        for (int i = 0; i < AttachmentsList->count(); ++i)
            m.Attachments.push_back(Std(AttachmentsList->item(i)->text()));
        // The body text is split into lines for the message.
        m.Body = sendmail::LinesOf(Std(BodyMemo->toPlainText()));
        smtp.SendMail();
        sent = true;
    } catch (const std::exception& e) {
        // A send the user cancelled needs no message.
        if (!box || !box->Cancelled())
            ShowError(Shown(e.what()));
    }
    QGuiApplication::restoreOverrideCursor();
    // Before it goes, the box says where the card went.
    if (sent)
        box->ShowSent(Local(sendmail::SentNotice(box->NMSMTP1->AcceptedRecipients)), SentNoticeMs);
    // Destroying the client drops the connection without QUIT.
    box.reset();
    setEnabled(true);
    // OnSent runs only after a send that went through, once the box is gone and the dialog enabled
    // again.
    if (sent && OnSent)
        OnSent(Local(sendmail::SentNotice(typed)));
}

TSendMailDlg::TSendMailDlg(const std::string& attachment, QWidget* parent) : TSendMailDlg(parent)
{
    // decodeName turns the local 8-bit file name encoding into a QString.
    const QString path = QFile::decodeName(attachment.c_str());
    AttachmentsList->clear();
    AttachmentsList->addItem(path);
    // Only the file name, without its folder, becomes the subject.
    SubjetEdit->setText(QFileInfo(path).fileName());
}

void TSendMailDlg::Run(QWidget* parent, const std::string& attachment, std::function<void(const QString&)> onSent)
{
    // exec() blocks until the dialog closes; any sends happen inside it, and onSent is called for
    // each one that went through.
    TSendMailDlg dialog(attachment, parent);
    dialog.OnSent = std::move(onSent);
    dialog.exec();
}

} // namespace morvaine
