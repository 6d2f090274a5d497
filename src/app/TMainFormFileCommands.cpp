// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's file commands beyond the basic ones: the resolution of
// exported pictures, mailing the card.
#include "app/TMainForm.h"
#include "dialogs/FolderBrowsing.h"
#include "dialogs/TExportResolutionDlg.h"
#include "export/CardExport.h"
#include "dialogs/TSendMailDlg.h"
#include "mail/MailPicture.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorDisplay.h"

namespace morvaine {

std::optional<int> TMainForm::ExportResolutionFor(const QString& chosen)
{
    switch (ExportFormatOf(LocalPath(chosen))) {
    case ExportFormat::Bmp:
    case ExportFormat::Jpeg:
    case ExportFormat::Png: return TExportResolutionDlg::Run(this, ObjMgr.CardWidth(), ObjMgr.CardHeight());
    default: return ExportPixelsPerInch;
    }
}


void TMainForm::CmSendMailClick()
{
    // The picture lives in a folder of this send's own, which goes when the
    // dialog has closed; without a picture there is nothing to send.
    std::optional<MailPictureFolder> folder;
    std::string path;
    try {
        BusyCursor busy;
        folder.emplace();
        path = folder->Picture();
        ExportCard(ObjMgr, path, IOImage1);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    try {
        TSendMailDlg::Run(this, path, [this](const QString& notice) { ShowNotice(notice); });
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

} // namespace morvaine
