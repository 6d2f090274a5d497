// The main window's commands on card objects.
#include "app/AppGlobals.h"
#include "app/CanvasController.h"
#include "app/ContentFolder.h"
#include "app/Cursors.h"
#include "app/TMainForm.h"
#include "app/TPaintBox.h"
#include "dialogs/FontDlgRules.h"
#include "dialogs/TFontDlg.h"
#include "dialogs/TInsImageDlg.h"
#include "dialogs/TMaskDlg.h"
#include "dialogs/TPMultiImageBox.h"
#include "dialogs/TSamplePaintBox.h"
#include "document/ObjectPlacement.h"
#include "document/TextObject.h"
#include "imaging/RasterOps.h"
#include "mail/Dudodade.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorDisplay.h"

#include <QDir>
#include <QFile>
#include <QFrame>

#include <strings.h>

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
    try {
        BusyCursor busy;
        // Picture and mask are turned before anything changes: a turn that
        // fails (out of memory) leaves the object, its sides and the undo
        // record as they were.
        Dib picture = Rotated90(image.Picture);
        Dib mask = image.Mask.Empty() ? Dib() : Rotated90(image.Mask).ToMonochrome();
        ObjMgr.RememberSelected();
        image.Picture = std::move(picture);
        image.Mask = std::move(mask);
        Controller->InvalidateSelection();
        image.SetSize(image.Height, image.Width);
        ObjMgr.Modified = true;
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    Controller->InvalidateSelection();
}

bool TMainForm::EditMask(ImageObject& object)
{
    TMaskDlg dialog(this);
    dialog.ImageBox->setCursor(Cursors::Get(Cursors::Fill));
    dialog.MaskFolder = ContentDir() + "Mask";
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

void TMainForm::CmInsertImageClick()
{
    QDir::setCurrent(QFile::decodeName(QByteArray::fromStdString(InstallDir)));
    auto object = std::make_unique<ImageObject>();
    {
        TInsImageDlg dialog(ContentDir(), this);
        if (PictureDir.empty())
            PictureDir = ContentDir() + "Image";
        dialog.SetDirectory(PictureDir);
        if (dialog.exec() != 1)
            return;
        PictureDir = dialog.Directory();
        const std::string& path = dialog.ChosenPath;
        if (path.empty())
            return;
        const bool bmp = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".bmp") == 0;
        if (!(bmp && object->LoadPicture(path))) {
            // A file that did not decode leaves no preview: nothing to insert.
            if (dialog.PreviewBox->Picture().Empty())
                return;
            object->Picture = dialog.PreviewBox->Picture();
            // Transparency the file carries becomes the starting mask, so clip
            // art arrives without a white box around it.
            object->Mask = dialog.PreviewBox->Mask();
            object->Width = CardUnitsAt300Ppi(object->Picture.Width());
            object->Height = CardUnitsAt300Ppi(object->Picture.Height());
        }
    }
    if (!EditMask(*object))
        return;
    const Point size = FitInsideCard(object->Width, object->Height, ObjMgr.CardWidth(), ObjMgr.CardHeight());
    object->Width = size.x;
    object->Height = size.y;
    const Point at = PlaceNewObject(View, object->Width, object->Height);
    object->Left = at.x;
    object->Top = at.y;
    ObjMgr.Add(std::move(object));
    Controller->InvalidateSelection();
}

namespace {
void PrepareFontDialog(TFontDlg& dialog)
{
    dialog.ColorSample->setCursor(Cursors::Get(Cursors::HotSpot));
    dialog.SetRecentFaces(RecentFaceList(Dudodade::RecentFaces));
}
} // namespace

void TMainForm::CmInsertTextClick()
{
    TFontDlg dialog(this);
    PrepareFontDialog(dialog);
    dialog.SetArrangement(ArrangeLeft);
    dialog.SetMemoLines({});
    if (dialog.exec() != 1 || dialog.MemoLines().empty())
        return;
    Dudodade::RecentFaces = RememberFace(Dudodade::RecentFaces, dialog.WorkFont.Name);
    auto text = std::make_unique<TextObject>();
    text->Font = dialog.WorkFont;
    text->Lines = dialog.MemoLines();
    text->Arrangement = uint8_t(dialog.Arrangement());
    const Point size =
        MeasureText(dialog.SamplePaintBox->SampleCanvas(), text->Font, text->Lines, text->Arrangement, false);
    text->Width = size.x;
    text->Height = size.y;
    const Point at = PlaceNewObject(View, size.x, size.y);
    text->Left = at.x;
    text->Top = at.y;
    ObjMgr.Add(std::move(text));
    Controller->InvalidateSelection();
}

void TMainForm::CmTextPropertiesClick()
{
    CardObject* selected = ObjMgr.GetSelected();
    if (!selected || selected->Kind != KindText)
        return;
    const auto& before = static_cast<const TextObject&>(*selected);
    TFontDlg dialog(this);
    PrepareFontDialog(dialog);
    dialog.SetMemoLines(before.Lines);
    dialog.SetArrangement(before.Arrangement);
    dialog.WorkFont = before.Font;
    if (dialog.exec() != 1 || dialog.MemoLines().empty())
        return;
    Dudodade::RecentFaces = RememberFace(Dudodade::RecentFaces, dialog.WorkFont.Name);
    ObjMgr.RememberSelected();
    auto& text = static_cast<TextObject&>(*ObjMgr.GetSelected());
    text.Font = dialog.WorkFont;
    text.Lines = dialog.MemoLines();
    text.Arrangement = uint8_t(dialog.Arrangement());
    const Point size = MeasureText(dialog.SamplePaintBox->SampleCanvas(), text.Font, text.Lines, text.Arrangement, true);
    Controller->InvalidateSelection();
    SetRemeasuredSize(text, size.x, size.y);
    ObjMgr.Modified = true;
    Controller->InvalidateSelection();
}

} // namespace morvaine
