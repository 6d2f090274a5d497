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
        TNewFormDlg dialog(ContentDir(), this);
        if (dialog.exec() == 1 && dialog.Candidate) {
            // The card keeps its size; only its picture changes.
            dialog.Candidate->Width = ObjMgr.CardWidth();
            dialog.Candidate->Height = ObjMgr.CardHeight();
            ObjMgr.SetBackground(*dialog.Candidate);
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
        TPreviewPrintDlg dialog(this);
        dialog.Document = &ObjMgr;
        dialog.exec();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

} // namespace morvaine
