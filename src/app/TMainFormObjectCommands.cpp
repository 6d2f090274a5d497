// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands on card objects.
#include "app/AppGlobals.h"
#include "app/CanvasController.h"
#include "app/ContentFolder.h"
#include "app/Cursors.h"
#include "app/TMainForm.h"
#include "app/TPaintBox.h"
#include "codecs/Codecs.h"
#include "codecs/TPMultiImage.h"
#include "rules/FontDlgRules.h"
#include "rules/InsImageRules.h"
#include "dialogs/TFontDlg.h"
#include "dialogs/TInsImageDlg.h"
#include "dialogs/TMaskDlg.h"
#include "document/ObjectPlacement.h"
#include "document/TextObject.h"
#include "imaging/RasterOps.h"
#include "mail/Dudodade.h"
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
}

void TMainForm::CmRedoClick()
{
    ObjMgr.Redo();
}

void TMainForm::CmDelete1Click()
{
    ObjMgr.DeleteSelected();
}

void TMainForm::CmObjectTop1Click()
{
    ObjMgr.ChangeOrder(OrderTop, "Move Object to Top Level");
}

void TMainForm::CmObjectBottom1Click()
{
    ObjMgr.ChangeOrder(OrderBottom, "Move Object to Bottom Level");
}

void TMainForm::CmObjectUp1Click()
{
    ObjMgr.ChangeOrder(OrderUp, "Move Object to Upward Level");
}

void TMainForm::CmObjectDown1Click()
{
    ObjMgr.ChangeOrder(OrderDown, "Move Object to Downward Level");
}

// Builds a new object with the selected image's place and sides plus the given picture and mask,
// and hands it to ReplaceSelected under the given name, which becomes its history entry. With no
// image selected, nothing happens.
void TMainForm::ReplaceSelectedPicture(Dib picture, Dib mask, const char* name)
{
    const ImageObject* image = ObjMgr.SelectedImage();
    if (!image)
        return;
    auto edited = std::make_unique<ImageObject>();
    edited->Left = image->Left;
    edited->Top = image->Top;
    edited->Width = image->Width;
    edited->Height = image->Height;
    edited->Picture = std::move(picture);
    edited->Mask = std::move(mask);
    ObjMgr.ReplaceSelected(std::move(edited), name);
}

void TMainForm::CmRotate90Click()
{
    const ImageObject* image = ObjMgr.SelectedImage();
    if (!image)
        return;
    try {
        BusyCursor busy;
        // Picture and mask are turned before anything changes: a turn that
        // fails (out of memory) leaves the object, its sides and the history
        // as they were.
        auto turned = std::make_unique<ImageObject>();
        turned->Picture = Rotated90(image->Picture);
        // An empty mask stays empty; a turned mask is brought back to monochrome.
        turned->Mask = image->Mask.Empty() ? Dib() : Rotated90(image->Mask).ToMonochrome();
        turned->Left = image->Left;
        turned->Top = image->Top;
        // The sides are exchanged along with the pixels: an object 200 wide and 100 high becomes
        // 100 wide and 200 high, at the same top-left corner.
        turned->SetSize(image->Height, image->Width);
        ObjMgr.ReplaceSelected(std::move(turned), "Revolve Image");
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

// Opens the mask dialog on the object's picture and current mask. It returns false, with the
// object unchanged, when the dialog gives no mask. Callers read false as "abandon the insert or
// edit".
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
    const ImageObject* selected = ObjMgr.SelectedImage();
    if (!selected)
        return;
    // The dialog works on a copy: the history keeps the object as it was.
    auto edited = std::make_unique<ImageObject>();
    // The mask dialog edits this copy, so a cancelled dialog leaves the selected object and the
    // history untouched.
    edited->Assign(*selected);
    if (!EditMask(*edited))
        return;
    ObjMgr.ReplaceSelected(std::move(edited), "Image Transparent");
}

namespace {

bool IsBmpName(const std::string& path)
{
    // Only the last four characters count, compared without case: "photo.BMP" matches, while "bmp"
    // and "a.bmpx" do not.
    return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".bmp") == 0;
}

// A decoded picture carries no resolution we trust: it is taken at 300 ppi.
void TakeDecodedPicture(ImageObject& object, const std::string& path, Dib picture, Dib mask)
{
    object.Picture = std::move(picture);
    // A photo keeps its JPEG bytes for PDF export while it is unchanged.
    object.SetSourceJpeg(codecs::JpegSourceOf(path, object.Picture));
    // Transparency the file carries becomes the starting mask, so clip art
    // arrives without a white box around it.
    object.Mask = std::move(mask);
    // The sides in card units come from the pixel counts alone, so a 3000 pixel wide scan is ten
    // inches wide on the card.
    object.Width = CardUnitsAt300Ppi(object.Picture.Width());
    object.Height = CardUnitsAt300Ppi(object.Picture.Height());
}

} // namespace

// Returns null after showing the reason when the file's checks fail or decoding throws. A file
// named .bmp is first tried with LoadPicture; if that fails, it falls through to the general
// decoder.
std::unique_ptr<ImageObject> TMainForm::PictureObjectFromFile(const std::string& path)
{
    uint64_t bytes = 0;
    if (const std::string problem = PictureFileProblem(path, bytes); !problem.empty()) {
        ShowError(problem);
        return nullptr;
    }
    auto object = std::make_unique<ImageObject>();
    if (IsBmpName(path) && object->LoadPicture(path))
        return object;
    TPMultiImage image;
    try {
        BusyCursor busy;
        image.LoadFromFile(path);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return nullptr;
    }
    // A decode that yields no picture returns null without any message.
    if (image.Picture().Empty())
        return nullptr;
    TakeDecodedPicture(*object, path, std::move(image.Picture()), image.Mask());
    return object;
}

// The mask dialog comes first, so cancelling it adds nothing and returns false. The sides are then
// fitted inside the card.
bool TMainForm::InsertPictureObject(std::unique_ptr<ImageObject> object, std::optional<Point> centre)
{
    if (!EditMask(*object))
        return false;
    const Point size = FitInsideCard(object->Width, object->Height, ObjMgr.CardWidth(), ObjMgr.CardHeight());
    object->Width = size.x;
    object->Height = size.y;
    // With a centre, the object's middle lands on it using integer halves: centre (1000, 800) and
    // size 401 by 200 give a corner at (800, 700). The corner may lie off the card near its edges.
    const Point at = centre ? Point{centre->x - size.x / 2, centre->y - size.y / 2}
                            : PlaceNewObject(View, object->Width, object->Height);
    object->Left = at.x;
    object->Top = at.y;
    ObjMgr.Add(std::move(object), "Insert Image File");
    return true;
}

void TMainForm::CmInsertImageClick()
{
    // Relative paths opened from here on resolve against the install folder.
    QDir::setCurrent(QFile::decodeName(QByteArray::fromStdString(InstallDir)));
    auto object = std::make_unique<ImageObject>();
    // The first insert starts in the content's Image folder; later ones start where the last
    // choice was made.
    if (PictureDir.empty())
        PictureDir = ContentDir() + "Image";
    std::optional<ChosenPicture> chosen = TInsImageDlg::Run(this, ContentDir(), PictureDir);
    if (!chosen)
        return;
    // The folder is remembered even when no file is then inserted.
    PictureDir = chosen->Folder;
    const std::string& path = chosen->Path;
    if (path.empty())
        return;
    // A .bmp is read from the file itself. Anything else uses the picture and mask the dialog
    // already decoded for its preview, so the file is not decoded twice.
    if (!(IsBmpName(path) && object->LoadPicture(path))) {
        // A file that did not decode leaves no preview: nothing to insert.
        if (chosen->Picture.Empty())
            return;
        TakeDecodedPicture(*object, path, std::move(chosen->Picture), std::move(chosen->Mask));
    }
    InsertPictureObject(std::move(object));
}

namespace {
// Text widths depend on the font alone, so any canvas measures them.
Point MeasureOnScratch(const TextObject& text, bool atLeastOneLetter)
{
    // A 1 by 1, 32-bit picture is enough to give the canvas its font measuring.
    Dib scratch(1, 1, 32);
    Canvas canvas(scratch);
    return MeasureText(canvas, text.Font, text.Lines, text.Arrangement, atLeastOneLetter);
}
} // namespace

void TMainForm::CmInsertTextClick()
{
    const std::optional<TextProperties> chosen =
        TFontDlg::Run(this, Cursors::Get(Cursors::HotSpot), RecentFaceList(Dudodade::RecentFaces));
    // No lines means nothing to insert, and the recent faces are left unchanged.
    if (!chosen || chosen->Lines.empty())
        return;
    // The chosen face is recorded in the recent list before the object is built, so the next
    // dialog offers it.
    Dudodade::RecentFaces = RememberFace(Dudodade::RecentFaces, chosen->Font.Name);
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
    ObjMgr.Add(std::move(text), "Insert Text");
}

void TMainForm::CmTextPropertiesClick()
{
    const TextObject* before = ObjMgr.SelectedText();
    if (!before)
        return;
    const std::optional<TextProperties> chosen = TFontDlg::Run(
        this, {before->Font, before->Lines, before->Arrangement}, Cursors::Get(Cursors::HotSpot),
        RecentFaceList(Dudodade::RecentFaces));
    if (!chosen || chosen->Lines.empty())
        return;
    Dudodade::RecentFaces = RememberFace(Dudodade::RecentFaces, chosen->Font.Name);
    // The selection is read again after the dialog. If no text is selected by then, nothing
    // changes.
    const TextObject* current = ObjMgr.SelectedText();
    if (!current)
        return;
    auto text = std::make_unique<TextObject>();
    // Copying the current object keeps its place and any other state; only font, lines and
    // arrangement are replaced, and the size is measured anew.
    text->Assign(*current);
    text->Font = chosen->Font;
    text->Lines = chosen->Lines;
    text->Arrangement = uint8_t(chosen->Arrangement);
    const Point size = MeasureOnScratch(*text, true);
    SetRemeasuredSize(*text, size.x, size.y);
    ObjMgr.ReplaceSelected(std::move(text), "Text Property");
}

} // namespace morvaine
