// SPDX-License-Identifier: GPL-3.0-or-later
// The print job: the planned page, rendered in bands onto the printer.
#include "print/PrinterJob.h"

#include "document/ObjManager.h"
#include "platform/Error.h"
#include "print/PageRender.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace morvaine {

// Reads the paper and printable rectangles in device pixels. PX and PY are the paper size, and DX
// and DY both get the printer's single resolution. PGW and PGH are the printable area, and OFX and
// OFY are that area's offset from the paper's corner. For example, a page rect that starts 100 px
// right of the paper's left edge gives OFX = 100.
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

print::PagePlan PlanPrinterPage(const QPrinter& printer, const print::LayoutFields& f)
{
    // Builds the sheet through the same ReadPrinterFacts and PrinterSheet path that PrintCard
    // uses, so the planned page matches the printed one for the same fields.
    return print::PlanPage(f, print::PrinterSheet(ReadPrinterFacts(printer)));
}

void PrintCard(const ObjManager& card, QPrinter& printer, const print::LayoutFields& f, Point cardOrigin,
               Point cardExtent)
{
    const print::PrinterFacts p = ReadPrinterFacts(printer);
    const print::Sheet sheet = print::PrinterSheet(p);
    // All checks run before the document name is set or the painter begins, so an unusable printer
    // never opens a job.
    if (!printer.isValid() || p.DX <= 0 || p.DY <= 0 || !print::Usable(sheet))
        throw Error("The printer cannot be used.");
    printer.setDocName(QFile::decodeName(card.FileName().c_str()));
    const print::PagePlan plan = print::PlanPage(f, sheet);
    // The card is drawn once here and reused by every pass and band.
    const print::CopyPainter painter(card, plan.Extent, cardOrigin, cardExtent);
    QPainter page;
    if (!page.begin(&printer))
        throw Error("The print job could not be started.");
    // Lossless: a PDF printer would otherwise store the page as JPEG.
    page.setRenderHint(QPainter::LosslessImageRendering);
    // Bands of about 16 MB keep a page at printer resolution out of memory.
    const int bandRows = std::max(1, (4 << 20) / std::max(1, p.PGW));
    // A PDF file has no copy count: its pages are the copies.
    const bool printerMakesCopies = printer.outputFormat() != QPrinter::PdfFormat && printer.supportsMultipleCopies();
    const int passes = print::PagePasses(printer.copyCount(), printerMakesCopies);
    for (int pass = 0; pass < passes; ++pass) {
        // The first pass is already on the open page; asking for a new page there would leave a
        // blank sheet first.
        if (pass > 0 && !printer.newPage()) {
            // The painter is ended before raising, so the printer job is not left open.
            page.end();
            throw Error("The page could not be printed.");
        }
        print::RenderPage(painter, p.PGW, p.PGH, plan.Origins, plan.CutLines, bandRows,
                          [&](int top, int rows, const uint32_t* pixels, int width) {
                              // The image wraps the renderer's buffer without copying it, at 4
                              // bytes per RGB32 pixel per row. It is drawn while the buffer is
                              // valid, at row top, so the bands stack down the page.
                              const QImage band(reinterpret_cast<const uchar*>(pixels), width, rows, width * 4,
                                                QImage::Format_RGB32);
                              page.drawImage(QPoint(0, top), band);
                          },
                          1);
    }
    // end reports whether the job was finished, so a failure while flushing the output still
    // raises.
    if (!page.end())
        throw Error("The page could not be printed.");
}

} // namespace morvaine
