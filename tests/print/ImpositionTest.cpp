// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/FoldPresets.h"
#include "print/Imposition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

using namespace morvaine;
using namespace morvaine::print;

namespace {

// A sheet of paper as the hands fold it. A spot on it is a position in the
// front side's frame, and which way its printed side looks: toward the one
// holding the sheet (+1) or away (-1). Folding a part back mirrors it across
// the fold and turns it away.
struct Spot {
    double x, y;
    int facing;
};

struct Fold {
    bool vertical; // about x = at, the part left of it going back; else about y = at, the part above
    double at;
};

Spot Folded(Spot s, const std::vector<Fold>& folds)
{
    for (const Fold& f : folds) {
        double& c = f.vertical ? s.x : s.y;
        if (c < f.at) {
            c = 2 * f.at - c;
            s.facing = -s.facing;
        }
    }
    return s;
}

// Where a spot of a page lies on the sheet: a back page is seen in its own
// frame once the sheet is turned over about the edge the imposition names.
Spot OnSheet(const Imposition& imp, const ImposedPage& page, double x, double y)
{
    if (!page.Back)
        return {x, y, +1};
    const bool landscape = imp.Sheet.x >= imp.Sheet.y;
    // Turning about the long edge of a landscape sheet turns it about a level line.
    const bool aboutLevelLine = (imp.Flip == SheetFlip::LongEdge) == landscape;
    return aboutLevelLine ? Spot{x, imp.Sheet.y - y, -1} : Spot{imp.Sheet.x - x, y, -1};
}

// How one looks at a face of the finished card: which folds are made, which
// way the face must look, and the face's own frame from the folded spot.
struct View {
    std::vector<Fold> folds;
    int facing;
    std::function<std::pair<double, double>(const Spot&)> frame;
};

// The card as it is folded and opened: the closed card shows the Front; the
// Back is read turning the card around (about an upright line); the inside
// is read opening the card at its fold.
std::map<Face, View> Views(FoldKind kind, Point panel, Point sheet)
{
    const double w = panel.x, h = panel.y;
    const Point flat = UnfoldedSize(kind, panel);
    // The panels sit in the middle of the sheet.
    const double ox = (sheet.x - flat.x) / 2, oy = (sheet.y - flat.y) / 2;
    std::map<Face, View> v;
    switch (kind) {
    case FoldKind::Quarter: {
        const std::vector<Fold> closed{{false, oy + h}, {true, ox + w}}, open{{false, oy + h}};
        v[Face::Front] = {closed, +1, [=](const Spot& s) { return std::pair(s.x - ox - w, s.y - oy - h); }};
        v[Face::Back] = {closed, -1, [=](const Spot& s) { return std::pair(w - (s.x - ox - w), s.y - oy - h); }};
        // Opened at the book fold: the half sheet seen from its far side.
        v[Face::InsideLeft] = {open, -1, [=](const Spot& s) { return std::pair(ox + 2 * w - s.x, s.y - oy - h); }};
        v[Face::InsideRight] = {open, -1, [=](const Spot& s) { return std::pair(ox + w - s.x, s.y - oy - h); }};
        break;
    }
    case FoldKind::HalfSide: {
        const std::vector<Fold> closed{{true, ox + w}};
        v[Face::Front] = {closed, +1, [=](const Spot& s) { return std::pair(s.x - ox - w, s.y - oy); }};
        v[Face::Back] = {closed, -1, [=](const Spot& s) { return std::pair(w - (s.x - ox - w), s.y - oy); }};
        v[Face::InsideLeft] = {{}, -1, [=](const Spot& s) { return std::pair(ox + 2 * w - s.x, s.y - oy); }};
        v[Face::InsideRight] = {{}, -1, [=](const Spot& s) { return std::pair(ox + w - s.x, s.y - oy); }};
        break;
    }
    case FoldKind::HalfTop: {
        const std::vector<Fold> closed{{false, oy + h}};
        v[Face::Front] = {closed, +1, [=](const Spot& s) { return std::pair(s.x - ox, s.y - oy - h); }};
        v[Face::Back] = {closed, -1, [=](const Spot& s) { return std::pair(w - (s.x - ox), s.y - oy - h); }};
        // A tent opens upwards: the inside is read top down, the sheet turned
        // about a level line.
        v[Face::InsideLeft] = {{}, -1, [=](const Spot& s) { return std::pair(s.x - ox, oy + 2 * h - s.y); }};
        v[Face::InsideRight] = {{}, -1, [=](const Spot& s) { return std::pair(s.x - ox, oy + h - s.y); }};
        break;
    }
    }
    return v;
}

struct Layout {
    std::string name;
    FoldKind kind;
    Point panel;
    Point paper;
};

// Every preset with every kind of its family, and typed sizes whose margins
// are odd, so the back page's block is not simply the front's.
std::vector<Layout> Layouts()
{
    std::vector<Layout> out;
    for (const FoldPreset& p : FoldPresets()) {
        const std::vector<FoldKind> kinds = p.Family == FoldFamily::Quarter
                                                ? std::vector{FoldKind::Quarter}
                                                : std::vector{FoldKind::HalfSide, FoldKind::HalfTop};
        for (FoldKind k : kinds)
            out.push_back({std::string(p.Name) + " / " + std::string(FoldKindKey(k)), k, PanelFor(p, k), p.Paper});
    }
    const Point typed = TypedPanel(4, 6.25, LengthUnit::Inch);
    for (FoldKind k : {FoldKind::Quarter, FoldKind::HalfSide, FoldKind::HalfTop})
        out.push_back({"typed 4 x 6.25 in / " + std::string(FoldKindKey(k)), k, typed, {2159, 2794}});
    out.push_back({"tall book", FoldKind::HalfSide, {501, 1999}, {1203, 2101}});
    return out;
}

} // namespace

TEST(Imposition, EverySpotOfEveryFaceLandsWhereFoldingPutsIt)
{
    for (const Layout& l : Layouts()) {
        SCOPED_TRACE(l.name);
        const Point sheet = SheetFor(l.kind, l.panel, l.paper);
        const Imposition imp = Impose(l.kind, l.panel, sheet);
        EXPECT_EQ(imp.Sheet, sheet);
        ASSERT_EQ(imp.Pages.size(), l.kind == FoldKind::Quarter ? 1u : 2u);
        EXPECT_EQ(imp.Flip == SheetFlip::None, l.kind == FoldKind::Quarter);
        const auto views = Views(l.kind, l.panel, imp.Sheet);
        std::map<Face, int> seen;
        for (const ImposedPage& page : imp.Pages) {
            for (const PlacedFace& f : page.Faces) {
                SCOPED_TRACE(std::string(FaceTitle(f.Which)));
                ++seen[f.Which];
                EXPECT_EQ(f.Area.Width(), l.panel.x);
                EXPECT_EQ(f.Area.Height(), l.panel.y);
                EXPECT_TRUE(f.Area.Left >= 0 && f.Area.Top >= 0 && f.Area.Right <= imp.Sheet.x &&
                            f.Area.Bottom <= imp.Sheet.y);
                const View& view = views.at(f.Which);
                // Spots near the corners and inside the face, in its own frame.
                for (const auto& [fu, fv] : {std::pair(0.02, 0.03), std::pair(0.97, 0.05), std::pair(0.3, 0.9),
                                             std::pair(0.95, 0.98), std::pair(0.5, 0.4)}) {
                    const double u = fu * l.panel.x, v = fv * l.panel.y;
                    const double x = f.Turned ? f.Area.Right - u : f.Area.Left + u;
                    const double y = f.Turned ? f.Area.Bottom - v : f.Area.Top + v;
                    const Spot s = Folded(OnSheet(imp, page, x, y), view.folds);
                    EXPECT_EQ(s.facing, view.facing) << fu << "," << fv;
                    const auto [cu, cv] = view.frame(s);
                    EXPECT_NEAR(cu, u, 1e-9) << fu << "," << fv;
                    EXPECT_NEAR(cv, v, 1e-9) << fu << "," << fv;
                }
            }
        }
        for (Face face : AllFaces)
            EXPECT_EQ(seen[face], 1) << FaceTitle(face);
    }
}

TEST(Imposition, QuarterFoldTurnsTheTopRowAndHalfFoldsTurnTheSheetAlongTheFold)
{
    const Imposition quarter = Impose(FoldKind::Quarter, {1050, 1480}, {2100, 2970});
    const std::map<Face, std::pair<Rect, bool>> expected{
        {Face::Front, {{1050, 1485, 2100, 2965}, false}},
        {Face::Back, {{0, 1485, 1050, 2965}, false}},
        {Face::InsideLeft, {{1050, 5, 2100, 1485}, true}},
        {Face::InsideRight, {{0, 5, 1050, 1485}, true}},
    };
    for (const PlacedFace& f : quarter.Pages.at(0).Faces) {
        EXPECT_EQ(f.Area, expected.at(f.Which).first) << FaceTitle(f.Which);
        EXPECT_EQ(f.Turned, expected.at(f.Which).second) << FaceTitle(f.Which);
    }

    const struct {
        FoldKind kind;
        Point panel, sheet;
        SheetFlip flip;
    } flips[] = {
        {FoldKind::HalfSide, {1050, 1480}, {2100, 1480}, SheetFlip::ShortEdge}, // a book on landscape paper
        {FoldKind::HalfTop, {1480, 1050}, {1480, 2100}, SheetFlip::ShortEdge},  // a tent on portrait paper
        {FoldKind::HalfSide, {500, 2000}, {1000, 2000}, SheetFlip::LongEdge},   // a narrow book
        {FoldKind::HalfTop, {2000, 500}, {2000, 1000}, SheetFlip::LongEdge},    // a wide tent
    };
    for (const auto& c : flips)
        EXPECT_EQ(Impose(c.kind, c.panel, c.sheet).Flip, c.flip) << FoldKindKey(c.kind);
}

TEST(Imposition, AlignmentShiftMovesBackPagesOnly)
{
    const Point shift{30, -17};
    for (FoldKind kind : {FoldKind::Quarter, FoldKind::HalfSide, FoldKind::HalfTop}) {
        SCOPED_TRACE(std::string(FoldKindKey(kind)));
        const Point panel{1400, 1400};
        const Point sheet = SheetFor(kind, panel, {2100, 2970});
        const Imposition plain = Impose(kind, panel, sheet), shifted = Impose(kind, panel, sheet, shift);
        ASSERT_EQ(plain.Pages.size(), shifted.Pages.size());
        for (size_t p = 0; p < plain.Pages.size(); ++p) {
            const Point by = plain.Pages[p].Back ? shift : Point{};
            ASSERT_EQ(plain.Pages[p].Faces.size(), shifted.Pages[p].Faces.size());
            for (size_t i = 0; i < plain.Pages[p].Faces.size(); ++i) {
                const Rect a = plain.Pages[p].Faces[i].Area, b = shifted.Pages[p].Faces[i].Area;
                EXPECT_EQ(b, (Rect{a.Left + by.x, a.Top + by.y, a.Right + by.x, a.Bottom + by.y}));
            }
            EXPECT_EQ(shifted.Pages[p].FoldMarks, plain.Pages[p].FoldMarks);
        }
        EXPECT_EQ(std::count_if(plain.Pages.begin(), plain.Pages.end(), [](auto& p) { return p.Back; }),
                  kind == FoldKind::Quarter ? 0 : 1);
    }
}

TEST(Imposition, FoldMarksSitInTheMarginsOnTheFolds)
{
    // 28 x 14 cm of panels in the middle of A4 landscape: 8.5 mm left and
    // right, 35 mm above and below.
    const Imposition square = Impose(FoldKind::HalfSide, {1400, 1400}, {2970, 2100});
    const std::vector<Segment> ticks{{{1485, 0}, {1485, 50}}, {{1485, 2050}, {1485, 2100}}};
    EXPECT_EQ(square.Pages.at(0).FoldMarks, ticks);
    EXPECT_EQ(square.Pages.at(0).FoldLines, (std::vector<Segment>{{{1485, 350}, {1485, 1750}}}));
    EXPECT_TRUE(square.Pages.at(1).FoldMarks.empty());

    // Margins narrower than a tick give shorter ticks; none where the panels
    // reach the edge.
    const Imposition quarter = Impose(FoldKind::Quarter, {1000, 1000}, {2060, 2000});
    EXPECT_EQ(quarter.Pages.at(0).FoldMarks,
              (std::vector<Segment>{{{0, 1000}, {30, 1000}}, {{2030, 1000}, {2060, 1000}}}));
    EXPECT_EQ(quarter.Pages.at(0).FoldLines,
              (std::vector<Segment>{{{30, 1000}, {2030, 1000}}, {{1030, 0}, {1030, 2000}}}));
}

TEST(FoldPresets, PanelsFitTheirPaperAndTypedSizesBecomeCardUnits)
{
    for (const FoldPreset& p : FoldPresets()) {
        SCOPED_TRACE(std::string(p.Name));
        EXPECT_LE(p.Paper.x, p.Paper.y);
        for (FoldKind k : {FoldKind::Quarter, FoldKind::HalfSide, FoldKind::HalfTop}) {
            if (FamilyOf(k) != p.Family)
                continue;
            const Point flat = UnfoldedSize(k, PanelFor(p, k));
            const Point sheet = SheetFor(k, PanelFor(p, k), p.Paper);
            // The preset's own paper, portrait or landscape.
            EXPECT_TRUE(sheet == p.Paper || (sheet == Point{p.Paper.y, p.Paper.x}));
            EXPECT_TRUE(flat.x <= sheet.x && flat.y <= sheet.y);
        }
    }
    const auto preset = [](std::string_view name) {
        for (const FoldPreset& p : FoldPresets())
            if (p.Name.find(name) != std::string_view::npos)
                return p;
        ADD_FAILURE() << name;
        return FoldPreset{};
    };
    EXPECT_EQ(preset("US quarter-fold").Panel, (Point{1079, 1397}));
    EXPECT_EQ(SheetFor(FoldKind::HalfSide, preset("Square").Panel, preset("Square").Paper), (Point{2970, 2100}));
    EXPECT_EQ(PanelFor(preset("A5 folded"), FoldKind::HalfTop), (Point{2100, 1480}));
    // Too large for the paper: printed on a sheet of its own size.
    EXPECT_EQ(SheetFor(FoldKind::Quarter, {1500, 1500}, {2100, 2970}), (Point{3000, 3000}));

    const struct {
        double w, h;
        LengthUnit unit;
        Point panel;
    } typed[] = {
        {10.5, 14.8, LengthUnit::Cm, {1050, 1480}},
        {5, 7, LengthUnit::Inch, {1270, 1778}},
        {4.25, 5.5, LengthUnit::Inch, {1079, 1397}},
        {10.07, 3, LengthUnit::Cm, {1007, 300}},
        {0, 7, LengthUnit::Cm, {0, 0}},
        {-3, 7, LengthUnit::Inch, {0, 0}},
        {1001, 7, LengthUnit::Cm, {0, 0}},
    };
    for (const auto& t : typed)
        EXPECT_EQ(TypedPanel(t.w, t.h, t.unit), t.panel) << t.w << " x " << t.h;
}

TEST(Imposition, AlignmentShiftLaysTheBackCrossOntoTheFront)
{
    // A printer that puts its back pages `error` off, in the back page's own
    // frame; the user sees the back cross off the front one, holding the
    // sheet against the light.
    for (const Point sheet : {Point{2100, 2970}, Point{2970, 2100}})
        for (const SheetFlip flip : {SheetFlip::LongEdge, SheetFlip::ShortEdge})
            for (const Point error : {Point{12, -7}, Point{-30, 45}}) {
                SCOPED_TRACE(std::to_string(sheet.x) + (flip == SheetFlip::LongEdge ? " long " : " short ") +
                             std::to_string(error.x) + "," + std::to_string(error.y));
                Imposition imp;
                imp.Sheet = sheet;
                imp.Flip = flip;
                ImposedPage back;
                back.Back = true;
                const auto crossAt = [&](const std::vector<Segment>& cross, const ImposedPage& page) {
                    // The crossing of the two strokes, as printed, on the front's frame.
                    const double x = cross[1].From.x + error.x * page.Back, y = cross[0].From.y + error.y * page.Back;
                    return OnSheet(imp, page, x, y);
                };
                const Spot front = crossAt(AlignmentCross(sheet), ImposedPage{});
                EXPECT_EQ(front.x, sheet.x / 2);
                EXPECT_EQ(front.y, sheet.y / 2);
                const Spot seen = crossAt(AlignmentCross(sheet), back);
                const Point shift = BackShiftFor({int32_t(seen.x - front.x), int32_t(seen.y - front.y)}, flip, sheet);
                const Spot aligned = crossAt(AlignmentCross(sheet, shift), back);
                EXPECT_EQ(aligned.x, front.x);
                EXPECT_EQ(aligned.y, front.y);
                // The shift Impose applies to the back pages.
                EXPECT_EQ(shift, (Point{-error.x, -error.y}));
            }
    EXPECT_EQ(BackShiftFor({5, 5}, SheetFlip::None, {2100, 2970}), (Point{}));
}
