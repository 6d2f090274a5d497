// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/TMaskLoadDlg.h"

#include "dialogs/DibImage.h"
#include "platform/Dib.h"
#include "platform/ErrorDisplay.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace morvaine {

// folder_ is kept so the preview and OK can build full paths from the listed names later.
TMaskLoadDlg::TMaskLoadDlg(const std::string& folder, QWidget* parent) : QDialog(parent), folder_(folder)
{
    setWindowTitle(QStringLiteral("Mask Selection"));
    TemplateFileList = new QListWidget(this);
    TemplateFileList->setObjectName("TemplateFileList");
    TemplateFileList->setMinimumWidth(180);
    PreviewImage = new QLabel(this);
    PreviewImage->setObjectName("PreviewImage");
    PreviewImage->setFixedSize(180, 180);
    PreviewImage->setAlignment(Qt::AlignCenter);
    PreviewImage->setFrameShape(QFrame::StyledPanel);
    PreviewImage->setStyleSheet("background: white");
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName("CancelBtn");

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Mask Files:"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Preview:"), this), 0, 1);
    grid->addWidget(TemplateFileList, 1, 0);
    grid->addWidget(PreviewImage, 1, 1, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 2, 0, 1, 2);

    // The folder's bytes are decoded as a local file name; both case spellings of the extension
    // are listed, sorted by name ignoring case.
    const QDir dir(QFile::decodeName(QByteArray::fromStdString(folder)));
    for (const QString& name : dir.entryList({"*.bmp", "*.BMP"}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        TemplateFileList->addItem(name);
    connect(TemplateFileList, &QListWidget::currentRowChanged, this, &TMaskLoadDlg::TemplateFileListChange);
    connect(TemplateFileList, &QListWidget::itemDoubleClicked, this, &TMaskLoadDlg::OKBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TMaskLoadDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(2); });
    // Called once to set the starting state: with no files OK is disabled, otherwise the first row
    // is selected.
    TemplateFileListChange();
}

void TMaskLoadDlg::TemplateFileListChange()
{
    if (TemplateFileList->count() == 0) {
        // With no files only Cancel can close the dialog, since OK is disabled.
        PreviewImage->clear();
        OKBtn->setEnabled(false);
        return;
    }
    if (TemplateFileList->currentRow() < 0) {
        // setCurrentRow emits currentRowChanged, which calls this method again with row 0.
        TemplateFileList->setCurrentRow(0); // comes back here
        return;
    }
    OKBtn->setEnabled(true);
    const QString path = QDir(QFile::decodeName(QByteArray::fromStdString(folder_)))
                             .filePath(TemplateFileList->currentItem()->text());
    try {
        // The path is encoded back to local bytes for the loader; the preview keeps its aspect
        // ratio inside the label minus an 8-pixel margin, so a 360 x 180 image becomes 172 x 86.
        const QImage image = DibToImage(Dib::LoadFromFile(QFile::encodeName(path).toStdString()));
        PreviewImage->setPixmap(QPixmap::fromImage(
            image.scaled(PreviewImage->size() - QSize(8, 8), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } catch (const std::exception& e) {
        // For an unreadable file the preview is cleared and the error shown, while OK stays
        // enabled.
        PreviewImage->clear();
        ShowError(e.what());
    }
}

std::optional<std::string> TMaskLoadDlg::Run(QWidget* parent, const std::string& folder)
{
    TMaskLoadDlg dialog(folder, parent);
    // Run needs both exit code 1 and a name; OK on an empty list closes with code 1 but leaves no
    // name, which gives nullopt.
    if (dialog.exec() != 1 || dialog.MaskFileName.empty())
        return std::nullopt;
    return dialog.MaskFileName;
}

void TMaskLoadDlg::OKBtnClick()
{
    if (TemplateFileList->count() > 0) {
        // OK with no selected row takes the first file.
        if (TemplateFileList->currentRow() < 0)
            TemplateFileList->setCurrentRow(0);
        const QString path = QDir(QFile::decodeName(QByteArray::fromStdString(folder_)))
                                 .filePath(TemplateFileList->currentItem()->text());
        MaskFileName = QFile::encodeName(path).toStdString();
    }
    // Closes with code 1 even when no file was listed; Run then checks MaskFileName.
    done(1);
}

} // namespace morvaine
