// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TOpenZIVDlg.h"

#include "dialogs/FolderBrowsing.h"
#include "dialogs/SystemFileDialog.h"

#include "dialogs/DibImage.h"
#include "rules/OpenCardRules.h"
#include "document/FoldedCard.h"
#include "document/ObjManager.h"
#include "platform/Drives.h"
#include "platform/ErrorDisplay.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace morvaine {

// The home folder is the user's home directory, and the drives are the system's.
TOpenZIVDlg::TOpenZIVDlg(QWidget* parent) : QDialog(parent), home_(LocalPath(QDir::homePath()))
{
    Build(DriveList::System());
}

// The caller gives the drives and home folder in place of the system's.
TOpenZIVDlg::TOpenZIVDlg(const DriveList& drives, const std::string& home, QWidget* parent)
    : QDialog(parent), home_(home)
{
    Build(drives);
}

void TOpenZIVDlg::Build(const DriveList& drives)
{
    setObjectName("OpenZIVDlg");
    setWindowTitle(QStringLiteral("Open File"));

    FileNameEdit = new QLineEdit(QStringLiteral("*.ziv"), this);
    FileNameEdit->setObjectName("FileNameEdit");
    FileNameEdit->setReadOnly(true);
    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName("FileListBox1");
    FileListBox1->setMinimumSize(180, 200);
    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setMinimumSize(200, 200);
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName("DriveComboBox1");

    PreviewBox = new QLabel(this);
    PreviewBox->setObjectName("PreviewBox");
    PreviewBox->setFixedSize(177, 153);
    PreviewBox->setAlignment(Qt::AlignCenter);
    auto* previewFrame = new QFrame(this);
    previewFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    previewFrame->setLineWidth(1);
    auto* previewLayout = new QVBoxLayout(previewFrame);
    previewLayout->setContentsMargins(1, 1, 1, 1);
    previewLayout->addWidget(PreviewBox);

    LabelWidth = new QLabel(QStringLiteral("0"), this);
    LabelWidth->setObjectName("LabelWidth");
    LabelHeight = new QLabel(QStringLiteral("0"), this);
    LabelHeight->setObjectName("LabelHeight");
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    NetDiskBtn = new QPushButton(QStringLiteral("Network"), this);
    NetDiskBtn->setObjectName("NetDiskBtn");
    // There is no network-drive dialog to offer on this platform.
    NetDiskBtn->hide();
    BrowseBtn = new QPushButton(QStringLiteral("Browse\u2026"), this);
    BrowseBtn->setObjectName("BrowseBtn");
    BrowseBtn->setAutoDefault(false);

    auto* fileColumn = new QVBoxLayout;
    fileColumn->addWidget(new QLabel(QStringLiteral("File name:"), this));
    fileColumn->addWidget(FileNameEdit);
    fileColumn->addWidget(FileListBox1, 1);

    auto* folderColumn = new QVBoxLayout;
    folderColumn->addWidget(new QLabel(QStringLiteral("Folders:"), this));
    folderColumn->addWidget(DirectoryListBox1, 1);
    folderColumn->addWidget(new QLabel(QStringLiteral("Drives:"), this));
    folderColumn->addWidget(DriveComboBox1);

    auto* sizes = new QGridLayout;
    sizes->addWidget(new QLabel(QStringLiteral("Width:"), this), 0, 0);
    sizes->addWidget(LabelWidth, 0, 1);
    sizes->addWidget(new QLabel(QStringLiteral("Height:"), this), 1, 0);
    sizes->addWidget(LabelHeight, 1, 1);
    sizes->setColumnStretch(1, 1);

    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(new QLabel(QStringLiteral("Preview:"), this));
    previewColumn->addWidget(previewFrame);
    previewColumn->addLayout(sizes);
    previewColumn->addStretch(1);
    previewColumn->addWidget(OKBtn);
    previewColumn->addWidget(CancelBtn);
    previewColumn->addWidget(NetDiskBtn);
    previewColumn->addSpacing(8);
    previewColumn->addWidget(BrowseBtn);

    auto* row = new QHBoxLayout(this);
    row->addLayout(fileColumn, 1);
    row->addLayout(folderColumn, 1);
    row->addLayout(previewColumn);

    // The file list comes first in the tab order.
    setTabOrder(FileListBox1, FileNameEdit);
    setTabOrder(FileNameEdit, DirectoryListBox1);
    setTabOrder(DirectoryListBox1, DriveComboBox1);
    setTabOrder(DriveComboBox1, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, BrowseBtn);
    FileListBox1->setFocus();

    // roots_ is built from the drives, the home folder and a removable-mount test. The drive combo
    // and SetDirectory both work from it.
    roots_ = OpenDriveRoots(drives.Drives(), home_, [](const DriveEntry& d) { return IsRemovableMount(d); });
    FillDriveCombo(*DriveComboBox1, roots_, home_);

    connect(FileListBox1, &QListWidget::currentRowChanged, this, [this] { FileListBox1Change(); });
    connect(FileListBox1, &QListWidget::itemActivated, this, [this] { FileListBox1DblClick(); });
    connect(DirectoryListBox1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SetDirectory(LocalPath(item->data(Qt::UserRole).toString())); });
    connect(DriveComboBox1, &QComboBox::activated, this,
            [this](int index) { SetDirectory(LocalPath(DriveComboBox1->itemData(index).toString())); });
    connect(OKBtn, &QPushButton::clicked, this, &TOpenZIVDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TOpenZIVDlg::reject);
    connect(BrowseBtn, &QPushButton::clicked, this, &TOpenZIVDlg::BrowseBtnClick);

    // Nothing is listed yet: the caller names the folder to show, and a card
    // of a list the user never saw must not become the chosen one.
    resize(sizeHint().expandedTo(QSize(640, 400)));
}

void TOpenZIVDlg::showEvent(QShowEvent* e)
{
    // When nothing was set before showing, the home folder is listed, or "/" when there is none.
    // ChosenPath is then taken from the list's current item, or emptied.
    if (directory_.empty())
        SetDirectory(home_.empty() ? "/" : home_);
    // What is chosen comes from the list the user sees now.
    ChosenPath = FileListBox1->currentItem() ? ChosenCardPath(directory_, LocalPath(FileListBox1->currentItem()->text()))
                                             : std::string();
    QDialog::showEvent(e);
}

void TOpenZIVDlg::SetDirectory(const std::string& folder)
{
    // The second argument, home_ checked against "/", is what ExistingFolder falls back on when
    // folder cannot be used.
    directory_ = ExistingFolder(folder, ExistingFolder(home_, "/"));
    const std::string drive = DriveOf(directory_, roots_);
    // The drive is found by item data. When none matches, the combo keeps its entry.
    const int index = DriveComboBox1->findData(Local(drive));
    if (index >= 0)
        DriveComboBox1->setCurrentIndex(index);
    FillDirectoryList();
    FillFileList();
}

void TOpenZIVDlg::FillDirectoryList()
{
    FillFolderList(*DirectoryListBox1, DriveOf(directory_, roots_), directory_);
}

void TOpenZIVDlg::FillFileList()
{
    // inChange_ keeps the per-row handler quiet during the refill. One call at the end then
    // selects, names and previews the file.
    inChange_ = true;
    FileListBox1->clear();
    for (const std::string& name : CardFilesIn(directory_))
        FileListBox1->addItem(Local(name));
    inChange_ = false;
    FileListBox1Change();
}

void TOpenZIVDlg::FileListBox1Change()
{
    if (inChange_)
        return;
    // With no files, the name box shows the wildcard again.
    if (FileListBox1->count() == 0) {
        FileNameEdit->setText(QStringLiteral("*.ziv"));
        return;
    }
    if (FileListBox1->currentRow() < 0) {
        // Selecting raises this handler again, which does the rest.
        FileListBox1->setCurrentRow(0);
        return;
    }
    const QString name = FileListBox1->currentItem()->text();
    FileNameEdit->setText(name);
    // ChosenPath follows the selection, so OK opens the file shown in the name box.
    ChosenPath = ChosenCardPath(directory_, LocalPath(name));
    ShowPreview(ChosenPath);
}

void TOpenZIVDlg::ShowPreview(const std::string& path)
{
    Dib thumbnail;
    Point size{};
    bool read = false;
    try {
        // The flat-card preview is tried first, then the folded-card one. An exception is shown
        // and then treated as unreadable.
        read = ReadCardPreview(path, thumbnail, size) || ReadFoldedPreview(path, thumbnail, size);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    if (!read) {
        // Not a card (or unreadable): no picture and no size.
        PreviewBox->clear();
        LabelWidth->clear();
        LabelHeight->clear();
        return;
    }
    PreviewBox->setPixmap(QPixmap::fromImage(DibToImage(thumbnail)));
    // The sizes are formatted with the user's decimal and grouping separators.
    const NumberSeparators separators = UserNumberSeparators();
    LabelWidth->setText(Local(CardSizeText(size.x, separators)));
    LabelHeight->setText(Local(CardSizeText(size.y, separators)));
}

void TOpenZIVDlg::FileListBox1DblClick()
{
    OKBtnClick();
}

void TOpenZIVDlg::OKBtnClick()
{
    // OK with nothing chosen takes the first listed file. With an empty list, the dialog still
    // closes with an empty ChosenPath.
    if (ChosenPath.empty() && FileListBox1->count() > 0) {
        if (FileListBox1->currentRow() < 0)
            FileListBox1->setCurrentRow(0);
        ChosenPath = ChosenCardPath(directory_, LocalPath(FileListBox1->currentItem()->text()));
    }
    done(1);
}

void TOpenZIVDlg::BrowseBtnClick()
{
    const std::string path = ChooseExistingFile(this, QStringLiteral("Open File"), directory_, CardNameFilters(),
                                                FilePreview::CardThumbnail);
    if (path.empty())
        return;
    // Its folder becomes the one remembered, as a folder chosen here would.
    const size_t slash = path.find_last_of('/');
    // The folder part is worked out as in TNewFormDlg, with a root file keeping "/".
    SetDirectory(slash == 0 ? "/" : path.substr(0, slash));
    ChosenPath = path;
    // A file chosen by browsing closes the dialog at once, as accepted.
    done(1);
}

std::optional<ChosenFile> TOpenZIVDlg::Run(QWidget* parent, const std::string& folder)
{
    TOpenZIVDlg dialog(parent);
    // The folder is set before exec, so showEvent does not replace it with the home folder.
    dialog.SetDirectory(folder);
    if (dialog.exec() != 1)
        return std::nullopt;
    // Only exec() returning 1, from OK, a double click or a browsed file, gives a result.
    return dialog.Result();
}

} // namespace morvaine
