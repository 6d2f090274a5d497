// The main window's commands on card objects.
#include "app/AppGlobals.h"
#include "app/CanvasController.h"
#include "app/Cursors.h"
#include "app/TMainForm.h"
#include "app/TPaintBox.h"
#include "dialogs/TMaskDlg.h"
#include "imaging/RasterOps.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorDisplay.h"

namespace morvaine {

void TMainForm::CmUndo1Click()
{
    ObjMgr.Undo();
    Controller->InvalidateAll();
}

void TMainForm::CmDelete1Click()
{
    Controller->InvalidateSelection();
    ObjMgr.DeleteSelected();
    Controller->InvalidateSelection();
}

void TMainForm::CmObjectTop1Click()
{
    ObjMgr.ChangeOrder(OrderTop);
    Controller->InvalidateSelection();
}

void TMainForm::CmObjectBottom1Click()
{
    ObjMgr.ChangeOrder(OrderBottom);
    Controller->InvalidateSelection();
}

void TMainForm::CmObjectUp1Click()
{
    ObjMgr.ChangeOrder(OrderUp);
    Controller->InvalidateSelection();
}

void TMainForm::CmObjectDown1Click()
{
    ObjMgr.ChangeOrder(OrderDown);
    Controller->InvalidateSelection();
}

void TMainForm::CmRotate90Click()
{
    CardObject* selected = ObjMgr.GetSelected();
    if (!selected || selected->Kind != KindImage)
        return;
    auto& image = static_cast<ImageObject&>(*selected);
    ObjMgr.RememberSelected();
    {
        BusyCursor busy;
        Rotate90(image.Picture);
        if (!image.Mask.Empty()) {
            Rotate90(image.Mask);
            image.Mask = image.Mask.ToMonochrome();
        }
        Controller->InvalidateSelection();
        std::swap(image.Width, image.Height);
        ObjMgr.Modified = true;
    }
    Controller->InvalidateSelection();
}

bool TMainForm::EditMask(ImageObject& object)
{
    TMaskDlg dialog(this);
    dialog.ImageBox->setCursor(Cursors::Get(Cursors::Fill));
    dialog.MaskFolder = InstallDir + "Mask";
    dialog.SourcePicture = object.Picture;
    dialog.MaskBitmap = object.Mask;
    if (dialog.exec() != 1)
        return false;
    object.Mask = dialog.MaskBitmap.Empty() ? Dib() : dialog.MaskBitmap.ToMonochrome();
    return true;
}

void TMainForm::CmMaskClick()
{
    CardObject* selected = ObjMgr.GetSelected();
    if (!selected || selected->Kind != KindImage)
        return;
    // The dialog works on copies: the undo record must hold the mask as it was.
    ImageObject edited;
    edited.Assign(*selected);
    if (!EditMask(edited))
        return;
    ObjMgr.RememberSelected();
    static_cast<ImageObject&>(*ObjMgr.GetSelected()).Mask = std::move(edited.Mask);
    ObjMgr.Modified = true;
    Controller->InvalidateSelection();
}

} // namespace morvaine
