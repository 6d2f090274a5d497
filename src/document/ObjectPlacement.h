// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Canvas.h"
#include "platform/Font.h"
#include "platform/Geometry.h"

#include <string>
#include <vector>

namespace morvaine {

class CardObject;
class CardView;
class ObjManager;

// Where a new object of w x h card units goes: centred in the visible part of
// the card when it fits there both ways, else at the visible top-left corner.
Point PlaceNewObject(const CardView& view, int32_t w, int32_t h);

// Where a pasted object goes: where it was copied from, moved on by `step`
// card units right and down while an object of the card already starts at
// that place, so a copy pasted over its original shows beside it. An object
// that would not touch the card at all goes where new objects go.
Point PlacePastedObject(const ObjManager& card, const CardView& view, const CardObject& pasted, int32_t step);

// The size a new picture of w x h card units takes on a card: unchanged
// when it fits, else scaled down with its proportions kept (each side
// truncated, at least 1) to fit inside the card. A phone photo taken at 300
// pixels per inch would otherwise be many times larger than the card.
Point FitInsideCard(int32_t w, int32_t h, int32_t cardWidth, int32_t cardHeight);

// Card units of a picture side that carries no resolution, taken at 300
// pixels per inch. The factor lies just below 2.54 / 300 centimetres, so exact
// multiples come out one unit short (600 pixels give 507).
int32_t CardUnitsAt300Ppi(int pixels);

// The size a text object takes, measured with `font` on `canvas` (whose font
// is set to it) and turned into card units by the font's pixels per inch.
// `atLeastOneLetter` gives a text with no visible extent the size of "A", as
// the text properties command wants; vertical text swaps the two sides.
Point MeasureText(Canvas& canvas, const Font& font, const std::vector<std::string>& lines, int arrangement,
                  bool atLeastOneLetter);

} // namespace morvaine
