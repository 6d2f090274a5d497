// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/CardObject.h"
#include "platform/Font.h"

#include <string>
#include <vector>

namespace morvaine {

class CardView;

enum : uint8_t { ArrangeLeft = 0, ArrangeCenter = 1, ArrangeRight = 2, ArrangeVertical = 3 };

// Lines of text in one font. Each line gets an equal slot of the height (or of
// the width, right to left, when vertical).
class TextObject : public CardObject {
public:
    std::vector<std::string> Lines;
    morvaine::Font Font;
    uint8_t Arrangement = ArrangeLeft;

    TextObject() : CardObject(KindText) {}
    void Draw(CardView& view) const override;
    void SaveToStream(ByteWriter& out) const override;
    void LoadFromStream(ByteReader& in) override;
    std::unique_ptr<CardObject> Clone() const override;
    void Assign(const CardObject& source) override;
};

// Where Draw puts the lines on the device of `view`: the font at the
// device's cell height and, per non-empty line, the top-left corner of its
// box and its width (italic overhang included). A vertical line's box is
// turned clockwise about that corner's column: it is LineHeight wide and
// Width tall.
struct TextLinePlace {
    size_t Index; // in Lines
    int64_t X, Y;
    int Width;
};
struct TextPlacement {
    morvaine::Font Scaled;
    int LineHeight = 0;
    bool Vertical = false;
    std::vector<TextLinePlace> Lines;
};
TextPlacement PlaceTextLines(const TextObject& obj, const CardView& view);

// Chooses the font size so the text block approaches w x h card units, then
// sets Width and Height from the measured text.
void FitTextToSize(TextObject& obj, int32_t w, int32_t h);

// The measured text block in pixels at the font's own pixels per inch
// (width and height exchanged for vertical text). 64 bits: a long line in a
// huge size, or very many lines, add up beyond 32.
struct TextBlock {
    int64_t Width;
    int64_t Height;
};
TextBlock MeasureTextBlock(const TextObject& obj);

// Card units of a text extent measured in pixels on a device of `ppi`
// pixels per inch (96 when unset): trunc(pixels / ppi x 254).
int64_t TextPixelsToCardUnits(int64_t pixels, int ppi);

// Gives a text its re-measured size, keeping the point its arrangement
// reads from: the centre for Center, the right edge for Right, the left edge
// otherwise, and the top always, so an edited title stays where it was set.
void SetRemeasuredSize(TextObject& obj, int64_t width, int64_t height);

} // namespace morvaine
