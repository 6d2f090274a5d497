// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/PagePlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace morvaine;
using namespace morvaine::print;

namespace {

// A4 at 600 pixels per inch, printable 100 pixels in from each side; the
// preview box is the dialog's 285 x 409.
constexpr PrinterFacts A4{4961, 7016, 600, 600, 4761, 6816, 100, 100};

struct Case {
    const char* name;
    LayoutFields f;
};

std::vector<Case> Cases()
{
    std::vector<Case> out;
    LayoutFields one;
    out.push_back({"one centred copy", one});
    LayoutFields grid;
    grid.Duplicate = true;
    grid.Clipping = true;
    grid.Width = 4;
    // Counts well away from a boundary: the preview's rounding can tip a
    // count that just fits.
    grid.Height = 3.5;
    grid.GapX = 0.5;
    grid.GapY = 0.3;
    out.push_back({"automatic grid with gaps", grid});
    LayoutFields manual = grid;
    manual.DupeManual = true;
    manual.DupeXNum = 2;
    manual.DupeYNum = 3;
    manual.ManualMargins = true;
    manual.Left = 1.5;
    manual.Top = 2.25;
    out.push_back({"manual counts and margins", manual});
    LayoutFields sheetCorner = manual;
    sheetCorner.KeepLimit = false;
    out.push_back({"margins from the sheet corner", sheetCorner});
    LayoutFields inch;
    inch.Inch = true;
    inch.Width = 2;
    inch.Height = 1.25;
    inch.Anchor = AnchorBR;
    inch.Duplicate = true;
    out.push_back({"inches, bottom-right anchor", inch});
    return out;
}

// A device point in centimetres from the sheet's corner.
double CmX(const Sheet& s, int x) { return (x - s.Paper.Left) * s.PaperWidth / s.Paper.Width(); }
double CmY(const Sheet& s, int y) { return (y - s.Paper.Top) * s.PaperHeight / s.Paper.Height(); }

} // namespace

TEST(PlanPage, PreviewAndPrintedPagePlaceCopiesAtTheSamePoints)
{
    const Sheet preview = PreviewSheet(ComputePreviewGeometry(A4, 285, 409));
    const Sheet printer = PrinterSheet(A4);
    const double previewPixel = preview.PaperWidth / preview.Paper.Width(); // cm
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const PagePlan shown = PlanPage(c.f, preview), printed = PlanPage(c.f, printer);
        // Each pitch is truncated to whole preview pixels, so a copy may lie a
        // pixel further off for every copy before it and for the centring of
        // the block; a misplaced plan is off by centimetres.
        const double tolerance = (2 + shown.Grid.Across + shown.Grid.Down) * previewPixel;
        EXPECT_EQ(shown.Grid.Across, printed.Grid.Across);
        EXPECT_EQ(shown.Grid.Down, printed.Grid.Down);
        EXPECT_EQ(shown.CutLines, c.f.Clipping);
        EXPECT_EQ(printed.CutLines, c.f.Clipping);
        ASSERT_EQ(shown.Origins.size(), printed.Origins.size());
        for (size_t i = 0; i < shown.Origins.size(); ++i) {
            SCOPED_TRACE("copy " + std::to_string(i));
            EXPECT_NEAR(CmX(preview, shown.Origins[i].x), CmX(printer, printed.Origins[i].x), tolerance);
            EXPECT_NEAR(CmY(preview, shown.Origins[i].y), CmY(printer, printed.Origins[i].y), tolerance);
        }
        EXPECT_NEAR(shown.Extent.x * preview.PaperWidth / preview.Paper.Width(),
                    printed.Extent.x * printer.PaperWidth / printer.Paper.Width(), tolerance);
    }
}

TEST(PlanPage, FollowsTheStepsOfThePreviewAndOfThePrintedPage)
{
    const PreviewGeometry g = ComputePreviewGeometry(A4, 285, 409);
    const PaperSizes cm = PaperCentimetres(A4);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        double w = 0, h = 0;
        CardPrintSize(c.f, w, h);
        // The preview: sized against the sheet picture, placed in its printable rectangle.
        const int SWp = g.Sheet.Width(), SHp = g.Sheet.Height();
        const Point pe{int(SWp * w / g.PaperWidth), int(SHp * h / g.PaperHeight)};
        CopyGrid pg;
        const Point po = PlaceCopies(c.f, g.PaperWidth, g.PaperHeight, pe, g.Printable.Left, g.Printable.Top, SWp, SHp,
                                     g.Printable.Left - g.Sheet.Left, g.Printable.Top - g.Sheet.Top,
                                     g.Printable.Width(), g.Printable.Height(), pg);
        const PagePlan shown = PlanPage(c.f, PreviewSheet(g));
        EXPECT_EQ(shown.Extent, pe);
        EXPECT_EQ(shown.Origins, CopyOrigins(c.f, pg, po, pe, GapPixels(c.f.GapX, SWp, g.PaperWidth),
                                             GapPixels(c.f.GapY, SHp, g.PaperHeight)));
        // The printed page: sized against the printable area, from its corner.
        const Point xe{int(A4.PGW * w / cm.PrintableWidth), int(A4.PGH * h / cm.PrintableHeight)};
        CopyGrid xg;
        const Point xo = PlaceCopies(c.f, cm.PaperWidth, cm.PaperHeight, xe, 0, 0, A4.PX, A4.PY, A4.OFX, A4.OFY,
                                     A4.PGW, A4.PGH, xg);
        const PagePlan printed = PlanPage(c.f, PrinterSheet(A4));
        EXPECT_EQ(printed.Extent, xe);
        EXPECT_EQ(printed.Origins, CopyOrigins(c.f, xg, xo, xe, GapPixels(c.f.GapX, A4.PX, cm.PaperWidth),
                                               GapPixels(c.f.GapY, A4.PY, cm.PaperHeight)));
    }
}

TEST(PlanPage, APrinterWithoutPixelsIsNotUsable)
{
    EXPECT_TRUE(Usable(PrinterSheet(A4)));
    PrinterFacts none = A4;
    none.PGW = 0;
    EXPECT_FALSE(Usable(PrinterSheet(none)));
}
