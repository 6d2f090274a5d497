// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's Cut, Copy and Paste.
#include "app/TMainForm.h"

#include "dialogs/DibImage.h"
#include "document/ObjectPicture.h"
#include "document/ObjectPlacement.h"
#include "document/TextObject.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorDisplay.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>

#include <span>

namespace morvaine {

namespace {

// Texts go out as pictures of at most this many pixels a side, at 300 ppi
// where they are smaller.
constexpr int TextPictureSide = 4000;

// How far a pasted copy steps aside from an object in its place: a few
// screen pixels at the zoom shown, so it is seen at any card size.
constexpr int PasteStepPixels = 12;

bool Usable(const QMimeData* data)
{
    return data && (data->hasFormat(QLatin1String(TMainForm::ObjectMimeType)) || data->hasImage());
}

} // namespace

void TMainForm::BuildClipboardCommands()
{
    auto* edit = menuBar()->findChild<QMenu*>("EditMenu");
    auto add = [&](const char* name, const QString& caption, QKeySequence::StandardKey keys) {
        auto* action = new QAction(caption, edit);
        action->setObjectName(QLatin1String(name));
        action->setShortcuts(keys);
        edit->insertAction(CmDelete1, action);
        return action;
    };
    CmCut = add("CmCut", QStringLiteral("Cu&t"), QKeySequence::Cut);
    CmCopy = add("CmCopy", QStringLiteral("&Copy"), QKeySequence::Copy);
    CmPaste = add("CmPaste", QStringLiteral("&Paste"), QKeySequence::Paste);
    connect(CmCut, &QAction::triggered, this, &TMainForm::CmCutClick);
    connect(CmCopy, &QAction::triggered, this, &TMainForm::CmCopyClick);
    connect(CmPaste, &QAction::triggered, this, &TMainForm::CmPasteClick);
    // Asking the clipboard may wait on another program, so it is asked when
    // its contents change, not at every change of the card.
    auto clipboardChanged = [this] { CmPaste->setEnabled(Usable(QGuiApplication::clipboard()->mimeData())); };
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, clipboardChanged);
    clipboardChanged();
    setAcceptDrops(true);
}

void TMainForm::RefreshClipboardCommands()
{
    if (!CmCut)
        return;
    // The background is no object to cut or copy: GetSelected never gives it.
    const bool selection = ObjMgr.GetSelected() != nullptr;
    CmCut->setEnabled(selection);
    CmCopy->setEnabled(selection);
}

bool TMainForm::CopySelected()
{
    const CardObject* o = ObjMgr.GetSelected();
    if (!o)
        return false;
    auto data = std::make_unique<QMimeData>();
    try {
        BusyCursor busy;
        const std::vector<uint8_t> record = ObjectRecord(*o);
        data->setData(QLatin1String(ObjectMimeType),
                      QByteArray(reinterpret_cast<const char*>(record.data()), qsizetype(record.size())));
        if (o->Kind == KindImage) {
            const auto& image = static_cast<const ImageObject&>(*o);
            data->setImageData(DibToImage(image.Picture, image.Mask));
        } else if (o->Kind == KindText) {
            data->setImageData(AlphaDibToImage(ObjectAsPicture(*o, PictureResolutionFor(*o, 300, TextPictureSide))));
            QStringList lines;
            for (const std::string& line : static_cast<const TextObject&>(*o).Lines)
                lines << QString::fromStdString(line);
            data->setText(lines.join(QLatin1Char('\n')));
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
    QGuiApplication::clipboard()->setMimeData(data.release());
    return true;
}

void TMainForm::CmCopyClick()
{
    CopySelected();
}

void TMainForm::CmCutClick()
{
    // Only what is safely on the clipboard leaves the card.
    if (CopySelected())
        ObjMgr.DeleteSelected("Cut");
}

void TMainForm::CmPasteClick()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!Usable(data))
        return;
    try {
        BusyCursor busy;
        std::unique_ptr<CardObject> object;
        if (data->hasFormat(QLatin1String(ObjectMimeType))) {
            const QByteArray bytes = data->data(QLatin1String(ObjectMimeType));
            object = ObjectFromRecord(
                std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
            if (object) {
                const Point origin = View.DeviceToCard(0, 0), step = View.DeviceToCard(PasteStepPixels, 0);
                const Point at = PlacePastedObject(ObjMgr, View, *object, std::max(1, step.x - origin.x));
                object->Left = at.x;
                object->Top = at.y;
                object->SetSize(object->Width, object->Height);
            }
        }
        if (!object && data->hasImage()) {
            // A picture from another program: no resolution to trust, so
            // sized at 300 ppi as decoded picture files are.
            auto picture = std::make_unique<ImageObject>();
            ImageToDib(qvariant_cast<QImage>(data->imageData()), picture->Picture, picture->Mask);
            if (picture->Picture.Empty())
                return;
            const Point size = FitInsideCard(CardUnitsAt300Ppi(picture->Picture.Width()),
                                             CardUnitsAt300Ppi(picture->Picture.Height()), ObjMgr.CardWidth(),
                                             ObjMgr.CardHeight());
            const Point at = PlaceNewObject(View, size.x, size.y);
            picture->Left = at.x;
            picture->Top = at.y;
            picture->SetSize(size.x, size.y);
            object = std::move(picture);
        }
        if (object)
            ObjMgr.Add(std::move(object), "Paste");
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

} // namespace morvaine
