// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/PagePlan.h"

namespace morvaine::print {

Sheet PreviewSheet(const PreviewGeometry& g)
{
    Sheet s;
    s.PaperWidth = g.PaperWidth;
    s.PaperHeight = g.PaperHeight;
    s.Paper = g.Sheet;
    s.Printable = g.Printable;
    s.ScalePixels = {g.Sheet.Width(), g.Sheet.Height()};
    s.ScaleCmX = g.PaperWidth;
    s.ScaleCmY = g.PaperHeight;
    return s;
}

// Paper is placed so that the printable area's corner is 0,0: with OFX 100 and PX 5000, Paper runs
// from -100 to 4900 across. The scale measures against the printable area, both in pixels and in
// its own centimetres, so the card's size does not depend on the paper's margins.
Sheet PrinterSheet(const PrinterFacts& p)
{
    // The centimetres come from the same sums as the preview's.
    const PaperSizes cm = PaperCentimetres(p);
    Sheet s;
    s.PaperWidth = cm.PaperWidth;
    s.PaperHeight = cm.PaperHeight;
    s.Paper = {-p.OFX, -p.OFY, p.PX - p.OFX, p.PY - p.OFY};
    s.Printable = {0, 0, p.PGW, p.PGH};
    s.ScalePixels = {p.PGW, p.PGH};
    s.ScaleCmX = cm.PrintableWidth;
    s.ScaleCmY = cm.PrintableHeight;
    return s;
}

bool Usable(const Sheet& s)
{
    return s.ScaleCmX > 0 && s.ScaleCmY > 0 && s.PaperWidth > 0 && s.PaperHeight > 0;
}

// The copy's extent is the card's centimetres times pixels per centimetre, truncated:
// ScalePixels.x 4800 over ScaleCmX 20.32 with a 9 cm card gives 4800 * 9 / 20.32 = 2125.98, so
// 2125 pixels.
PagePlan PlanPage(const LayoutFields& f, const Sheet& sheet)
{
    PagePlan plan;
    double w = 0, h = 0;
    CardPrintSize(f, w, h);
    plan.Extent = {int(sheet.ScalePixels.x * w / sheet.ScaleCmX), int(sheet.ScalePixels.y * h / sheet.ScaleCmY)};
    const int SW = sheet.Paper.Width(), SH = sheet.Paper.Height();
    const Rect& pr = sheet.Printable;
    const Point origin = PlaceCopies(f, sheet.PaperWidth, sheet.PaperHeight, plan.Extent, pr.Left, pr.Top, SW, SH,
                                     pr.Left - sheet.Paper.Left, pr.Top - sheet.Paper.Top, pr.Width(), pr.Height(),
                                     plan.Grid);
    // These are the same gap sums PlaceCopies uses to count the grid, so the origins step at the
    // pitch the grid was counted with.
    const int gx = GapPixels(f.GapX, SW, sheet.PaperWidth);
    const int gy = GapPixels(f.GapY, SH, sheet.PaperHeight);
    plan.Origins = CopyOrigins(f, plan.Grid, origin, plan.Extent, gx, gy);
    plan.CutLines = f.Clipping;
    return plan;
}

} // namespace morvaine::print
