// SPDX-License-Identifier: GPL-3.0-or-later
// The print preview's printer side: the printers offered, the copy count,
// the printer set-up and the printed sheet.
#include "print/TPreviewPrintDlg.h"

#include "document/ObjManager.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorDisplay.h"
#include "platform/NumberFormat.h"
#include "print/PrinterJob.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

namespace morvaine {

QString PdfPrinterName()
{
    return QStringLiteral("Print to PDF");
}

QStringList AvailablePrinters()
{
    QStringList list = QPrinterInfo::availablePrinterNames();
    list << PdfPrinterName();
    return list;
}

void TPreviewPrintDlg::CopiesEditChange()
{
    int n = 0;
    try {
        n = StrToInt(CopiesEdit->text().toStdString());
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    // The printer gets no more than the up-down offers: -5 or 2147483647
    // typed in would otherwise reach it.
    copiesPosition_ = print::ClampCopies(n);
    Printer->setCopyCount(copiesPosition_);
}

void TPreviewPrintDlg::CopiesEditFinished()
{
    // A count out of range shows as the count the printer got.
    try {
        if (StrToInt(CopiesEdit->text().toStdString()) != copiesPosition_)
            CopiesEdit->setText(QString::number(copiesPosition_));
    } catch (const std::exception&) {
        // Reported while it was typed.
    }
}

void TPreviewPrintDlg::StepCopies(int delta)
{
    copiesPosition_ = print::ClampCopies(copiesPosition_ + delta);
    CopiesEdit->setText(QString::number(copiesPosition_));
}

void TPreviewPrintDlg::SetupBtnClick()
{
    QPrintDialog dialog(Printer.get(), this);
    dialog.setObjectName("PrinterSetupDialog1");
    dialog.exec();
    // The set-up dialog offers more copies than the up-down does.
    CopiesEdit->setText(QString::number(print::ClampCopies(Printer->copyCount())));
    StartTimer();
}

bool TPreviewPrintDlg::PrintBtnClick()
{
    // The sheet as the printer holds it now (a preset may have turned it
    // since the last refresh).
    ComputeLayout();
    if (!Printer->isValid() || PrintableWidth <= 0 || PrintableHeight <= 0) {
        ShowError("The printer cannot be used.");
        return false;
    }
    // Every PDF goes to a file the user names now: printing again after a
    // change must not replace the last file unasked.
    if (Printer->outputFormat() == QPrinter::PdfFormat) {
        const QString name = AskPdfFile();
        if (name.isEmpty())
            return false;
        Printer->setOutputFileName(name);
    }
    BusyCursor busy;
    try {
        PrintCard(document_, *Printer, Fields(), PreviewView.CardOrigin, PreviewView.CardExtent);
    } catch (const std::exception& e) {
        ShowError(e.what());
        return false;
    }
    return true;
}

QString TPreviewPrintDlg::AskPdfFile()
{
    // The last file printed to, else the card's name in the home folder.
    QString proposed = Printer->outputFileName();
    if (proposed.isEmpty()) {
        const QString base = document_.FileName().empty()
                                 ? QStringLiteral("Noname")
                                 : QFileInfo(QFile::decodeName(document_.FileName().c_str())).completeBaseName();
        proposed = QDir::home().filePath(base + ".pdf");
    }
    // The dialog's own question guards an existing file.
    QFileDialog dialog(this, PdfPrinterName(), QFileInfo(proposed).absolutePath(), QStringLiteral("PDF file(*.pdf)"));
    dialog.setObjectName("PdfFileDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(QFileInfo(proposed).fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace morvaine
