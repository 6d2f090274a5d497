// SPDX-License-Identifier: GPL-3.0-or-later
// Files dropped on the main window: a card opens, pictures are inserted or
// become the background.
#include "app/TMainForm.h"

#include "app/TPaintBox.h"
#include "rules/InsImageRules.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace morvaine {

namespace {

bool IsCardFile(const QString& path)
{
    return path.endsWith(QLatin1String(".ziv"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".zivf"), Qt::CaseInsensitive);
}

bool IsPictureFile(const QString& path)
{
    return MatchesPictureMask(QFile::encodeName(path).toStdString());
}

// The dropped local files we can do something with, in the order given.
QStringList UsableFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && (IsCardFile(url.toLocalFile()) || IsPictureFile(url.toLocalFile())))
            files << url.toLocalFile();
    return files;
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* e)
{
    if (!UsableFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* e)
{
    if (!UsableFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e)
{
    const QStringList files = UsableFiles(e->mimeData());
    if (files.isEmpty())
        return;
    e->acceptProposedAction();
    // Over the canvas the pictures are centred on the point, kept on the
    // card; elsewhere they go where new objects go.
    std::optional<Point> centre;
    const QPoint inBox = PaintClient->mapFrom(this, e->position().toPoint());
    if (PaintClient->rect().contains(inBox)) {
        const Point p = View.DeviceToCard(inBox.x(), inBox.y());
        centre = Point{std::clamp(p.x, 0, ObjMgr.CardWidth()), std::clamp(p.y, 0, ObjMgr.CardHeight())};
    }
    const bool asBackground = e->modifiers().testFlag(Qt::ShiftModifier);
    // The program the files came from waits until the drop returns: the
    // questions and dialogs come after it.
    QTimer::singleShot(0, this, [this, files, centre, asBackground] { OpenOrInsertFiles(files, centre, asBackground); });
}

void TMainForm::OpenOrInsertFiles(const QStringList& paths, std::optional<Point> centre, bool asBackground)
{
    // A window holds one card: the first card file dropped is opened, as
    // Open opens it, and the rest of the drop is left.
    const auto card = std::find_if(paths.begin(), paths.end(), IsCardFile);
    if (card != paths.end()) {
        if (!QuerySave())
            return;
        LoadCard(QFile::encodeName(*card).toStdString());
        UpdateCaption();
        RefreshCommands();
        return;
    }
    for (const QString& path : paths) {
        std::unique_ptr<ImageObject> picture = PictureObjectFromFile(QFile::encodeName(path).toStdString());
        if (!picture)
            continue;
        if (asBackground) {
            // The card keeps its size; the picture is stretched to it.
            picture->Width = ObjMgr.CardWidth();
            picture->Height = ObjMgr.CardHeight();
            ObjMgr.ReplaceBackground(std::move(*picture), "Change Layout(Background)");
            return;
        }
        InsertPictureObject(std::move(picture), centre);
    }
}

} // namespace morvaine
