// The main window's commands on card objects.
#include "app/AppGlobals.h"
#include "app/CanvasController.h"
#include "app/ContentFolder.h"
#include "app/Cursors.h"
#include "app/TMainForm.h"
#include "app/TPaintBox.h"
#include "dialogs/TFontDlg.h"
#include "dialogs/TInsImageDlg.h"
#include "dialogs/TMaskDlg.h"
#include "document/ObjectPlacement.h"
#include "document/TextObject.h"
#include "imaging/RasterOps.h"
#include "platform/BusyCursor.h"
#include "platform/Canvas.h"
#include "platform/ErrorDisplay.h"

#include <QDir>
#include <QFile>

#include <optional>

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
    std::optional<Dib> mask =
        TMaskDlg::Run(this, object.Picture, object.Mask, ContentDir() + "Mask", Cursors::Get(Cursors::Fill));
    if (!mask)
        return false;
    object.Mask = std::move(*mask);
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
        if (PictureDir.empty())
            PictureDir = ContentDir() + "Image";
        std::optional<ChosenPicture> chosen = TInsImageDlg::Run(this, ContentDir(), PictureDir);
        if (!chosen)
            return;
        PictureDir = chosen->Folder;
        const std::string& path = chosen->Path;
        if (path.empty())
            return;
        const bool bmp = path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".bmp") == 0;
        if (!(bmp && object->LoadPicture(path))) {
            // A file that did not decode leaves no preview: nothing to insert.
            if (chosen->Picture.Empty())
                return;
            object->Picture = std::move(chosen->Picture);
            // Transparency the file carries becomes the starting mask, so clip
            // art arrives without a white box around it.
            object->Mask = std::move(chosen->Mask);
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
// Text widths depend on the font alone, so any canvas measures them.
Point MeasureOnScratch(const TextObject& text, bool atLeastOneLetter)
{
    Dib scratch(1, 1, 32);
    Canvas canvas(scratch);
    return MeasureText(canvas, text.Font, text.Lines, text.Arrangement, atLeastOneLetter);
}
} // namespace

void TMainForm::CmInsertTextClick()
{
    const std::optional<TextProperties> chosen = TFontDlg::Run(this, Cursors::Get(Cursors::HotSpot));
    if (!chosen || chosen->Lines.empty())
        return;
    auto text = std::make_unique<TextObject>();
    text->Font = chosen->Font;
    text->Lines = chosen->Lines;
    text->Arrangement = uint8_t(chosen->Arrangement);
    const Point size = MeasureOnScratch(*text, false);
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
    const std::optional<TextProperties> chosen =
        TFontDlg::Run(this, {before.Font, before.Lines, before.Arrangement}, Cursors::Get(Cursors::HotSpot));
    if (!chosen || chosen->Lines.empty())
        return;
    ObjMgr.RememberSelected();
    auto& text = static_cast<TextObject&>(*ObjMgr.GetSelected());
    text.Font = chosen->Font;
    text.Lines = chosen->Lines;
    text.Arrangement = uint8_t(chosen->Arrangement);
    const Point size = MeasureOnScratch(text, true);
    Controller->InvalidateSelection();
    SetRemeasuredSize(text, size.x, size.y);
    ObjMgr.Modified = true;
    Controller->InvalidateSelection();
}

} // namespace morvaine
