// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's background and print commands.
#include "app/AppGlobals.h"
#include "app/ContentFolder.h"
#include "app/StringTable.h"
#include "app/TMainForm.h"
#include "dialogs/TNewFormDlg.h"
#include "platform/ErrorDisplay.h"
#include "print/TPreviewPrintDlg.h"

#include <QMessageBox>

namespace morvaine {

void TMainForm::CmChangeFormBitmapClick()
{
    try {
        if (std::optional<ChosenBackground> chosen = TNewFormDlg::Choose(this, ContentDir())) {
            if (chosen->OwnPicture) {
                // Fitted as the user chose, as one step Undo takes back.
                ObjMgr.ReplaceBackground(
                    OwnBackground(chosen->Picture->Picture, ObjMgr.CardWidth(), ObjMgr.CardHeight(), chosen->Fit));
            } else {
                // The card keeps its size; only its picture changes.
                chosen->Picture->Width = ObjMgr.CardWidth();
                chosen->Picture->Height = ObjMgr.CardHeight();
                ObjMgr.SetBackground(*chosen->Picture);
            }
            FitInWindow();
        }
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TMainForm::CmPrintClick()
{
    if (AvailablePrinters().isEmpty()) {
        QMessageBox::information(this, LoadStr(101), LoadStr(106), QMessageBox::Ok);
        return;
    }
    try {
        TPreviewPrintDlg dialog(ObjMgr, this);
        dialog.exec();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

} // namespace morvaine
