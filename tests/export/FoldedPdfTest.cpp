// SPDX-License-Identifier: GPL-3.0-or-later
// Folded cards as PDF, read back with poppler's tools: each panel against
// its face drawn alone by the picture path, turned as the fold needs.
#include "export/FoldedPdf.h"

#include "document/CardPicture.h"
#include "export/PdfProbe.h"
#include "print/FoldPresets.h"
#include "print/ImposedSheet.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvaine;
using namespace morvaine::test;

namespace {

// Every render and comparison in this file is at 150 pixels per inch.
constexpr int Ppi = 150;
// A6 and A4 in card units, tenths of a millimetre: 105 x 148 mm and 210 x 297 mm.
constexpr Point A6{1050, 1480};
constexpr Point A4{2100, 2970};

// A face that shows which face it is and which way up it stands: a dark
// corner square top left, a background running from dark to light and its
// title in large type. The back is square, to be fitted into its panel.
void MakeFace(ObjManager& face, Face which, Point panel, bool objects = true)
{
    // The background runs from dark top left to light, so a face turned by half a turn shows it in
    // its pixels.
    ImageObject background;
    background.Picture = Gradient(40, 56);
    face.SetBackground(std::move(background));
    if (which == Face::Back)
        face.SetCardSize(800, 800);
    else
        face.SetCardSize(panel.x, panel.y);
    // With objects false only the background is made, which gives the reference for what lies
    // under the objects.
    if (!objects)
        return;
    // A 4 x 4 picture stretched to 200 x 200 card units, 40 units in from the top left.
    auto corner = std::make_unique<ImageObject>();
    corner->Picture = Dib(4, 4, 24);
    corner->Left = corner->Top = 40;
    corner->SetSize(200, 200);
    face.Add(std::move(corner));
    face.Add(Text({std::string(FaceTitle(which))}, "DejaVu Serif", 28, 0, ArrangeLeft, 60, 400));
}

void MakeFolded(FoldedCard& card, FoldKind kind, Point panel, bool objects = true)
{
    // Reset comes first and sets the fold kind and panel size; then each face gets its own card.
    card.Reset(kind, panel);
    for (Face f : AllFaces)
        MakeFace(card.FaceCard(f), f, panel, objects);
}

// A half turn, (x, y) to (w - 1 - x, h - 1 - y): the turn a placed face with Turned set takes.
Dib Turned(const Dib& d)
{
    Dib out(d.Width(), d.Height(), 24);
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x)
            out.SetPixel(d.Width() - 1 - x, d.Height() - 1 - y, d.GetPixel(x, y));
    return out;
}

// `picture` copied into a white picture of `size` at `at`.
Dib PlacedOn(const Dib& picture, Point size, Point at)
{
    // Everything outside the picture is white, like the empty sheet.
    Dib out(size.x, size.y, 24);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const int px = x - at.x, py = y - at.y;
            out.SetPixel(x, y, px >= 0 && py >= 0 && px < picture.Width() && py < picture.Height()
                                   ? picture.GetPixel(px, py)
                                   : Rgb(255, 255, 255));
        }
    return out;
}

// Width then height for each page whose size line pdfinfo printed, so a short vector means a page
// was missing.
std::vector<double> PageSizes(const std::string& pdf, int pages)
{
    std::vector<double> sizes;
    // With -f and -l, pdfinfo reports each page's size on a line of its own, named with the page
    // number padded to four places, which the snprintf below builds.
    const std::string info = "\n" + Output("pdfinfo -f 1 -l " + std::to_string(pages) + " " + Quoted(pdf));
    for (int i = 1; i <= pages; ++i) {
        double w = 0, h = 0;
        char name[32];
        std::snprintf(name, sizeof name, "Page %4d size", i);
        if (std::sscanf(InfoField(info, name).c_str(), "%lf x %lf pts", &w, &h) == 2) {
            sizes.push_back(w);
            sizes.push_back(h);
        }
    }
    return sizes;
}

// Each font line must show a subset embedded, and DejaVu Serif must be among the fonts.
void ExpectFontsEmbedded(const std::string& pdf)
{
    const std::string fonts = Output("pdffonts " + Quoted(pdf));
    std::istringstream lines(fonts);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n >= 2) {
            EXPECT_NE(line.find(" yes yes "), std::string::npos) << "not embedded as a subset: " << line;
        }
    }
    EXPECT_NE(fonts.find("+DejaVuSerif"), std::string::npos) << "the titles are not text: " << fonts;
}

} // namespace

// One page per side of the imposed A4 sheet, or one page per face with the bleed on every edge: a
// Quarter A6 face with 3 mm of bleed is 111 x 154 mm, and a HalfTop face with 5 mm is 158 x 115
// mm.
TEST(FoldedPdf, OnePagePerSideOfTheSheetOrPerFaceWithItsBleed)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchFolder dir;
    // Millimetres to points: 72 per 25.4 mm.
    const double mm = 72 / 25.4;
    const struct {
        FoldKind kind;
        bool faces;
        double bleedMm;
        int pages;
        double width, height; // points
    } cases[] = {
        {FoldKind::Quarter, false, 0, 1, 210 * mm, 297 * mm},
        {FoldKind::HalfSide, false, 0, 2, 210 * mm, 297 * mm},
        {FoldKind::HalfTop, false, 0, 2, 210 * mm, 297 * mm},
        {FoldKind::Quarter, true, 3, 4, 111 * mm, 154 * mm},
        {FoldKind::HalfSide, true, 0, 4, 105 * mm, 148 * mm},
        {FoldKind::HalfTop, true, 5, 4, 158 * mm, 115 * mm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(FoldKindKey(c.kind)) + (c.faces ? " faces" : " imposed"));
        FoldedCard card;
        // HalfTop uses a landscape panel, A6 turned.
        const Point panel = c.kind == FoldKind::HalfTop ? Point{A6.y, A6.x} : A6;
        MakeFolded(card, c.kind, panel, false);
        const std::string pdf = dir / "card.pdf";
        if (c.faces) {
            WriteFacesPdf(card, pdf, Ppi, c.bleedMm);
        } else {
            // SheetFor fits the sheet to the fold with A4 given, and every imposed case here
            // expects A4 portrait pages.
            const Point sheet = print::SheetFor(c.kind, panel, A4);
            WriteImposedPdf(card, print::Impose(c.kind, panel, sheet), pdf, Ppi);
        }
        const std::string info = "\n" + Output("pdfinfo " + Quoted(pdf));
        EXPECT_EQ(InfoField(info, "Pages"), std::to_string(c.pages)) << info;
        const std::vector<double> sizes = PageSizes(pdf, c.pages);
        // Two values per page, or a size line was missing.
        ASSERT_EQ(sizes.size(), size_t(2 * c.pages)) << info;
        for (int i = 0; i < c.pages; ++i) {
            EXPECT_NEAR(sizes[size_t(2 * i)], c.width, 0.01) << "page " << i + 1;
            EXPECT_NEAR(sizes[size_t(2 * i + 1)], c.height, 0.01) << "page " << i + 1;
        }
    }
}

TEST(FoldedPdf, EachPanelShowsItsFaceTurnedAsTheFoldNeeds)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchFolder dir;
    for (FoldKind kind : {FoldKind::Quarter, FoldKind::HalfSide, FoldKind::HalfTop}) {
        SCOPED_TRACE(std::string(FoldKindKey(kind)));
        const Point panel = kind == FoldKind::HalfTop ? Point{A6.y, A6.x} : A6;
        FoldedCard card, bare;
        MakeFolded(card, kind, panel);
        MakeFolded(bare, kind, panel, false);
        const print::Imposition imposition = print::Impose(kind, panel, print::SheetFor(kind, panel, A4));
        const std::string pdf = dir / "card.pdf";
        WriteImposedPdf(card, imposition, pdf, Ppi, true);
        // The sheet in pixels at Ppi, the crop size for every rendered page.
        const Point sheet{int32_t(CardPixels(imposition.Sheet.x, Ppi)), int32_t(CardPixels(imposition.Sheet.y, Ppi))};
        for (size_t i = 0; i < imposition.Pages.size(); ++i) {
            const Dib page = RenderPage(dir, pdf, Ppi, sheet.x, sheet.y, int(i) + 1);
            ASSERT_FALSE(page.Empty()) << "pdftoppm gave no page " << i + 1 << " of the sheet's size";
            // Each placed face is compared with the same face rendered alone to fit its area,
            // given a half turn where the imposition says so, and set on a white sheet.
            for (const print::PlacedFace& placed : imposition.Pages[i].Faces) {
                SCOPED_TRACE(std::string(FaceTitle(placed.Which)));
                const Rect area{int(CardPixels(placed.Area.Left, Ppi)), int(CardPixels(placed.Area.Top, Ppi)),
                                int(CardPixels(placed.Area.Right, Ppi)), int(CardPixels(placed.Area.Bottom, Ppi))};
                const auto alone = [&](const FoldedCard& from) {
                    Dib face = print::RenderFaceToFit(from.FaceCard(placed.Which), area.Width(), area.Height())
                                   .To24Bit();
                    return PlacedOn(placed.Turned ? Turned(face) : face, sheet, {area.Left, area.Top});
                };
                const Dib expected = alone(card), under = alone(bare);
                // The whole panel, background with it, then the objects alone;
                // short of the dashed fold lines along its edges.
                const Rect within{area.Left + 2, area.Top + 2, area.Right - 2, area.Bottom - 2};
                EXPECT_LT(MissedInk(page, expected, Dib(sheet.x, sheet.y, 24), within), 0.03);
                EXPECT_LT(MissedInk(page, expected, under, within), 0.03);
            }
            // A fold mark's midpoint must have less green than 235, which white paper does not.
            for (const print::Segment& s : imposition.Pages[i].FoldMarks) {
                const int x = int(CardPixels((s.From.x + s.To.x) / 2, Ppi)),
                          y = int(CardPixels((s.From.y + s.To.y) / 2, Ppi));
                EXPECT_LT(GreenOf(page.GetPixel(x, y)), 235) << "no fold tick at " << x << ", " << y;
            }
        }
        ExpectFontsEmbedded(pdf);
    }
}

TEST(FoldedPdf, FacePagesRunTheBackgroundIntoTheBleedAndMarkTheTrim)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchFolder dir;
    FoldedCard card, bare;
    MakeFolded(card, FoldKind::Quarter, A6);
    MakeFolded(bare, FoldKind::Quarter, A6, false);
    const std::string pdf = dir / "faces.pdf";
    constexpr double BleedMm = 3;
    WriteFacesPdf(card, pdf, Ppi, BleedMm);
    // 3 mm at 150 ppi is 3 / 25.4 * 150 = 17.7, rounded to 18 pixels.
    const int bleed = int(std::lround(BleedMm / 25.4 * Ppi));
    // The trim area in pixels; the page adds the bleed in pixels on every side.
    const Point trim{int32_t(CardPixels(A6.x, Ppi)), int32_t(CardPixels(A6.y, Ppi))};
    const Point size{trim.x + 2 * bleed, trim.y + 2 * bleed};
    const Rect inside{bleed, bleed, bleed + trim.x, bleed + trim.y};
    for (size_t i = 0; i < AllFaces.size(); ++i) {
        const Face which = AllFaces[i];
        SCOPED_TRACE(std::string(FaceTitle(which)));
        const Dib page = RenderPage(dir, pdf, Ppi, size.x, size.y, int(i) + 1);
        ASSERT_FALSE(page.Empty());
        const auto alone = [&](const FoldedCard& from) {
            return PlacedOn(print::RenderFaceToFit(from.FaceCard(which), trim.x, trim.y).To24Bit(), size,
                            {bleed, bleed});
        };
        const Dib expected = alone(card);
        EXPECT_LT(MissedInk(page, expected, Dib(size.x, size.y, 24), inside), 0.03);
        EXPECT_LT(MissedInk(page, expected, alone(bare), inside), 0.03);
        // The square back is fitted into its panel with white beside it, so its bleed stays white;
        // the other faces fill the panel and run its edge pixels out.
        const bool fills = which != Face::Back;
        // Halfway along each edge, in the bleed: the panel's edge pixel
        // repeated, or white around a face fitted into the panel.
        const struct {
            Point outside, edge;
        } probes[] = {
            {{1, size.y / 2}, {bleed + 1, size.y / 2}},
            {{size.x - 2, size.y / 2}, {size.x - bleed - 2, size.y / 2}},
            {{size.x / 2, 1}, {size.x / 2, bleed + 1}},
            {{size.x / 2, size.y - 2}, {size.x / 2, size.y - bleed - 2}},
        };
        for (const auto& p : probes) {
            const ColorRef got = page.GetPixel(p.outside.x, p.outside.y);
            const ColorRef want = fills ? page.GetPixel(p.edge.x, p.edge.y) : Rgb(255, 255, 255);
            EXPECT_FALSE(Far(got, want)) << "bleed at " << p.outside.x << ", " << p.outside.y;
        }
        // The crop marks: the trim lines run on in the bleed's outer part, and
        // stand out from what is around them there.
        const int onMark = bleed / 3;
        for (const Point corner : {Point{bleed, bleed}, Point{bleed + trim.x, bleed + trim.y}}) {
            // The comparison row is 3 pixels below the top trim line or 4 above the bottom one;
            // the mark may fall on the trim row or the row above it.
            const int beside = corner.y + (corner.y == bleed ? 3 : -4);
            EXPECT_TRUE(Far(page.GetPixel(onMark, corner.y), page.GetPixel(onMark, beside)) ||
                        Far(page.GetPixel(onMark, corner.y - 1), page.GetPixel(onMark, beside)))
                << "no crop mark at the left edge, y = " << corner.y;
        }
    }
    ExpectFontsEmbedded(pdf);
}

TEST(FoldedPdf, FacePagesStateTheirTrimAndBleedBoxes)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchFolder dir;
    FoldedCard card;
    MakeFolded(card, FoldKind::HalfSide, A6, false);
    const std::string pdf = dir / "faces.pdf";
    WriteFacesPdf(card, pdf, Ppi, 3);
    const double mm = 72 / 25.4;
    const std::string info = "\n" + Output("pdfinfo -box -f 1 -l 4 " + Quoted(pdf));
    for (int page = 1; page <= 4; ++page) {
        // A missing box leaves its values at -1, which fails the comparisons below.
        const auto box = [&](const char* name) {
            char field[32];
            std::snprintf(field, sizeof field, "Page %4d %s", page, name);
            std::vector<double> v(4, -1);
            std::sscanf(InfoField(info, field).c_str(), "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
            return v;
        };
        const std::vector<double> trim = box("TrimBox"), bleed = box("BleedBox");
        // With 3 mm of bleed on an A6 face, the BleedBox is the whole 111 x 154 mm page, and the
        // TrimBox is inset 3 mm on each side.
        const double wantTrim[] = {3 * mm, 3 * mm, 108 * mm, 151 * mm}, wantBleed[] = {0, 0, 111 * mm, 154 * mm};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(trim[i], wantTrim[i], 0.01) << "page " << page << "\n" << info;
            EXPECT_NEAR(bleed[i], wantBleed[i], 0.01) << "page " << page;
        }
    }
    // poppler mends a broken cross-reference table unasked: the added
    // section's offsets must point at the objects themselves.
    const std::string bytes = ReadBytes(pdf);
    // The cross-reference section is found from the last startxref, whose offset follows the
    // keyword's nine letters and a newline.
    const size_t start = bytes.rfind("startxref");
    ASSERT_NE(start, std::string::npos);
    const size_t xref = std::stoul(bytes.substr(start + 10));
    ASSERT_EQ(bytes.compare(xref, 5, "xref\n"), 0);
    // The table runs from just after "xref\n" up to the last trailer.
    std::istringstream table(bytes.substr(xref + 5, bytes.rfind("trailer") - xref - 5));
    int objects = 0;
    // Each subsection must cover one object, a page object starting exactly at the stated offset;
    // four must be found.
    for (int number = 0, count = 0; table >> number >> count;) {
        ASSERT_EQ(count, 1);
        std::string offset, generation, kind;
        table >> offset >> generation >> kind;
        const std::string head = std::to_string(number) + " 0 obj\n<< /Type /Page";
        EXPECT_EQ(bytes.compare(std::stoul(offset), head.size(), head), 0) << "object " << number;
        ++objects;
    }
    EXPECT_EQ(objects, 4);
    // /Prev shows that the section chains back to an earlier cross-reference table.
    EXPECT_NE(bytes.find("/Prev "), std::string::npos);
}
