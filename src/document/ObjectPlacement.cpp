// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjectPlacement.h"

#include "document/CardView.h"
#include "document/ObjManager.h"
#include "document/TextObject.h"

#include <algorithm>

namespace morvaine {

Point PlaceNewObject(const CardView& view, int32_t w, int32_t h)
{
    Point at = view.CardOrigin;
    if (view.CardExtent.x >= w && view.CardExtent.y >= h) {
        at.x += (view.CardExtent.x - w) / 2;
        at.y += (view.CardExtent.y - h) / 2;
    }
    return at;
}

Point PlacePastedObject(const ObjManager& card, const CardView& view, const CardObject& pasted, int32_t step)
{
    const int64_t w = pasted.Width, h = pasted.Height;
    auto offCard = [&](int64_t x, int64_t y) {
        return x >= card.CardWidth() || y >= card.CardHeight() || x + w <= 0 || y + h <= 0;
    };
    int64_t x = pasted.Left, y = pasted.Top;
    if (offCard(x, y))
        return PlaceNewObject(view, pasted.Width, pasted.Height);
    auto taken = [&] {
        for (int32_t i = 1; i < card.Count(); ++i)
            if (card.Item(i)->Left == x && card.Item(i)->Top == y)
                return true;
        return false;
    };
    // Each pass either finds a free place or passes one more object.
    for (int32_t tries = 0; tries < card.Count() && taken(); ++tries) {
        if (offCard(x + step, y + step))
            break;
        x += step;
        y += step;
    }
    return {int32_t(x), int32_t(y)};
}

Point FitInsideCard(int32_t w, int32_t h, int32_t cardWidth, int32_t cardHeight)
{
    if (w <= cardWidth && h <= cardHeight)
        return {w, h};
    if (w <= 0 || h <= 0 || cardWidth <= 0 || cardHeight <= 0)
        return {std::clamp(w, 1, std::max(cardWidth, 1)), std::clamp(h, 1, std::max(cardHeight, 1))};
    // The side that is relatively longer takes the card's length.
    if (int64_t(w) * cardHeight >= int64_t(h) * cardWidth)
        return {cardWidth, int32_t(std::max<int64_t>(1, int64_t(h) * cardWidth / w))};
    return {int32_t(std::max<int64_t>(1, int64_t(w) * cardHeight / h)), cardHeight};
}

int32_t CardUnitsAt300Ppi(int pixels)
{
    // Extended precision, as the factor was held: the product stays below the whole number.
    return int32_t(pixels * 0.008466666666666666L * 100);
}

Point MeasureText(Canvas& canvas, const Font& font, const std::vector<std::string>& lines, int arrangement,
                  bool atLeastOneLetter)
{
    canvas.font = font;
    // 64 bits: a long line in a huge size, or very many lines, overflow 32.
    int64_t widest = 0, total = 0;
    for (const std::string& line : lines) {
        int64_t w = canvas.TextWidth(line);
        if (font.Style & fsItalic)
            w += canvas.TextHeight("I") / 2;
        widest = std::max(widest, w);
        total += canvas.TextHeight("A");
    }
    if (atLeastOneLetter && (widest < 1 || total < 1)) {
        widest = canvas.TextWidth("A");
        total = canvas.TextHeight("A");
    }
    if (arrangement == ArrangeVertical)
        std::swap(widest, total);
    // A side beyond 32 bits is held at the largest; the object's own edge
    // clamps it further once it is placed.
    auto units = [&](int64_t pixels) {
        return int32_t(std::min<int64_t>(TextPixelsToCardUnits(pixels, font.PixelsPerInch), INT32_MAX));
    };
    return {units(widest), units(total)};
}

} // namespace morvaine
