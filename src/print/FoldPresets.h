// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/FoldedCard.h"
#include "platform/Geometry.h"
#include "platform/LengthUnits.h"

#include <span>
#include <string_view>

// The panel sizes offered for a new folded card, and the sheet each is
// printed on. All lengths are card units (tenths of a millimetre).
namespace morvaine::print {

// Whether a preset folds once (either half-fold kind) or twice.
enum class FoldFamily : uint8_t { Half, Quarter };

struct FoldPreset {
    std::string_view Name;
    FoldFamily Family;
    // The panel upright as a book (half-fold, side) or quarter-fold uses it;
    // a tent turns it (PanelFor).
    Point Panel;
    // The paper, portrait (width <= height); the panels are laid on it as the
    // fold needs (SheetFor).
    Point Paper;
};

std::span<const FoldPreset> FoldPresets();

FoldFamily FamilyOf(FoldKind kind);

// The panel a preset gives a kind of fold: a tent (half-fold, top) stacks its
// panels, so the book panel is turned to keep them on the same paper.
Point PanelFor(const FoldPreset& preset, FoldKind kind);

// The panels laid out flat: 2W x H side by side, W x 2H stacked, 2W x 2H for
// a quarter-fold.
Point UnfoldedSize(FoldKind kind, Point panel);

// The sheet a card is printed on: the preset's paper turned to the panels'
// orientation when that holds them, else the unfolded panels themselves
// (a typed size is printed on paper of its own size).
Point SheetFor(FoldKind kind, Point panel, Point paper);

// The paper a card of this fold and panel is printed on: that of the preset
// it comes from, else the unfolded panels themselves.
Point PaperFor(FoldKind kind, Point panel);

// A panel size typed in centimetres or inches, in card units; a side that
// is not positive or longer than ten metres gives {0, 0}.
Point TypedPanel(double width, double height, LengthUnit unit);

} // namespace morvaine::print
