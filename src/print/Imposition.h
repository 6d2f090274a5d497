// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/FoldedCard.h"
#include "platform/Geometry.h"

#include <vector>

// Where the faces of a folded card go on the printed sheet so that folding
// the sheet makes the card. Lengths are card units on the sheet as it is laid
// out (Imposition::Sheet, left to right and top down), each page in its own
// upright frame.
namespace morvaine::print {

// A face in its panel. Turned faces stand on their heads (180 degrees).
struct PlacedFace {
    Face Which = Face::Front;
    Rect Area;
    bool Turned = false;
};

// A short line, from From to To.
struct Segment {
    Point From, To;
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct ImposedPage {
    // The other side of the sheet: printed after turning the sheet over.
    bool Back = false;
    std::vector<PlacedFace> Faces;
    // Short ticks from the sheet's edge to the panels on each fold, where
    // there is room for them; the fold lines across the panels, for those
    // who want them drawn dashed.
    std::vector<Segment> FoldMarks;
    std::vector<Segment> FoldLines;
};

// How the sheet turns over between the two sides: about its long or its
// short edge. A printer that prints both sides is asked for this turn.
enum class SheetFlip : uint8_t { None, LongEdge, ShortEdge };

struct Imposition {
    Point Sheet;
    SheetFlip Flip = SheetFlip::None;
    std::vector<ImposedPage> Pages;
};

// The sheet(s) for a card: the panels as one block in the middle of the
// sheet. A quarter-fold takes one page: Front bottom right, Back bottom left,
// Inside left top right and Inside right top left, the top row turned (fold
// the top half back, then the left half back). A half-fold takes two: the
// outside (Back then Front, across for a book, down for a tent whose Back
// is turned) and the inside (Inside left then Inside right), the sheet
// turning about the edge parallel to the fold. backShift moves everything
// on back pages: the duplex alignment a printer needs so that its back side
// meets its front. A sheet smaller than the panels gets the panels' size.
Imposition Impose(FoldKind kind, Point panel, Point sheet, Point backShift = {});

// The alignment sheet's cross, 40 mm each way about the middle of the sheet,
// moved by `shift` (a back page's shift).
std::vector<Segment> AlignmentCross(Point sheet, Point shift = {});

// The shift for back pages that lays them onto their fronts. `seen` is how
// far the back's cross lies from the front's on an alignment sheet printed
// with the turn `flip` (no shift), measured on the front side with the sheet
// held against the light: right and down count positive.
Point BackShiftFor(Point seen, SheetFlip flip, Point sheet);

} // namespace morvaine::print
