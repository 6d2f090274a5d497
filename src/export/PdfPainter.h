// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/ObjManager.h"
#include "export/CardPdf.h"
#include "export/PdfPageBoxes.h"

#include <cairo.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morvaine {

// A box on a PDF page, in points from the page's top-left corner.
struct PdfBox {
    double Left = 0, Top = 0, Width = 0, Height = 0;
};

// The device the picture export draws a card on at pixelsPerInch: the card
// as large as fits. Text is laid out for this many pixels.
Point CardDevice(const ObjManager& card, int pixelsPerInch);

// Draws cards into cairo contexts as vectors: pictures at their own
// resolution, text as glyphs of embedded font subsets. Keeps the fonts it
// opened for the document it draws into.
class PdfCardPainter {
  public:
    PdfCardPainter();
    ~PdfCardPainter();
    PdfCardPainter(const PdfCardPainter&) = delete;
    PdfCardPainter& operator=(const PdfCardPainter&) = delete;

    // The card filling `box`, turned quarterTurns x 90 degrees clockwise (the
    // box is the outline of the card as turned), laid out as on a device of
    // `device` pixels, and cut at its edges. bleed (points) lets the
    // background run on past the box on every side, its edge pixels
    // repeated, for a print shop to trim.
    void Draw(cairo_t* cr, const ObjManager& card, Point device, const PdfBox& box, int quarterTurns = 0,
              double bleed = 0);

    // The font files opened so far, as cairo faces.
    class Fonts;

  private:
    std::unique_ptr<Fonts> fonts_;
};

// A PDF file being written, page by page, each page of its own size. The
// file replaces `path` only when Finish succeeds.
class PdfFile {
  public:
    PdfFile(const std::string& path, PageSize first);
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // The page being drawn.
    cairo_t* Page() const { return cr_; }
    // Gives the page being drawn its trim and bleed boxes, for a print shop.
    // They are written when every page has them, from the first on.
    void SetPageBoxes(const PdfBox& trim, const PdfBox& bleed);
    // Ends the page and starts one of `size`. cairo draws a page of another
    // size than the one before cut to whole points.
    void NextPage(PageSize size);
    // Ends the last page and writes the file. Raises Error "Cannot write
    // file ...".
    void Finish();

  private:
    struct Sink;
    std::unique_ptr<Sink> sink_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PageSize size_;
    size_t pages_ = 1;
    std::vector<PdfPageBoxes> boxes_;
};

} // namespace morvaine
