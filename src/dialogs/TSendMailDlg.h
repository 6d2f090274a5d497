// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

#include <functional>
#include <string>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace morvaine {

class TSendStatBox;
class TTexturedPanel;

// "Send": recipients, attachments and the server settings of one or more
// sends of the card. Each send runs through its own TSendStatBox.
class TSendMailDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSendMailDlg(QWidget* parent = nullptr);
    // Sending a picture file: it is the one attachment, its file name the subject.
    TSendMailDlg(const std::string& attachment, QWidget* parent);

    // Shows the dialog for a picture file until it is closed; the dialog
    // sends by itself. onSent hears of each send that went through.
    static void Run(QWidget* parent, const std::string& attachment,
                    std::function<void(const QString&)> onSent = {});
    ~TSendMailDlg() override;

    TTexturedPanel* Background;
    QButtonGroup* fcButtonGroup1;
    QPushButton *AddrBtn, *AttachmentsBtn, *SMTPBtn;
    QStackedWidget* PageControl1;
    QWidget *AddrSheet, *AttachmentsSheet, *SMTPSheet;
    QLineEdit *ToAddressEdit, *CCEdit, *BCCEdit;
    QListWidget* AttachmentsList;
    QPushButton *AddBtn, *RemoveBtn;
    QLineEdit *ServerUserIDEdit, *ServerNameEdit, *ServerPortEdit, *UserNameEdit, *UserAddrEdit;
    QPushButton* ResetServerBtn;
    // Beside the account; kept in the secret store, never in the settings file.
    QLineEdit* PasswordEdit;
    QComboBox* SecurityCombo; // None, STARTTLS, SSL/TLS
    QComboBox* AuthCombo;     // None, Password, OAuth 2 token
    QPushButton* ExpertBtn;   // token command and CA file
    QLabel* SecretNoteLabel;  // shown when passwords do not outlive the program
    // The expert settings as last accepted.
    std::string TokenCommand, CAFile;
    // Runs the expert settings dialog; tests replace it.
    std::function<void()> ExpertDialog;
    QLineEdit* SubjetEdit;
    QPlainTextEdit* BodyMemo;
    QPushButton *SendBtn, *CloseBtn;

    // Runs the "Add Attached File" dialog; "" when cancelled. Tests replace it.
    std::function<QString()> OpenDialog1;
    // Called with each status box as it is shown (tests watch it).
    std::function<void(TSendStatBox&)> OnStatBoxCreated;
    // How long the status box says where the card went before it closes.
    int SentNoticeMs = 2500;
    // After each send that went through: "The card was sent to ..." with the
    // addresses as typed.
    std::function<void(const QString& notice)> OnSent;

    void FormCreate();
    void fcButtonGroup1Change(int index);
    void AddBtnClick();
    void RemoveBtnClick();
    void ResetServerBtnClick();
    void ExpertBtnClick();
    // Typing a sender address of a known provider fills in its server.
    void UserAddrEditChange(const QString& text);
    void CloseBtnClick();
    void SendBtnClick();

private:
    void FillHostSetup();
    // The Host Setup page into the settings, the password into the store.
    void StoreHostSetup();
    // The server of the provider last filled in, or of the stored address.
    std::string presetServer_;
};

} // namespace morvaine
