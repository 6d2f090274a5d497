// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Geometry.h"

#include <cstdint>
#include <string>

namespace morvaine {

enum FontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A logical font. Size is in points for a device of PixelsPerInch; a positive
// CellHeight instead asks for that cell height (ascent + descent) in pixels.
struct Font {
    std::string Name = "Arial";
    int Size = 12;
    uint8_t Style = 0;
    ColorRef Color = 0;
    int PixelsPerInch = 96;
    int CellHeight = 0;

    // Character (em) height in pixels when Size is what counts: Size x ppi / 72, rounded.
    int EmPixels() const { return int((int64_t(Size) * PixelsPerInch + 36) / 72); }
    friend bool operator==(const Font&, const Font&) = default;
};

} // namespace morvaine
