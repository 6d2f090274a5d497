// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/Imposition.h"

#include "print/FoldPresets.h"

#include <algorithm>

namespace morvaine::print {

namespace {

// Fold ticks are this long at most (5 mm), and never reach into a panel.
constexpr int32_t TickLength = 50;

Rect Moved(const Rect& r, Point by)
{
    return {r.Left + by.x, r.Top + by.y, r.Right + by.x, r.Bottom + by.y};
}

// A fold across the whole sheet at x = at (vertical) or y = at: ticks in the
// margins at both ends, and the line across the panel block.
void AddFold(ImposedPage& page, bool vertical, int32_t at, Point sheet, const Rect& block)
{
    if (vertical) {
        const int32_t top = std::min(block.Top, TickLength), bottom = std::min(sheet.y - block.Bottom, TickLength);
        if (top > 0)
            page.FoldMarks.push_back({{at, 0}, {at, top}});
        if (bottom > 0)
            page.FoldMarks.push_back({{at, sheet.y - bottom}, {at, sheet.y}});
        page.FoldLines.push_back({{at, block.Top}, {at, block.Bottom}});
    } else {
        const int32_t left = std::min(block.Left, TickLength), right = std::min(sheet.x - block.Right, TickLength);
        if (left > 0)
            page.FoldMarks.push_back({{0, at}, {left, at}});
        if (right > 0)
            page.FoldMarks.push_back({{sheet.x - right, at}, {sheet.x, at}});
        page.FoldLines.push_back({{block.Left, at}, {block.Right, at}});
    }
}

// The turn that keeps the fold where it was: about the edges parallel to it.
SheetFlip FlipAlong(bool verticalFold, Point sheet)
{
    const int32_t parallel = verticalFold ? sheet.y : sheet.x, across = verticalFold ? sheet.x : sheet.y;
    return parallel >= across ? SheetFlip::LongEdge : SheetFlip::ShortEdge;
}

} // namespace

Imposition Impose(FoldKind kind, Point panel, Point sheet, Point backShift)
{
    const Point flat = UnfoldedSize(kind, panel);
    Imposition out;
    out.Sheet = {std::max(sheet.x, flat.x), std::max(sheet.y, flat.y)};
    const Point origin{(out.Sheet.x - flat.x) / 2, (out.Sheet.y - flat.y) / 2};
    const Rect block{origin.x, origin.y, origin.x + flat.x, origin.y + flat.y};
    const auto cellFrom = [&](Point corner, int column, int row) {
        const int32_t left = corner.x + column * panel.x, top = corner.y + row * panel.y;
        return Rect{left, top, left + panel.x, top + panel.y};
    };
    const auto cell = [&](int column, int row) { return cellFrom(origin, column, row); };
    // The back of the block, as the back page sees it once the sheet is
    // turned: an odd margin is on the other side there.
    const auto backCell = [&](int column, int row) {
        const Point mirrored = kind == FoldKind::HalfSide ? Point{out.Sheet.x - block.Right, origin.y}
                                                          : Point{origin.x, out.Sheet.y - block.Bottom};
        return Moved(cellFrom(mirrored, column, row), backShift);
    };

    ImposedPage outside;
    ImposedPage inside;
    inside.Back = true;
    switch (kind) {
    case FoldKind::Quarter:
        // Fold the top half back, then the left half back: the top row ends up
        // inside the card, upside down.
        outside.Faces = {{Face::Front, cell(1, 1), false},
                         {Face::Back, cell(0, 1), false},
                         {Face::InsideLeft, cell(1, 0), true},
                         {Face::InsideRight, cell(0, 0), true}};
        AddFold(outside, false, origin.y + panel.y, out.Sheet, block);
        AddFold(outside, true, origin.x + panel.x, out.Sheet, block);
        out.Pages = {outside};
        return out;
    case FoldKind::HalfSide:
        outside.Faces = {{Face::Back, cell(0, 0), false}, {Face::Front, cell(1, 0), false}};
        inside.Faces = {{Face::InsideLeft, backCell(0, 0), false}, {Face::InsideRight, backCell(1, 0), false}};
        AddFold(outside, true, origin.x + panel.x, out.Sheet, block);
        out.Flip = FlipAlong(true, out.Sheet);
        break;
    case FoldKind::HalfTop:
        // A tent's back is read by turning the card around: it stands on its head.
        outside.Faces = {{Face::Back, cell(0, 0), true}, {Face::Front, cell(0, 1), false}};
        inside.Faces = {{Face::InsideLeft, backCell(0, 0), false}, {Face::InsideRight, backCell(0, 1), false}};
        AddFold(outside, false, origin.y + panel.y, out.Sheet, block);
        out.Flip = FlipAlong(false, out.Sheet);
        break;
    }
    out.Pages = {outside, inside};
    return out;
}

std::vector<Segment> AlignmentCross(Point sheet, Point shift)
{
    constexpr int32_t Arm = 200;
    const Point c{sheet.x / 2 + shift.x, sheet.y / 2 + shift.y};
    return {{{c.x - Arm, c.y}, {c.x + Arm, c.y}}, {{c.x, c.y - Arm}, {c.x, c.y + Arm}}};
}

Point BackShiftFor(Point seen, SheetFlip flip, Point sheet)
{
    if (flip == SheetFlip::None)
        return {};
    // Turned about a level line, a back page keeps left and right but swaps
    // up and down; about an upright line the other way round. The shift
    // undoes what was seen, in the back page's own frame.
    const bool landscape = sheet.x >= sheet.y;
    const bool aboutLevelLine = (flip == SheetFlip::LongEdge) == landscape;
    return aboutLevelLine ? Point{-seen.x, seen.y} : Point{seen.x, -seen.y};
}

} // namespace morvaine::print
