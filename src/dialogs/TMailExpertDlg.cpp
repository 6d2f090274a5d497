// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TMailExpertDlg.h"

#include "dialogs/MailSetupTexts.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace morvaine {

TMailExpertDlg::TMailExpertDlg(const Result& current, bool persistent, QWidget* parent) : QDialog(parent)
{
    setObjectName("MailExpertDlg");
    setWindowTitle("Expert Mail Settings");
    auto* grid = new QGridLayout(this);
    TokenCommandEdit = new QLineEdit(QString::fromStdString(current.tokenCommand), this);
    TokenCommandEdit->setObjectName("TokenCommandEdit");
    TokenCommandEdit->setPlaceholderText("e.g. pass show mail/token");
    TokenCommandEdit->setToolTip("For an OAuth 2 token: run through /bin/sh, its first output line is the token");
    CAFileEdit = new QLineEdit(QString::fromStdString(current.caFile), this);
    CAFileEdit->setObjectName("CAFileEdit");
    CAFileEdit->setToolTip("Certificates trusted besides the system's, in PEM format");
    BrowseBtn = new QPushButton("Browse...", this);
    BrowseBtn->setObjectName("BrowseBtn");
    grid->addWidget(new QLabel("Token command:", this), 0, 0);
    grid->addWidget(TokenCommandEdit, 0, 1, 1, 2);
    grid->addWidget(new QLabel("CA file:", this), 1, 0);
    grid->addWidget(CAFileEdit, 1, 1);
    grid->addWidget(BrowseBtn, 1, 2);
    SecretNoteLabel = new QLabel(mailsetup::SessionOnlyNote, this);
    SecretNoteLabel->setObjectName("SecretNoteLabel");
    SecretNoteLabel->setWordWrap(true);
    // The note about secrets lasting only for this session is shown only when persistent is false,
    // that is, when passwords do not outlive the program.
    SecretNoteLabel->setVisible(!persistent);
    grid->addWidget(SecretNoteLabel, 2, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 3, 0, 1, 3);
    setMinimumWidth(460);

    // Kept as a replaceable function so a test can supply a path without a real file dialog; it
    // opens at whatever CAFileEdit currently holds.
    OpenDialog1 = [this] {
        return QFileDialog::getOpenFileName(this, "CA File", CAFileEdit->text(),
                                            "Certificates (*.pem *.crt *.cer);;All files (*)");
    };
    connect(BrowseBtn, &QPushButton::clicked, this, &TMailExpertDlg::BrowseBtnClick);
    // OK and Cancel only close the dialog; the entered values are read through Value after exec
    // returns, so an edit is never applied while the dialog is open.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TMailExpertDlg::Result TMailExpertDlg::Value() const
{
    // Both fields are trimmed at both ends, so a field holding only spaces comes back as "".
    return {TokenCommandEdit->text().trimmed().toStdString(), CAFileEdit->text().trimmed().toStdString()};
}

void TMailExpertDlg::BrowseBtnClick()
{
    // An unset OpenDialog1 counts as a cancel; an empty path leaves the CA field as it was.
    const QString path = OpenDialog1 ? OpenDialog1() : QString();
    if (!path.isEmpty())
        CAFileEdit->setText(path);
}

std::optional<TMailExpertDlg::Result> TMailExpertDlg::Run(QWidget* parent, const Result& current, bool persistent)
{
    TMailExpertDlg dialog(current, persistent, parent);
    // Anything but Accepted, including closing the window, gives nullopt, so the caller keeps its
    // current settings.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Value();
}

} // namespace morvaine
