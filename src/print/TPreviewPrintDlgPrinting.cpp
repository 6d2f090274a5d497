// The print preview's printer side: the printers offered, the copy count,
// the printer set-up and the printed sheet.
#include "print/TPreviewPrintDlg.h"

#include "document/ObjManager.h"
#include "platform/BusyCursor.h"
#include "platform/ErrorDisplay.h"
#include "platform/NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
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

print::PrinterFacts ReadPrinterFacts(const QPrinter& printer)
{
    print::PrinterFacts f;
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    f.PX = paper.width();
    f.PY = paper.height();
    f.DX = f.DY = printer.resolution();
    f.PGW = page.width();
    f.PGH = page.height();
    f.OFX = page.left() - paper.left();
    f.OFY = page.top() - paper.top();
    return f;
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
    if (!Document)
        return false;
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
    const print::PrinterFacts p = ReadPrinterFacts(*Printer);
    Printer->setDocName(QFile::decodeName(Document->FileName().c_str()));
    const print::LayoutFields f = Fields();
    double w = 0, h = 0;
    print::CardPrintSize(f, w, h);
    const Point extent{int(p.PGW * w / PrintableWidth), int(p.PGH * h / PrintableHeight)};
    const Point origin =
        print::PlaceCopies(f, PaperWidth, PaperHeight, extent, 0, 0, p.PX, p.PY, p.OFX, p.OFY, p.PGW, p.PGH, Copies);
    const int gx = print::GapPixels(f.GapX, p.PX, PaperWidth);
    const int gy = print::GapPixels(f.GapY, p.PY, PaperHeight);
    const std::vector<Point> origins = print::CopyOrigins(f, Copies, origin, extent, gx, gy);
    try {
        const print::CopyPainter painter(*Document, extent, PreviewView.CardOrigin, PreviewView.CardExtent);
        QPainter page;
        if (!page.begin(Printer.get())) {
            ShowError("The print job could not be started.");
            return false;
        }
        // Lossless: a PDF printer would otherwise store the page as JPEG.
        page.setRenderHint(QPainter::LosslessImageRendering);
        // Bands of about 16 MB keep a page at printer resolution out of memory.
        const int bandRows = std::max(1, (4 << 20) / std::max(1, p.PGW));
        // A PDF file has no copy count: its pages are the copies.
        const bool printerMakesCopies =
            Printer->outputFormat() != QPrinter::PdfFormat && Printer->supportsMultipleCopies();
        const int passes = print::PagePasses(Printer->copyCount(), printerMakesCopies);
        for (int pass = 0; pass < passes; ++pass) {
            if (pass > 0 && !Printer->newPage()) {
                page.end();
                ShowError("The page could not be printed.");
                return false;
            }
            print::RenderPage(painter, p.PGW, p.PGH, origins, f.Clipping, bandRows,
                              [&](int top, int rows, const uint32_t* pixels, int width) {
                                  const QImage band(reinterpret_cast<const uchar*>(pixels), width, rows, width * 4,
                                                    QImage::Format_RGB32);
                                  page.drawImage(QPoint(0, top), band);
                              },
                              1);
        }
        if (!page.end()) {
            ShowError("The page could not be printed.");
            return false;
        }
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
        const QString base = Document->FileName().empty()
                                 ? QStringLiteral("Noname")
                                 : QFileInfo(QFile::decodeName(Document->FileName().c_str())).completeBaseName();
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
