// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/FoldPresets.h"

#include <array>

namespace morvaine::print {

namespace {

// Paper sizes, portrait.
constexpr Point A5{1480, 2100};
// Portrait width and height of the remaining papers, in card units (tenths of a millimetre).
constexpr Point A4{2100, 2970};
constexpr Point Letter{2159, 2794};
constexpr Point CardStock10x7{1778, 2540};

// 4.25 in is 1079.5 card units: the panel is cut to whole units, so two of
// them still fit across the Letter sheet.
constexpr std::array<FoldPreset, 6> Presets{{
    {"A6 folded from A5", FoldFamily::Half, {1050, 1480}, A5},
    {"A6 folded from A4 (quarter-fold)", FoldFamily::Quarter, {1050, 1480}, A4},
    {"A5 folded from A4", FoldFamily::Half, {1480, 2100}, A4},
    {"5 x 7 in folded from 10 x 7 in card stock", FoldFamily::Half, {1270, 1778}, CardStock10x7},
    {"US quarter-fold 4.25 x 5.5 in from Letter", FoldFamily::Quarter, {1079, 1397}, Letter},
    {"Square 14 x 14 cm from A4 landscape", FoldFamily::Half, {1400, 1400}, A4},
}};

// Ten metres: far beyond any paper, well inside the arithmetic.
constexpr int32_t MaxTypedSide = 100000;

} // namespace

// The span views the constant table, which lives for the whole program.
std::span<const FoldPreset> FoldPresets()
{
    return Presets;
}

FoldFamily FamilyOf(FoldKind kind)
{
    // Both half-fold kinds, side and top, belong to the Half family.
    return kind == FoldKind::Quarter ? FoldFamily::Quarter : FoldFamily::Half;
}

Point PanelFor(const FoldPreset& preset, FoldKind kind)
{
    // A tent swaps the sides: the A6 panel {1050, 1480} becomes {1480, 1050}, and stacked it makes
    // {1480, 2100}, which is exactly A5.
    return kind == FoldKind::HalfTop ? Point{preset.Panel.y, preset.Panel.x} : preset.Panel;
}

Point UnfoldedSize(FoldKind kind, Point panel)
{
    switch (kind) {
    case FoldKind::HalfSide:
        return {panel.x * 2, panel.y};
    case FoldKind::HalfTop:
        return {panel.x, panel.y * 2};
    case FoldKind::Quarter:
        break;
    }
    // Quarter-fold, and any value outside the enum, doubles both sides.
    return {panel.x * 2, panel.y * 2};
}

Point SheetFor(FoldKind kind, Point panel, Point paper)
{
    const Point flat = UnfoldedSize(kind, panel);
    // HalfSide with the A6 panel lays out {2100, 1480}. That does not fit A5 upright, but it fits
    // turned, so {2100, 1480} is returned.
    if (flat.x <= paper.x && flat.y <= paper.y)
        return paper;
    if (flat.x <= paper.y && flat.y <= paper.x)
        return {paper.y, paper.x};
    return flat;
}

Point PaperFor(FoldKind kind, Point panel)
{
    // The first preset in table order with the same family and the same panel, as PanelFor turns
    // it, supplies the paper.
    for (const FoldPreset& p : Presets)
        if (p.Family == FamilyOf(kind) && PanelFor(p, kind) == panel)
            return p.Paper;
    return UnfoldedSize(kind, panel);
}

Point TypedPanel(double width, double height, LengthUnit unit)
{
    const int32_t w = CmToCardUnits(ToCm(width, unit)), h = CmToCardUnits(ToCm(height, unit));
    // The range is checked after conversion to card units, and any failure gives {0, 0}.
    if (w <= 0 || h <= 0 || w > MaxTypedSide || h > MaxTypedSide)
        return {};
    return {w, h};
}

} // namespace morvaine::print
