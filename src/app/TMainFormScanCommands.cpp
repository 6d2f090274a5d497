// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's scanner commands and the hook that turns a finished
// transfer into a picture object.
#include "app/AppGlobals.h"
#include "app/CanvasController.h"
#include "app/TMainForm.h"
#include "dialogs/TSelectSourceDlg.h"
#include "document/ImageObject.h"
#include "document/ObjectPlacement.h"
#include "platform/ErrorDisplay.h"
#include "scan/SaneManager.h"
#include "scan/ScanDib.h"
#include "scan/SourceEvent.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>

namespace morvaine {

void TMainForm::CreateTwainLink(DsmLibrary* manager)
{
    InstallScanDialogs();
    Twain.reset();
    Twain = std::make_unique<TwainLink>(static_cast<QObject*>(this), AppTitle, "Morvaine",
                                        manager ? *manager : SaneManager::Instance(),
                                        [this](const std::string& text) {
                                            QMessageBox box(QMessageBox::Critical, AppTitle,
                                                            QString::fromStdString(text), QMessageBox::Ok, this);
                                            box.exec();
                                        },
                                        [](const std::string& text) { ShowError(text); });
}

void TMainForm::CmSelectTWAINClick()
{
    if (Twain)
        Twain->SelectSource();
}

void TMainForm::CmInsertTWAINClick()
{
    if (!Twain)
        return;
    if (!InstallDir.empty())
        QDir::setCurrent(QFile::decodeName(InstallDir.c_str()));
    Twain->Acquire(true, CreateDib, WriteDibRow, FreeDib);
}

bool TMainForm::event(QEvent* e)
{
    if (Twain) {
        switch (Twain->ProcessMessage(MessageOf(this, e))) {
        case TwainPictureReady:
            InsertScannedPicture();
            return true;
        case TwainSourceClosed:
            return true;
        case TwainTransferFailed:
            Twain->CloseAll();
            return true;
        default:
            break;
        }
    }
    return QMainWindow::event(e);
}

void TMainForm::InsertScannedPicture()
{
    // One picture per acquisition.
    Twain->CloseAll();
    auto object = std::make_unique<ImageObject>();
    try {
        object->Picture = Dib::FromBmp(ScannedBmpFile());
    } catch (const std::exception& e) {
        FreeDib();
        ShowError(e.what());
        return;
    }
    FreeDib();
    object->Mask = Dib();
    // A page scanned at its physical size may be larger than the card.
    const Point physical = ScannedObjectSize(object->Picture);
    const Point size = FitInsideCard(physical.x, physical.y, ObjMgr.CardWidth(), ObjMgr.CardHeight());
    object->Width = size.x;
    object->Height = size.y;
    const Point at = PlaceNewObject(View, object->Width, object->Height);
    object->Left = at.x;
    object->Top = at.y;
    // A full card drops the picture: then there is nothing to mask.
    if (!ObjMgr.Add(std::move(object), "Acquire Image File"))
        return;
    // Cancelling the mask keeps the picture, without mask.
    CmMaskClick();
}

} // namespace morvaine
