// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TInsImageDlg.h"

#include "dialogs/FolderBrowsing.h"
#include "dialogs/SystemFileDialog.h"

#include "rules/InsImageRules.h"
#include "rules/OpenCardRules.h"
#include "dialogs/TPMultiImageBox.h"
#include "platform/BusyCursor.h"
#include "platform/Drives.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace morvaine {

namespace {

// One caption per CD button, in button order.
const char* const CdCaptions[CdButtonCount] = {"0", "1", "2", "3", "4", "5", "6",
                                               "7", "8", "9", "A", "B", "C", "D"};

} // namespace

// Uses the real home folder and the system's drives; the second constructor takes both as given.
TInsImageDlg::TInsImageDlg(const std::string& installDir, QWidget* parent)
    : QDialog(parent), installDir_(installDir), home_(LocalPath(QDir::homePath())), drives_(DriveList::System())
{
    Build();
}

TInsImageDlg::TInsImageDlg(const std::string& installDir, const DriveList& drives, const std::string& home,
                           QWidget* parent)
    : QDialog(parent), installDir_(installDir), home_(home), drives_(drives)
{
    Build();
}

void TInsImageDlg::Build()
{
    setObjectName("InsImageDlg");
    setWindowTitle(QStringLiteral("Insert Image File"));

    FileNameEdit = new QLineEdit(QString::fromLatin1(PictureFileMask), this);
    FileNameEdit->setObjectName("FileNameEdit");
    // The mask is longer than the box, so its start is shown.
    FileNameEdit->setCursorPosition(0);
    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName("FileListBox1");
    FileListBox1->setMinimumSize(190, 240);
    DirectoryListBox1 = new QListWidget(this);
    DirectoryListBox1->setObjectName("DirectoryListBox1");
    DirectoryListBox1->setMinimumSize(200, 240);
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName("DriveComboBox1");

    HDPathBtn = new QPushButton(style()->standardIcon(QStyle::SP_DriveHDIcon), QString(), this);
    HDPathBtn->setObjectName("HDPathBtn");
    HDPathBtn->setToolTip(QString::fromLatin1(HdButtonHint));
    HDPathBtn->setFixedSize(32, 28);
    HDPathBtn->setAutoDefault(false);
    // The CD buttons stay hidden until FormActivate finds the example CD and shows one per picture
    // folder.
    for (int n = 0; n < CdButtonCount; ++n) {
        CDBtn[n] = new QPushButton(QString::fromLatin1(CdCaptions[n]), this);
        CDBtn[n]->setObjectName(QStringLiteral("CDBtn%1").arg(n));
        CDBtn[n]->setFixedSize(28, 28);
        CDBtn[n]->setAutoDefault(false);
        CDBtn[n]->hide();
    }
    // FormActivate replaces this tooltip with the folder's own hint when it shows the button.
    CDBtn[0]->setToolTip(QString::fromLatin1(CdButtonHint));

    PreviewBox = new TPMultiImageBox(this);
    PreviewBox->setObjectName("PreviewBox");
    PreviewBox->setFixedSize(200, 170);
    auto* previewFrame = new QFrame(this);
    previewFrame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* previewLayout = new QVBoxLayout(previewFrame);
    previewLayout->setContentsMargins(1, 1, 1, 1);
    previewLayout->addWidget(PreviewBox);

    FileSizeLabel = new QLabel(QStringLiteral("1.0KB"), this);
    FileSizeLabel->setObjectName("FileSizeLabel");
    NetDiskBtn = new QPushButton(QStringLiteral("Network"), this);
    NetDiskBtn->setObjectName("NetDiskBtn");
    // There is no network-drive dialog to offer on this platform.
    NetDiskBtn->hide();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setAutoDefault(false);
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

    // The clip-art shortcuts: the program's own folder, then the CD's.
    auto* shortcuts = new QHBoxLayout;
    shortcuts->setSpacing(2);
    shortcuts->addWidget(new QLabel(QStringLiteral("Clip art:"), this));
    shortcuts->addSpacing(4);
    shortcuts->addWidget(HDPathBtn);
    shortcuts->addSpacing(6);
    for (QPushButton* b : CDBtn)
        shortcuts->addWidget(b);
    shortcuts->addStretch(1);

    auto* size = new QHBoxLayout;
    size->addWidget(new QLabel(QStringLiteral("File Size:"), this));
    size->addWidget(FileSizeLabel, 1);

    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(new QLabel(QStringLiteral("Preview:"), this));
    previewColumn->addWidget(previewFrame);
    previewColumn->addLayout(size);
    previewColumn->addStretch(1);
    previewColumn->addWidget(OKBtn);
    previewColumn->addWidget(CancelBtn);
    previewColumn->addWidget(NetDiskBtn);
    previewColumn->addSpacing(8);
    previewColumn->addWidget(BrowseBtn);

    auto* lists = new QHBoxLayout;
    lists->addLayout(fileColumn, 1);
    lists->addLayout(folderColumn, 1);
    lists->addLayout(previewColumn);

    auto* column = new QVBoxLayout(this);
    column->addLayout(lists, 1);
    column->addLayout(shortcuts);

    setTabOrder(FileListBox1, FileNameEdit);
    setTabOrder(FileNameEdit, DirectoryListBox1);
    setTabOrder(DirectoryListBox1, DriveComboBox1);
    setTabOrder(DriveComboBox1, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, BrowseBtn);
    FileListBox1->setFocus();

    // Drive roots come from the drive list, with removable mounts told apart by IsRemovableMount.
    // The combo lists them with the home folder.
    roots_ = OpenDriveRoots(drives_.Drives(), home_, [](const DriveEntry& d) { return IsRemovableMount(d); });
    FillDriveCombo(*DriveComboBox1, roots_, home_);

    // Refilling the list also changes the current row; inChange_ silences this handler while
    // FillFileList works.
    connect(FileListBox1, &QListWidget::currentRowChanged, this, [this] { FileListBox1Change(); });
    connect(FileListBox1, &QListWidget::itemActivated, this, [this] { FileListBox1DblClick(); });
    // Folder items keep their full path in UserRole, apart from the text shown.
    connect(DirectoryListBox1, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { SetDirectory(LocalPath(item->data(Qt::UserRole).toString())); });
    connect(DriveComboBox1, &QComboBox::activated, this,
            [this](int index) { SetDirectory(LocalPath(DriveComboBox1->itemData(index).toString())); });
    connect(HDPathBtn, &QPushButton::clicked, this, &TInsImageDlg::HDPathBtnClick);
    for (int n = 0; n < CdButtonCount; ++n)
        connect(CDBtn[n], &QPushButton::clicked, this, [this, n] { CDBtnClick(n); });
    connect(OKBtn, &QPushButton::clicked, this, &TInsImageDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TInsImageDlg::reject);
    connect(BrowseBtn, &QPushButton::clicked, this, &TInsImageDlg::BrowseBtnClick);

    // Nothing is listed yet: the caller names the folder to show, and a file
    // of a list the user never saw must not become the chosen one.
    resize(sizeHint().expandedTo(QSize(700, 440)));
}

// Run names the folder before exec; a dialog shown without one opens the installed Image folder.
void TInsImageDlg::showEvent(QShowEvent* e)
{
    if (directory_.empty())
        SetDirectory(installDir_ + "Image");
    // What is chosen comes from the list the user sees now.
    ChosenPath = FileListBox1->currentItem() ? ChosenCardPath(directory_, LocalPath(FileListBox1->currentItem()->text()))
                                             : std::string();
    QDialog::showEvent(e);
}

bool TInsImageDlg::event(QEvent* e)
{
    // The CD buttons follow the medium each time the dialog becomes active.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

void TInsImageDlg::FormActivate()
{
    // Buttons and paths are reset first, so a removed CD leaves no button behind.
    for (QPushButton* b : CDBtn)
        b->hide();
    CDPathList.clear();
    std::string cdRoot;
    if (!FindExampleCD(drives_, cdRoot))
        return;
    const std::vector<CdFolder> folders = CdPictureFolders(cdRoot);
    // Button n and CDPathList[n] stand for the same folder, which CDBtnClick relies on.
    for (size_t n = 0; n < folders.size(); ++n) {
        CDPathList.push_back(folders[n].Path);
        CDBtn[n]->setToolTip(Local(folders[n].Hint));
        CDBtn[n]->show();
    }
}

void TInsImageDlg::CDBtnClick(int n)
{
    // Guards against indices with no listed path.
    if (n >= 0 && size_t(n) < CDPathList.size())
        SetDirectory(CDPathList[size_t(n)]);
}

void TInsImageDlg::HDPathBtnClick()
{
    SetDirectory(installDir_ + "Image");
}

void TInsImageDlg::SetDirectory(const std::string& folder)
{
    // A missing folder falls back to the home folder, and failing that to the root.
    directory_ = ExistingFolder(folder, ExistingFolder(home_, "/"));
    // The drive combo follows the folder; with no match it keeps its selection.
    const int index = DriveComboBox1->findData(Local(DriveOf(directory_, roots_)));
    if (index >= 0)
        DriveComboBox1->setCurrentIndex(index);
    FillDirectoryList();
    FillFileList();
}

void TInsImageDlg::FillDirectoryList()
{
    FillFolderList(*DirectoryListBox1, DriveOf(directory_, roots_), directory_);
}

void TInsImageDlg::FillFileList()
{
    inChange_ = true;
    FileListBox1->clear();
    for (const std::string& name : PictureFilesIn(directory_))
        FileListBox1->addItem(Local(name));
    inChange_ = false;
    // One update after the refill, instead of one per item.
    FileListBox1Change();
}

void TInsImageDlg::FileListBox1Change()
{
    if (inChange_)
        return;
    if (FileListBox1->count() == 0) {
        FileNameEdit->setText(QString::fromLatin1(PictureFileMask));
        // The mask is longer than the box: show its start.
        FileNameEdit->setCursorPosition(0);
        return;
    }
    // With no row current, the first is selected.
    if (FileListBox1->currentRow() < 0) {
        // Selecting raises this handler again, which does the rest.
        FileListBox1->setCurrentRow(0);
        return;
    }
    const QString name = FileListBox1->currentItem()->text();
    FileNameEdit->setText(name);
    ChosenPath = ChosenCardPath(directory_, LocalPath(name));
    uint64_t bytes = 0;
    // Fills bytes, and returns an empty string when the file can be previewed.
    const std::string problem = PictureFileProblem(ChosenPath, bytes);
    if (!problem.empty()) {
        // A preview of the file before would stand for this one.
        PreviewBox->Clear();
        ShowError(problem);
        return;
    }
    FileSizeLabel->setText(Local(FileSizeText(bytes, UserNumberSeparators())));
    try {
        // The busy cursor shows while the file loads. A load error is reported, and the dialog
        // stays usable.
        BusyCursor busy;
        PreviewBox->LoadFromFile(ChosenPath);
    } catch (const Error& e) {
        ShowError(e.what());
    }
}

void TInsImageDlg::FileListBox1DblClick()
{
    OKBtnClick();
}

// typed must not be empty; both callers check. A leading ~ is the home folder, and a relative path
// is taken from the listed folder. For example, "~/art/cat.bmp" with home "/home/u" gives folder
// "/home/u/art" and name "cat.bmp". It returns true only when a picture ended up in the preview.
bool TInsImageDlg::OpenTypedPath(const std::string& typed)
{
    std::string path = typed;
    if (path == "~" || path.starts_with("~/"))
        path = home_ + path.substr(1);
    else if (path[0] != '/')
        path = ChosenCardPath(directory_, path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        ShowError("Cannot open file \"" + path + "\". " + std::string(strerror(errno)));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        // A folder opens, as a folder chosen in the list does.
        SetDirectory(path);
        // false keeps the dialog open on the folder.
        return false;
    }
    const size_t slash = path.find_last_of('/');
    // A file directly in the root has its slash at 0, so its folder is "/".
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const QString name = Local(path.substr(slash + 1));
    SetDirectory(folder);
    const QList<QListWidgetItem*> found = FileListBox1->findItems(name, Qt::MatchExactly);
    if (found.isEmpty()) {
        ShowError("\"" + path + "\" is not one of the picture files this dialog lists (" +
                  std::string(PictureFileMask) + ").");
        return false;
    }
    // Selecting it shows it, or says why it cannot be shown.
    FileListBox1->setCurrentItem(found.first());
    return !PreviewBox->Picture().Empty();
}

void TInsImageDlg::OKBtnClick()
{
    // A path typed into the name field (Enter presses OK) is taken when it
    // names a picture; otherwise the dialog stays open, having opened the
    // folder it names or said what is wrong with it.
    const QString typed = FileNameEdit->text().trimmed();
    // Equal to the listed name (or the mask when nothing is listed) means nothing was typed over
    // the selection.
    const QString listed = FileListBox1->currentItem() ? FileListBox1->currentItem()->text()
                                                       : QString::fromLatin1(PictureFileMask);
    if (!typed.isEmpty() && typed != listed && !OpenTypedPath(LocalPath(typed)))
        return;
    // If nothing is chosen yet, the first listed file is taken. With an empty list the dialog
    // still closes with code 1.
    if (ChosenPath.empty() && FileListBox1->count() > 0) {
        if (FileListBox1->currentRow() < 0)
            FileListBox1->setCurrentRow(0);
        ChosenPath = ChosenCardPath(directory_, LocalPath(FileListBox1->currentItem()->text()));
    }
    done(1);
}

void TInsImageDlg::BrowseBtnClick()
{
    // An empty path means the file dialog was cancelled, and this dialog stays open.
    const std::string path = ChooseExistingFile(this, QStringLiteral("Insert Image File"), directory_,
                                                PictureNameFilters(), FilePreview::Picture);
    // Taken as a typed path is: shown in the lists and the preview, or
    // reported when it cannot be.
    if (!path.empty() && OpenTypedPath(path))
        done(1);
}

std::optional<ChosenPicture> TInsImageDlg::Run(QWidget* parent, const std::string& installDir,
                                               const std::string& folder)
{
    TInsImageDlg dialog(installDir, parent);
    // Set before exec, so showEvent keeps this folder instead of the Image folder.
    dialog.SetDirectory(folder);
    if (dialog.exec() != 1)
        return std::nullopt;
    return dialog.Result();
}

ChosenPicture TInsImageDlg::Result() const
{
    // The picture and mask are the ones already loaded into the preview; nothing is read from the
    // file again.
    return {directory_, ChosenPath, PreviewBox->Picture(), PreviewBox->Mask()};
}

} // namespace morvaine
