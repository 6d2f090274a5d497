// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's file commands beyond the basic ones: the resolution of
// exported pictures.
#include "app/TMainForm.h"
#include "dialogs/FolderBrowsing.h"
#include "dialogs/TExportResolutionDlg.h"
#include "export/CardExport.h"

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

} // namespace morvaine
