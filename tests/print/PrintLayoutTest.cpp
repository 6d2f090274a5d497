// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjManager.h"
#include "print/PageRender.h"
#include "print/PrintLayout.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

using namespace morvaine;
using namespace morvaine::print;

namespace {

// Paper of 20 x 30 cm seen as 2000 x 3000 device pixels: one pixel is 0.01 cm.
constexpr double PaperW = 20, PaperH = 30;
constexpr int SW = 2000, SH = 3000;

Point Place(const LayoutFields& f, Point extent, CopyGrid& grid, int x0 = 0, int y0 = 0, int OX = 0, int OY = 0,
            int PW = SW, int PH = SH)
{
    return PlaceCopies(f, PaperW, PaperH, extent, x0, y0, SW, SH, OX, OY, PW, PH, grid);
}

} // namespace

TEST(ReadLength, TakesTheLongestNumericPrefixAndNeverFails)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"9", 9},           {"  5.5", 5.5},   {"18cm", 18},     {"abc", 0},     {"", 0},
        {"-3", -3},         {"+2.5", 2.5},    {".5", 0.5},      {"5.", 5},      {"1e2", 100},
        {"1e", 1},          {"2E-1x", 0.2},   {"1.5e+1", 15},   {"-", 0},       {".", 0},
        {"3,5", 3},         {"\t7 8", 7},     {"1e999", 1e308}, {"- 4", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ReadLength(c.text), c.value) << '"' << c.text << '"';
}

TEST(WriteLength, AtMostTwoDecimalsThatReadBackAsShown)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {900 * 0.01, "9"},        {5.5, "5.5"},           {2.54 / 2.54, "1"},     {1.0 / 3, "0.33"},
        {550.0 * 18 / 900, "11"}, {-0.25, "-0.25"},       {0.8999999999999, "0.9"}, {1.13333333333333, "1.13"},
        {2.0 / 3, "0.67"},        {0.004, "0"},           {-0.004, "0"},          {100, "100"},
        {9999.996, "10000"},      {0.611111111111111, "0.61"}, {1e300, "1e+300"},
    };
    for (const auto& c : cases) {
        const std::string text = WriteLength(c.value);
        EXPECT_EQ(text, c.text) << c.value;
        // The field holds what it shows: reading it back gives the shown length.
        EXPECT_DOUBLE_EQ(ReadLength(text), std::stod(c.text)) << c.value;
    }
}

TEST(Copies, HeldToTheUpDownRangeAndRepeatedWhereThePrinterCannot)
{
    const struct {
        int typed;
        int count;         // what the printer is given
        int passesByUs;    // pages drawn when the printer makes no copies
    } cases[] = {
        {1, 1, 1}, {3, 3, 3}, {100, 100, 100}, {101, 100, 100}, {2147483647, 100, 100},
        {0, 0, 1}, {-5, 0, 1}, {INT_MIN, 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClampCopies(c.typed), c.count) << c.typed;
        EXPECT_EQ(PagePasses(ClampCopies(c.typed), false), c.passesByUs) << c.typed;
        // A printer that makes its copies gets the page once.
        EXPECT_EQ(PagePasses(ClampCopies(c.typed), true), 1) << c.typed;
    }
}

TEST(CardPrintSize, ClampsInTheUnitThenConvertsInches)
{
    LayoutFields f;
    double w = 0, h = 0;
    f.Width = 0;
    f.Height = -2;
    CardPrintSize(f, w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    f.Width = 12000;
    f.Height = 3;
    f.Inch = true;
    CardPrintSize(f, w, h);
    EXPECT_DOUBLE_EQ(w, 9999 * 2.54);
    EXPECT_DOUBLE_EQ(h, 3 * 2.54);
}

TEST(PreviewGeometry, SheetShadowsAndPrintableAreaOfAnA4Printer)
{
    // A4 at 300 pixels per inch with a printable area 100 pixels in from each side.
    const PrinterFacts p{2480, 3508, 300, 300, 2280, 3308, 100, 100};
    const PreviewGeometry g = ComputePreviewGeometry(p, 285, 409);
    EXPECT_NEAR(g.PaperWidth, 20.997, 1e-3);
    EXPECT_NEAR(g.PaperHeight, 29.701, 1e-3);
    EXPECT_NEAR(g.PrintableWidth, 2280 / 300.0 * 2.54, 1e-12);
    // s = max(20.997 / 269, 29.701 / 393) = 0.078057 cm a pixel: the width
    // fills the box less its 16-pixel border, the height follows.
    const int SWp = g.Sheet.Width(), SHp = g.Sheet.Height();
    EXPECT_EQ(SWp, 269);
    EXPECT_EQ(SHp, 380);
    EXPECT_EQ(g.Sheet.Left, (285 - SWp - 6) / 2);
    EXPECT_EQ(g.Sheet.Top, (409 - SHp - 6) / 2);
    EXPECT_EQ(g.RightShadow, (Rect{g.Sheet.Right, g.Sheet.Top + 6, g.Sheet.Right + 6, g.Sheet.Bottom}));
    EXPECT_EQ(g.BottomShadow, (Rect{g.Sheet.Left + 6, g.Sheet.Bottom, g.Sheet.Right + 6, g.Sheet.Bottom + 6}));
    EXPECT_EQ(g.Printable.Left, 100 * SWp / 2480 + g.Sheet.Left);
    EXPECT_EQ(g.Printable.Top, 100 * SHp / 3508 + g.Sheet.Top);
    EXPECT_EQ(g.Printable.Width(), 2280 * SWp / 2480);
    EXPECT_EQ(g.Printable.Height(), 3308 * SHp / 3508);
}

TEST(PlaceCopies, AutomaticCountsFillTheAreaAndManualOnlyLowersThem)
{
    LayoutFields f;
    f.Duplicate = true;
    f.GapX = 1; // 100 pixels
    f.Anchor = AnchorTL;
    CopyGrid grid;
    // AW 2000, DW 900, gx 100: 2100 / 1000 = 2 across, block 2000 wide.
    Place(f, {900, 500}, grid);
    EXPECT_EQ(grid.Across, 2);
    EXPECT_EQ(grid.Down, 6);
    f.DupeManual = true;
    f.DupeXNum = 5;
    f.DupeYNum = 4;
    Place(f, {900, 500}, grid);
    EXPECT_EQ(grid.Across, 2);
    EXPECT_EQ(grid.Down, 4);
    // The block of 2000 fills the width: centred, it starts at the area's left.
    f.Anchor = AnchorCenter;
    const Point o = Place(f, {900, 500}, grid);
    EXPECT_EQ(o.x, 0);
    EXPECT_EQ(o.y, (3000 - 4 * 500) / 2);
}

TEST(PlaceCopies, NineAnchorsInTheAvailableArea)
{
    LayoutFields f;
    CopyGrid grid;
    const int PW = 1800, PH = 2600, x0 = 100, y0 = 200; // the printable area at (100, 200)
    const Point expected[9] = {{0, 0},       {450, 0},      {900, 0},      {0, 1050},   {450, 1050},
                               {900, 1050}, {0, 2100},      {450, 2100},   {900, 2100}};
    for (int a = 0; a < 9; ++a) {
        f.Anchor = a;
        const Point o = Place(f, {900, 500}, grid, x0, y0, 100, 200, PW, PH);
        EXPECT_EQ(o, (Point{x0 + expected[a].x, y0 + expected[a].y})) << "anchor " << a;
    }
}

TEST(PlaceCopies, LargerThanTheAreaGivesOneCentredCopyWithNegativeOffset)
{
    LayoutFields f;
    f.Duplicate = true;
    CopyGrid grid;
    const Point o = Place(f, {2600, 3400}, grid, 50, 60, 50, 60, 1900, 2880);
    EXPECT_EQ(grid.Across, 1);
    EXPECT_EQ(grid.Down, 1);
    EXPECT_EQ(o, (Point{50 + (1900 - 2600) / 2, 60 + (2880 - 3400) / 2}));
    EXPECT_LT(o.x, 50);
}

TEST(PlaceCopies, WithoutTheLimitOffsetsCountFromTheSheetCorner)
{
    LayoutFields f;
    f.KeepLimit = false;
    f.Anchor = AnchorTL;
    CopyGrid grid;
    // Printer coordinates start at the printable area, 40 and 70 pixels in.
    EXPECT_EQ(Place(f, {900, 500}, grid, 0, 0, 40, 70, 1920, 2860), (Point{-40, -70}));
    // Preview: x0 is the printable area's left, OX its distance from the sheet's.
    EXPECT_EQ(Place(f, {900, 500}, grid, 14, 23, 4, 7, 1920, 2860), (Point{10, 16}));
    // Bottom-right of the whole sheet.
    f.Anchor = AnchorBR;
    EXPECT_EQ(Place(f, {900, 500}, grid, 0, 0, 40, 70, 1920, 2860), (Point{2000 - 900 - 40, 3000 - 500 - 70}));
}

TEST(PlaceCopies, ManualMarginsInTheUnitGapsAlwaysCentimetres)
{
    LayoutFields f;
    f.ManualMargins = true;
    f.Left = 2;
    f.Top = -3; // negative counts as 0
    CopyGrid grid;
    EXPECT_EQ(Place(f, {900, 500}, grid, 10, 20), (Point{10 + 200, 20}));
    f.Inch = true;
    EXPECT_EQ(Place(f, {900, 500}, grid, 10, 20), (Point{10 + 508, 20}));

    // The same gap in centimetres on both units: the count does not change.
    LayoutFields d;
    d.Duplicate = true;
    d.GapX = 1.0;
    CopyGrid a, b;
    Place(d, {300, 300}, a);
    d.Inch = true;
    Place(d, {300, 300}, b);
    EXPECT_EQ(a.Across, (2000 + 100) / 400);
    EXPECT_EQ(b.Across, a.Across);
}

TEST(PlaceCopies, PitchOfZeroOrLessPrintsOneCopy)
{
    LayoutFields f;
    f.Duplicate = true;
    f.GapX = -9; // -900 pixels against a card of 900
    f.GapY = -20;
    CopyGrid grid;
    Place(f, {900, 500}, grid);
    EXPECT_EQ(grid.Across, 1);
    EXPECT_EQ(grid.Down, 1);
    EXPECT_EQ(CopyOrigins(f, grid, {0, 0}, {900, 500}, -900, -2000).size(), 1u);
}

TEST(PlaceCopies, CopiesOverlappingByMoreThanHalfACardAreCapped)
{
    LayoutFields f;
    f.Duplicate = true;
    f.GapX = -8.99; // a pitch of one pixel
    f.GapY = -4.99;
    CopyGrid grid;
    Place(f, {900, 500}, grid);
    EXPECT_EQ(grid.Across, 4); // 2 x 2000 / 900
    EXPECT_EQ(grid.Down, 12);  // 2 x 3000 / 500
    // Overlapping by less than half a card keeps the plain count.
    f.GapX = -4;
    f.GapY = 0;
    Place(f, {900, 500}, grid);
    EXPECT_EQ(grid.Across, (2000 - 400) / 500);
    EXPECT_EQ(grid.Down, 6);
}

TEST(PlaceCopies, HugeTypedGapsAndMarginsStayFarOffThePage)
{
    LayoutFields f;
    f.Duplicate = true;
    f.GapX = 1e300;
    f.GapY = -1e300;
    f.ManualMargins = true;
    f.Left = 1e300;
    CopyGrid grid;
    const Point o = Place(f, {900, 500}, grid);
    EXPECT_EQ(grid.Across, 1);
    EXPECT_EQ(grid.Down, 1);
    EXPECT_GT(o.x, 1 << 20);
    EXPECT_EQ(GapPixels(1e300, SW, PaperW), 1 << 28);
    EXPECT_EQ(GapPixels(-1e300, SW, PaperW), -(1 << 28));
}

TEST(CopyOrigins, RowByRowLeftToRightAtThePitch)
{
    LayoutFields f;
    f.Duplicate = true;
    const CopyGrid grid{3, 2};
    const std::vector<Point> o = CopyOrigins(f, grid, {10, 20}, {100, 50}, 5, 7);
    const std::vector<Point> expected{{10, 20}, {115, 20}, {220, 20}, {10, 77}, {115, 77}, {220, 77}};
    EXPECT_EQ(o, expected);
    f.Duplicate = false;
    EXPECT_EQ(CopyOrigins(f, grid, {10, 20}, {100, 50}, 5, 7), (std::vector<Point>{{10, 20}}));
}

TEST(Presets, TableAndFieldsForANineByFiveAndAHalfCard)
{
    // The ID photo presets, stickers and business cards are duplicated; only
    // the envelope is not. Portrait business cards and landscape greeting
    // cards turn the paper.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(PresetAt(i).Duplicates, i != 8) << i;
        EXPECT_EQ(PresetAt(i).Landscape, i == 4 || i == 7) << i;
    }
    EXPECT_STREQ(PresetAt(5).Text, "Business Card(Landscape)");
    // Envelope: the card fills the cell's width (900 / 13.9 > 550 / 9.4).
    const PresetFields e = ApplyPreset(PresetAt(8), 900, 550);
    EXPECT_DOUBLE_EQ(e.Width, 13.9);
    EXPECT_NEAR(e.Height, 550 / (900 / 13.9), 1e-12);
    EXPECT_DOUBLE_EQ(e.Left, 1);
    EXPECT_NEAR(e.Top, (9.4 - e.Height) * 0.5 + 1, 1e-12);
    // Business cards (landscape): the height fills, copies centred in 9 x 5.4 cells.
    const PresetFields b = ApplyPreset(PresetAt(5), 900, 550);
    EXPECT_DOUBLE_EQ(b.Height, 5.4);
    EXPECT_NEAR(b.Width, 900 / (550 / 5.4), 1e-12);
    EXPECT_NEAR(b.GapX + b.Width, 9.0, 1e-12);
    EXPECT_NEAR(b.GapY + b.Height, 5.4, 1e-12);
    EXPECT_NEAR(b.Left, (9.0 - b.Width) * 0.5 + 1.5, 1e-12);
    // Stickers keep 0.4 cm between cells.
    const PresetFields s = ApplyPreset(PresetAt(3), 900, 550);
    EXPECT_NEAR(s.GapX + s.Width, 1.7 + 0.4, 1e-12);
    EXPECT_NEAR(s.GapY + s.Height, 2.4 + 0.4, 1e-12);
}

TEST(PlaceCopies, EnvelopeGivesOneCopyAtTheComputedMargins)
{
    LayoutFields f;
    const PresetFields e = ApplyPreset(PresetAt(8), 900, 550);
    f.Duplicate = false;
    f.KeepLimit = false;
    f.ManualMargins = true;
    f.Left = e.Left;
    f.Top = e.Top;
    f.Width = e.Width;
    f.Height = e.Height;
    CopyGrid grid{7, 7}; // left as it was
    const Point o = Place(f, {1390, 849}, grid, 0, 0, 30, 40, 1940, 2920);
    EXPECT_EQ(o, (Point{int(SW * e.Left / PaperW) - 30, int(SH * e.Top / PaperH) - 40}));
    EXPECT_EQ(CopyOrigins(f, grid, o, {1390, 849}, 0, 0).size(), 1u);
}

namespace {

// A 900 x 550 card whose background is a 2-colour picture: left half red, right half blue.
std::unique_ptr<ObjManager> TwoColourCard()
{
    auto card = std::make_unique<ObjManager>();
    ImageObject bg;
    bg.Picture = Dib(8, 4, 24);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            bg.Picture.SetPixel(x, y, x < 4 ? Rgb(255, 0, 0) : Rgb(0, 0, 255));
    bg.Width = 900;
    bg.Height = 550;
    card->SetBackground(bg);
    return card;
}

struct Page {
    int width, height;
    std::vector<uint32_t> pixels;
    std::vector<int> bandTops;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x] & 0xFFFFFF; }
};

Page Render(const CopyPainter& painter, int w, int h, const std::vector<Point>& origins, bool cut, int bandRows,
            int overlap = 0)
{
    Page page{w, h, std::vector<uint32_t>(size_t(w) * h), {}};
    RenderPage(painter, w, h, origins, cut, bandRows, [&](int top, int rows, const uint32_t* px, int width) {
        // An overlapping row must repeat what the band before gave it.
        if (!page.bandTops.empty() && page.bandTops.back() < top) {
            for (size_t i = size_t(top) * w; i < page.pixels.size() && i < size_t(top + overlap) * w; ++i)
                EXPECT_EQ(page.pixels[i], px[i - size_t(top) * w]);
        }
        page.bandTops.push_back(top);
        std::copy(px, px + size_t(rows) * width, page.pixels.begin() + ptrdiff_t(size_t(top) * w));
    }, overlap);
    return page;
}

} // namespace

TEST(RenderPage, BandsAndTheCachedCardGiveTheSamePixelsAsDrawingThroughTheView)
{
    const auto card = TwoColourCard();
    const Point extent{90, 55};
    const std::vector<Point> origins{{-10, -5}, {80, -5}, {-10, 50}, {80, 50}, {150, 120}};
    const CopyPainter cached(*card, extent, {0, 0}, {900, 550});
    const CopyPainter direct(*card, extent, {0, 0}, {900, 550}, 0);
    const Page whole = Render(direct, 200, 150, origins, true, 150);
    const Page banded = Render(cached, 200, 150, origins, true, 7);
    EXPECT_EQ(whole.bandTops.size(), 1u);
    EXPECT_EQ(banded.bandTops.size(), size_t((150 + 6) / 7));
    EXPECT_EQ(banded.pixels, whole.pixels);
    // Overlapping bands: each starts one row above the end of the one before.
    const Page overlapped = Render(cached, 200, 150, origins, true, 7, 1);
    EXPECT_EQ(overlapped.pixels, whole.pixels);
    EXPECT_EQ(overlapped.bandTops[1], 6);
    EXPECT_EQ(overlapped.bandTops[2], 12);
    // Copy mode and white paper: red, blue, the black cut line, white outside.
    EXPECT_EQ(whole.at(20, 20), 0xFF0000u);
    EXPECT_EQ(whole.at(60, 20), 0x0000FFu);
    EXPECT_EQ(whole.at(80, 20), 0u);  // shared edge of two copies
    EXPECT_EQ(whole.at(170, 120), 0u); // top of the last copy
    EXPECT_EQ(whole.at(150, 0), 0x0000FFu);
    EXPECT_EQ(whole.at(199, 0), 0xFFFFFFu);
    EXPECT_EQ(whole.at(190, 110), 0xFFFFFFu);
}
