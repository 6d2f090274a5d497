// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/FoldedPdf.h"

#include "document/CardPicture.h"
#include "export/PdfPainter.h"
#include "platform/Error.h"
#include "print/ImposedSheet.h"

#include <algorithm>
#include <cmath>

namespace morvaine {

namespace {

// Card units are 254 to the inch: 10 units, a millimetre, is about 2.835 points.
double Points(int32_t units)
{
    return double(units) / 254 * 72;
}

PdfBox BoxOf(const Rect& units)
{
    // The top-left origin is kept, y running down the page as in cairo's page space.
    return {Points(units.Left), Points(units.Top), Points(units.Width()), Points(units.Height())};
}

struct FittedFace {
    PdfBox Box;
    Point Device;
    bool Fills = false;
};

// The face in `area` as the sheet's picture fits it into a panel of
// areaPixels: as large as fits, its proportions kept, in the middle; within
// a pixel of the panel's proportions it fills the panel. The device is the
// picture's, so that text lines break and land as there.
FittedFace FitFace(const ObjManager& face, const PdfBox& area, Point areaPixels)
{
    FittedFace out;
    if (face.CardWidth() <= 0 || face.CardHeight() <= 0 || areaPixels.x <= 0 || areaPixels.y <= 0)
        return out;
    // pixelScale is the larger units-per-pixel ratio, so the face fits the panel both ways: a 1000
    // by 1000 face in a 600 by 900 panel gives max(1.667, 1.111) = 1.667 and 600 by 600 pixels.
    const double pixelScale =
        std::max(double(face.CardWidth()) / areaPixels.x, double(face.CardHeight()) / areaPixels.y);
    int ew = std::max(1, int(std::lround(face.CardWidth() / pixelScale)));
    int eh = std::max(1, int(std::lround(face.CardHeight() / pixelScale)));
    // Within one pixel of a side, the face takes the panel's exact pixel count and, below, its
    // exact point size. In the example the width fills, but 600 is well short of 899, so the
    // height stays 600.
    const bool fillsWidth = ew >= areaPixels.x - 1, fillsHeight = eh >= areaPixels.y - 1;
    if (fillsWidth)
        ew = areaPixels.x;
    if (fillsHeight)
        eh = areaPixels.y;
    // s fits the face's units into the area's points with its proportions kept, and the box is
    // centred: a 170 by 255 point area gives s = 0.17 and a 170 by 170 box 42.5 points down.
    const double s = std::min(area.Width / face.CardWidth(), area.Height / face.CardHeight());
    const double w = fillsWidth ? area.Width : face.CardWidth() * s;
    const double h = fillsHeight ? area.Height : face.CardHeight() * s;
    out.Box = {area.Left + (area.Width - w) / 2, area.Top + (area.Height - h) / 2, w, h};
    out.Device = {ew, eh};
    // Only a face filling both ways counts, which WriteFacesPdf needs before letting the
    // background run into the bleed.
    out.Fills = fillsWidth && fillsHeight;
    return out;
}

void SetGrey(cairo_t* cr, ColorRef c)
{
    cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

// Fold marks as the sheet's picture draws them: a third of a millimetre
// wide, lines dashed in 3 mm strokes with 2 mm gaps.
void DrawSegments(cairo_t* cr, const std::vector<print::Segment>& segments, bool dashed)
{
    if (segments.empty())
        return;
    cairo_save(cr);
    SetGrey(cr, print::FoldMarkColor);
    // The width is 10 units, one millimetre, divided by three.
    cairo_set_line_width(cr, Points(10) / 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    if (dashed) {
        const double dash[] = {Points(30), Points(20)};
        cairo_set_dash(cr, dash, 2, 0);
    }
    // All segments form one path, stroked once at the end.
    for (const print::Segment& s : segments) {
        cairo_move_to(cr, Points(s.From.x), Points(s.From.y));
        cairo_line_to(cr, Points(s.To.x), Points(s.To.y));
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Crop marks at the trim box's corners, along its edges, in the bleed:
// black hairlines on a white line, so that they show on any background.
void DrawCropMarks(cairo_t* cr, const PdfBox& trim, double bleed)
{
    // Marks stop CropMarkGap short of the trim box: with 3 mm of bleed, about 8.50 points, the gap
    // is 2.83 and each mark 5.67 points long.
    const double length = bleed - CropMarkGap(bleed);
    if (length <= 0)
        return;
    const double right = trim.Left + trim.Width, bottom = trim.Top + trim.Height;
    const double pageRight = right + bleed, pageBottom = bottom + bleed;
    cairo_save(cr);
    // The same marks are stroked twice, first 1 point wide in white, then 0.25 point in black on
    // top.
    for (const auto& [width, grey] : {std::pair{1.0, 1.0}, std::pair{0.25, 0.0}}) {
        cairo_set_line_width(cr, width);
        cairo_set_source_rgb(cr, grey, grey, grey);
        // Horizontal marks at the trim's top and bottom come in from the page's left and right
        // edges; with the trim set bleed points in, as WriteFacesPdf sets it, they end a gap short
        // of it.
        for (const double y : {trim.Top, bottom}) {
            cairo_move_to(cr, 0, y);
            cairo_line_to(cr, length, y);
            cairo_move_to(cr, pageRight - length, y);
            cairo_line_to(cr, pageRight, y);
        }
        for (const double x : {trim.Left, right}) {
            cairo_move_to(cr, x, 0);
            cairo_line_to(cr, x, length);
            cairo_move_to(cr, x, pageBottom - length);
            cairo_line_to(cr, x, pageBottom);
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

} // namespace

double BleedPoints(double bleedMm)
{
    // Negative bleed counts as none; 3 mm is 3 / 25.4 x 72 ≈ 8.50 points.
    return std::max(0.0, bleedMm) / 25.4 * 72;
}

double CropMarkGap(double bleedPoints)
{
    return bleedPoints / 3;
}

void WriteImposedPdf(const FoldedCard& card, const print::Imposition& imposition, const std::string& path,
                     int pixelsPerInch, bool foldLines)
{
    // Checked before PdfFile opens the output, so a bad imposition creates no file.
    if (imposition.Pages.empty() || imposition.Sheet.x <= 0 || imposition.Sheet.y <= 0)
        throw Error("The folded card has no sheet to print.");
    const PageSize sheet = CardPageSize(imposition.Sheet.x, imposition.Sheet.y);
    PdfFile file(path, sheet);
    PdfCardPainter painter;
    for (size_t i = 0; i < imposition.Pages.size(); ++i) {
        if (i)
            file.NextPage(sheet);
        cairo_t* cr = file.Page();
        const print::ImposedPage& page = imposition.Pages[i];
        for (const print::PlacedFace& placed : page.Faces) {
            const Rect& a = placed.Area;
            // The panel's pixels as the sheet's picture counts them.
            const Point pixels{int32_t(CardPixels(a.Right, pixelsPerInch) - CardPixels(a.Left, pixelsPerInch)),
                               int32_t(CardPixels(a.Bottom, pixelsPerInch) - CardPixels(a.Top, pixelsPerInch))};
            const ObjManager& face = card.FaceCard(placed.Which);
            const FittedFace fit = FitFace(face, BoxOf(a), pixels);
            // A face with no size gets a zero device and leaves its panel blank.
            if (fit.Device.x > 0)
                painter.Draw(cr, face, fit.Device, fit.Box, placed.Turned ? 2 : 0);
        }
        // Fold marks come after the faces, so they lie on top of them.
        DrawSegments(cr, page.FoldMarks, false);
        if (foldLines)
            DrawSegments(cr, page.FoldLines, true);
    }
    file.Finish();
}

void WriteFacesPdf(const FoldedCard& card, const std::string& path, int pixelsPerInch, double bleedMm)
{
    const Point panel = card.Panel();
    if (panel.x <= 0 || panel.y <= 0)
        throw Error("The folded card's panel has no area.");
    const double bleed = BleedPoints(bleedMm);
    // The trim box is the panel in points, set bleed points in from the page's top-left; the page
    // adds the bleed on every side.
    const PdfBox trim{bleed, bleed, Points(panel.x), Points(panel.y)};
    const PageSize page{trim.Width + 2 * bleed, trim.Height + 2 * bleed};
    const Point pixels{int32_t(CardPixels(panel.x, pixelsPerInch)), int32_t(CardPixels(panel.y, pixelsPerInch))};
    PdfFile file(path, page);
    PdfCardPainter painter;
    bool first = true;
    for (Face which : AllFaces) {
        if (!first)
            file.NextPage(page);
        first = false;
        const ObjManager& face = card.FaceCard(which);
        const FittedFace fit = FitFace(face, trim, pixels);
        if (fit.Device.x > 0)
            painter.Draw(file.Page(), face, fit.Device, fit.Box, 0, fit.Fills ? bleed : 0);
        DrawCropMarks(file.Page(), trim, bleed);
        // Boxes are recorded after each page's drawing, the bleed box being the whole page.
        file.SetPageBoxes(trim, {0, 0, page.Width, page.Height});
    }
    file.Finish();
}

} // namespace morvaine
