// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace morvaine {

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Left and top edges are inside, right and bottom edges outside.
struct Rect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    Rect Intersect(const Rect& o) const
    {
        Rect r{Left > o.Left ? Left : o.Left, Top > o.Top ? Top : o.Top,
               Right < o.Right ? Right : o.Right, Bottom < o.Bottom ? Bottom : o.Bottom};
        if (r.IsEmpty())
            return Rect{};
        return r;
    }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Colours given as one value are 0x00BBGGRR.
using ColorRef = uint32_t;
constexpr ColorRef Rgb(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (uint32_t(b) << 16); }
constexpr uint8_t RedOf(ColorRef c) { return c & 0xFF; }
constexpr uint8_t GreenOf(ColorRef c) { return (c >> 8) & 0xFF; }
constexpr uint8_t BlueOf(ColorRef c) { return (c >> 16) & 0xFF; }

// Surface pixels are 32-bit words holding blue, green, red, unused bytes in
// memory order, i.e. 0x00RRGGBB as a little-endian integer.
constexpr uint32_t ColorRefToPixel(ColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
constexpr ColorRef PixelToColorRef(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

} // namespace morvaine
