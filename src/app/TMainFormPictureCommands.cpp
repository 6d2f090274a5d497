// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's picture adjustment, size and external editor commands.
#include "app/AppGlobals.h"
#include "app/CanvasController.h"
#include "app/EditorProcess.h"
#include "app/TMainForm.h"
#include "dialogs/TAdjustBCDlg.h"
#include "dialogs/TAdjustHSVDlg.h"
#include "dialogs/TResizeDlg.h"
#include "imaging/MaskScale.h"
#include "imaging/RasterOps.h"
#include "platform/BusyCursor.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"
#include "platform/ExternalEditor.h"
#include "platform/LengthUnits.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace morvaine {

namespace {

// The temporary folder is shared with other users and the name is fixed:
// whatever lies there (a link planted to make us overwrite another file,
// say) is removed and the file made afresh, never through a link.
void WriteNewFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Error("Cannot create file \"" + path + "\". " + std::strerror(errno));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            throw Error("Cannot write file \"" + path + "\". " + std::strerror(error));
        }
        done += size_t(n);
    }
    if (::close(fd) != 0)
        throw Error("Cannot write file \"" + path + "\". " + std::strerror(errno));
}

} // namespace


void TMainForm::CmChangeFormSizeClick()
{
    const std::optional<SizeCm> chosen =
        TResizeDlg::Run(this, {CardUnitsToCm(ObjMgr.CardWidth()), CardUnitsToCm(ObjMgr.CardHeight())});
    if (!chosen)
        return;
    // A length under a tenth of a millimetre would leave a card of no size.
    ObjMgr.SetCardSize(std::max(1, CmToCardUnits(chosen->Width)), std::max(1, CmToCardUnits(chosen->Height)),
                       "Layout Setup (Size)");
    FitInWindow();
}

void TMainForm::CmResizeClick()
{
    const CardObject* o = ObjMgr.GetSelected();
    if (!o)
        return;
    const std::optional<SizeCm> chosen = TResizeDlg::Run(this, {CardUnitsToCm(o->Width), CardUnitsToCm(o->Height)});
    if (!chosen)
        return;
    // Pictures take the size; texts get the font size that fits it.
    ObjMgr.ResizeSelected(CmToCardUnits(chosen->Width), CmToCardUnits(chosen->Height), "Change Size");
}

void TMainForm::CmHSVClick()
{
    const ImageObject* picture = ObjMgr.SelectedImage();
    if (!picture)
        return;
    const std::optional<HsvAdjustment> hsv = TAdjustHSVDlg::Run(this, picture->Picture);
    if (!hsv)
        return;
    Dib adjusted = ObjMgr.SelectedImage()->Picture;
    try {
        BusyCursor busy;
        AdjustHSV(adjusted, hsv->Hue, hsv->Saturation, hsv->Value);
    } catch (const Error& e) {
        // The picture may be partly adjusted: it is shown as it is, and Undo
        // brings the whole of it back.
        ShowError(e.what());
    }
    ReplaceSelectedPicture(std::move(adjusted), ObjMgr.SelectedImage()->Mask, "Hue/Saturation Adjustment");
}

void TMainForm::CmBCClick()
{
    const ImageObject* picture = ObjMgr.SelectedImage();
    if (!picture)
        return;
    const std::optional<BrightnessContrast> bc = TAdjustBCDlg::Run(this, picture->Picture);
    if (!bc)
        return;
    Dib adjusted = ObjMgr.SelectedImage()->Picture;
    try {
        BusyCursor busy;
        AdjustBrightnessContrast(adjusted, bc->Brightness, bc->Contrast);
    } catch (const Error& e) {
        ShowError(e.what()); // as for hue and saturation
    }
    ReplaceSelectedPicture(std::move(adjusted), ObjMgr.SelectedImage()->Mask, "Contrast/Brightness Adjustment");
}

void TMainForm::CmPBrushClick()
{
    const ImageObject* picture = ObjMgr.SelectedImage();
    if (!picture)
        return;
    const std::string working = EditorWorkingFile(QFile::encodeName(QDir::tempPath()).toStdString());
    // The hand-over file goes whatever happens.
    struct RemoveWorkingFile {
        std::string path;
        ~RemoveWorkingFile() { std::remove(path.c_str()); }
    } removeWorkingFile{working};
    try {
        {
            BusyCursor busy;
            WriteNewFile(working, picture->Picture.ToBmp());
        }
        std::vector<std::string> commandLine;
        if (const std::optional<std::string> named = EditorFromRegistry(Registry::Open())) {
            commandLine = EditorCommandLine(*named, working);
        } else {
            const std::string found = DefaultImageEditor(qgetenv("PATH").toStdString());
            if (!found.empty())
                commandLine = {found, working};
        }
        bool crashed = false;
        if (!RunEditorAndWait(this, commandLine, &crashed)) {
            const auto* fileMenu = menuBar()->findChild<QMenu*>("FileMenu");
            const std::string caption = fileMenu ? fileMenu->title().toStdString() : std::string();
            QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(AppTitle),
                            QString::fromStdString(EditorNotFoundMessage(caption)), QMessageBox::Ok, this);
            box.exec();
            return;
        }
        // What an editor that crashed left in the file is not taken.
        if (crashed) {
            ShowError("The picture editor ended abnormally; the picture was not changed.");
            return;
        }
        // The card cannot change while the window is disabled, but check anyway.
        if (ObjMgr.SelectedImage() != picture)
            return;
        Dib edited, mask;
        {
            BusyCursor busy;
            edited = Dib::LoadFromFile(working);
            // The mask follows a picture whose pixel size the editor changed,
            // so it still covers it pixel for pixel and can be edited again.
            mask = ScaleMask(picture->Mask, edited.Width(), edited.Height());
        }
        // The object keeps its size: a picture of another pixel size is
        // stretched to it.
        ReplaceSelectedPicture(std::move(edited), std::move(mask), "Modify");
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

} // namespace morvaine
