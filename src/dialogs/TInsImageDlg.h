// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "dialogs/DialogValues.h"

#include <QDialog>

#include <array>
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
class TPMultiImageBox;

// "Insert Image File": drive, folder and file lists for picture files, the
// shortcut buttons to the clip-art folders of the program and of the example
// CD, and the chosen file decoded in the preview with its size.
class TInsImageDlg : public QDialog {
    Q_OBJECT
public:
    // installDir ends in "/"; its "Image" folder is the HDPathBtn shortcut.
    explicit TInsImageDlg(const std::string& installDir, QWidget* parent = nullptr);
    // Drives (for the CD and the drive box) and home folder given, for tests.
    TInsImageDlg(const std::string& installDir, const DriveList& drives, const std::string& home,
                 QWidget* parent = nullptr);

    // Shows the dialog at a folder: the file chosen with what the preview
    // decoded of it, nothing on Cancel.
    static std::optional<ChosenPicture> Run(QWidget* parent, const std::string& installDir,
                                            const std::string& folder);
    ChosenPicture Result() const;

    // The selected file's name, or the mask; a path typed here is taken by OK.
    QLineEdit* FileNameEdit;
    // The folder list: the folders from the drive's root down to the current
    // one, then its subfolders; activating an entry opens it.
    QListWidget* DirectoryListBox1;
    QListWidget* FileListBox1;
    QComboBox* DriveComboBox1;
    QPushButton* HDPathBtn;
    std::array<QPushButton*, 14> CDBtn;
    TPMultiImageBox* PreviewBox;
    QLabel* FileSizeLabel;
    QPushButton* NetDiskBtn;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // The desktop's own file dialog; the picture chosen there is inserted.
    QPushButton* BrowseBtn;

    // Full path of the last file selected; empty until one is.
    std::string ChosenPath;
    // The CD buttons' folders; entry n belongs to CDBtn[n].
    std::vector<std::string> CDPathList;

    // The folder list's directory.
    const std::string& Directory() const { return directory_; }
    // Shows a folder (its nearest existing ancestor when it is gone): drive,
    // folder list and file list follow, then the file list's selection rule.
    // Shown without one, the dialog lists the program's clip art.
    void SetDirectory(const std::string& folder);

    void FormActivate();
    void CDBtnClick(int n);
    void HDPathBtnClick();
    void FileListBox1Change();
    void FileListBox1DblClick();
    void OKBtnClick();
    void BrowseBtnClick();
    void reject() override { done(2); }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    std::string installDir_;
    std::string home_;
    const DriveList& drives_;
    std::string directory_;
    std::vector<std::string> roots_;
    bool inChange_ = false;

    void Build();
    void FillDirectoryList();
    void FillFileList();
    // A path typed into FileNameEdit: true when it names a picture that is now
    // chosen and shown; a folder is opened instead, anything else reported.
    bool OpenTypedPath(const std::string& typed);
};

} // namespace morvaine
