// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SystemFileDialog.h"

#include "dialogs/DibImage.h"
#include "dialogs/FolderBrowsing.h"
#include "codecs/TPMultiImage.h"
#include "document/FoldedCard.h"
#include "document/ObjManager.h"
#include "rules/InsImageRules.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace morvaine {

namespace {

// This is the side, in pixels, of the square preview pane, frame included.
constexpr int PreviewSide = 200;

QImage PreviewOf(const QString& file, FilePreview preview)
{
    const QFileInfo info(file);
    // Folders and missing paths give no preview.
    if (!info.isFile())
        return {};
    const std::string path = LocalPath(file);
    try {
        if (preview == FilePreview::CardThumbnail) {
            Dib thumbnail;
            Point size{};
            // A card preview is tried first; a folded preview is tried only if that one fails. If
            // neither is found the result is a null image.
            return ReadCardPreview(path, thumbnail, size) || ReadFoldedPreview(path, thumbnail, size)
                       ? DibToImage(thumbnail)
                       : QImage();
        }
        // Only files the picture component would take: a stray big file of
        // another kind is not read just to find that out.
        if (!MatchesPictureMask(LocalPath(info.fileName())))
            return {};
        TPMultiImage image;
        image.LoadFromFile(path);
        return DibToImage(image.Picture());
    } catch (const std::exception&) {
        // A preview that cannot be made is simply empty; choosing the file
        // reports what is wrong with it.
        return {};
    }
}

// Puts the pane into Qt's own dialog the first time it shows; a native
// dialog never shows the widget, so nothing is added there.
class PreviewInstaller : public QObject {
public:
    // The installer is a child of the dialog, so the dialog deletes it. Because the filter is
    // installed on the dialog, every Show event passes through eventFilter.
    PreviewInstaller(QFileDialog& dialog, FilePreview preview) : QObject(&dialog), dialog_(dialog), preview_(preview)
    {
        dialog.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The label lookup means a dialog shown again does not get a second pane.
        if (watched == &dialog_ && e->type() == QEvent::Show && !dialog_.findChild<QLabel*>("FilePreview"))
            AddPreviewPane(dialog_, preview_);
        // Returning false lets every event, Show included, go on to the dialog as usual.
        return false;
    }

private:
    QFileDialog& dialog_;
    FilePreview preview_;
};

QString FilterOf(const QString& title, const std::string& mask)
{
    // The mask's ';'-separated patterns become space-separated in Qt's filter form, and empty
    // parts are dropped. "*.a;*.b" gives "Pictures (*.a *.b)".
    QStringList patterns = QString::fromStdString(mask).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace

QStringList PictureNameFilters()
{
    return {FilterOf(QStringLiteral("Pictures"), PictureFileMask), QStringLiteral("All files (*)")};
}

QStringList CardNameFilters()
{
    return {QStringLiteral("Cards (*.ziv *.zivf)"), QStringLiteral("All files (*)")};
}

void AddPreviewPane(QFileDialog& dialog, FilePreview preview)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    // Without a grid layout, no pane is added.
    if (!grid)
        return;
    auto* pane = new QLabel(&dialog);
    pane->setObjectName("FilePreview");
    pane->setFixedSize(PreviewSide, PreviewSide);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The pane takes a new column to the right, starts at row 1 and spans every row below it,
    // aligned to the top.
    grid->addWidget(pane, 1, grid->columnCount(), grid->rowCount() - 1, 1, Qt::AlignTop);
    // The pane is the connection's context, so the connection ends when the pane is destroyed.
    // Each change of the selected file rebuilds the preview from disk.
    QObject::connect(&dialog, &QFileDialog::currentChanged, pane, [pane, preview](const QString& file) {
        const QImage image = PreviewOf(file, preview);
        if (image.isNull()) {
            pane->clear();
            return;
        }
        // Only images larger than the inner side (200 less both frame widths) are scaled down,
        // keeping their aspect. Smaller ones are shown at their own size, centred.
        const int side = PreviewSide - 2 * pane->frameWidth();
        pane->setPixmap(QPixmap::fromImage(
            image.width() > side || image.height() > side
                ? image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                : image));
    });
}

std::string ChooseExistingFile(QWidget* parent, const QString& caption, const std::string& folder,
                               const QStringList& nameFilters, FilePreview preview)
{
    QFileDialog dialog(parent, caption, Local(folder));
    dialog.setObjectName("SystemFileDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(nameFilters);
    // The installer is owned by the dialog, so it needs no delete. It must be made before exec so
    // that the first Show is filtered.
    new PreviewInstaller(dialog, preview);
    // Cancel, or OK with no selection, gives an empty path. Otherwise the first selected file is
    // turned back into bytes.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return LocalPath(dialog.selectedFiles().first());
}

} // namespace morvaine
