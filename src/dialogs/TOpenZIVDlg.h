// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "dialogs/DialogValues.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace morvaine {

class DriveList;

// "Open File": drive, folder and file lists for card files, with the chosen
// card's thumbnail and size read from its header.
class TOpenZIVDlg : public QDialog {
    Q_OBJECT
public:
    explicit TOpenZIVDlg(QWidget* parent = nullptr);
    // Drives and home folder given, for tests.
    TOpenZIVDlg(const DriveList& drives, const std::string& home, QWidget* parent = nullptr);

    // Shows the dialog at a folder: the card file chosen, nothing on Cancel.
    static std::optional<ChosenFile> Run(QWidget* parent, const std::string& folder);
    ChosenFile Result() const { return {directory_, ChosenPath}; }

    QLineEdit* FileNameEdit;
    // The folder list: the folders from the drive's root down to the current
    // one, then its subfolders; activating an entry opens it.
    QListWidget* DirectoryListBox1;
    QComboBox* DriveComboBox1;
    QListWidget* FileListBox1;
    QLabel* PreviewBox;
    QLabel* LabelWidth;
    QLabel* LabelHeight;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* NetDiskBtn;
    // The desktop's own file dialog; the card chosen there is opened.
    QPushButton* BrowseBtn;

    // Full path of the last card file selected; empty until one is.
    std::string ChosenPath;

    // The folder list's directory.
    const std::string& Directory() const { return directory_; }
    // Shows a folder (its nearest existing ancestor when it is gone): drive,
    // folder list and file list follow, then the file list's selection rule.
    // Shown without one, the dialog lists the home folder.
    void SetDirectory(const std::string& folder);

    void FileListBox1Change();
    void FileListBox1DblClick();
    void OKBtnClick();
    void BrowseBtnClick();
    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::string directory_;
    std::string home_;
    std::vector<std::string> roots_;
    bool inChange_ = false;

    void Build(const DriveList& drives);
    void FillDirectoryList();
    void FillFileList();
    void ShowPreview(const std::string& path);
};

} // namespace morvaine
