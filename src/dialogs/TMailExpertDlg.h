// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace morvaine {

// The mail settings few users need: the command that prints an OAuth 2 token
// and an extra CA file to trust.
class TMailExpertDlg : public QDialog {
    Q_OBJECT
public:
    struct Result {
        std::string tokenCommand;
        std::string caFile;
    };

    // persistent: whether passwords outlive the program; the dialog says so
    // when they do not.
    TMailExpertDlg(const Result& current, bool persistent, QWidget* parent = nullptr);
    static std::optional<Result> Run(QWidget* parent, const Result& current, bool persistent);

    QLineEdit *TokenCommandEdit, *CAFileEdit;
    QPushButton *BrowseBtn, *OKBtn, *CancelBtn;
    QLabel* SecretNoteLabel;
    // Runs the file dialog for the CA file; "" when cancelled. Tests replace it.
    std::function<QString()> OpenDialog1;

    Result Value() const;
    void BrowseBtnClick();
};

} // namespace morvaine
