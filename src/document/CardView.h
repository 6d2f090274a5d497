// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Canvas.h"
#include "platform/Geometry.h"

#include <array>

namespace morvaine {

// What FrameHitTest finds under a point: one of the eight handles (0..7),
// the inside of the frame or the outside.
enum : int { HitHandleCount = 8, HitInside = 8, HitOutside = 9 };

// Maps card units (tenths of a millimetre) to device pixels and keeps the
// selection frame with its eight handles: 0 top centre, then clockwise to 7
// top-left.
class CardView {
public:
    Rect Frame;
    std::array<Point, 8> Handles{};
    Canvas* canvas = nullptr; // not owned
    Point DeviceOrigin{0, 0};
    Point DeviceExtent{1, 1};
    Point CardOrigin{0, 0};
    Point CardExtent{1, 1};
    // Screen views set this: image objects then keep their stretched pictures
    // between paints. Off for one-off renderings (thumbnails, printing).
    bool CacheScaled = false;

    // Products are formed in 64 bits so high zoom and printer resolutions do
    // not wrap; results equal the 32-bit ones wherever those do not overflow.
    Point CardToDevice(int32_t x, int32_t y) const;
    Point DeviceToCard(int32_t x, int32_t y) const;
    bool IntersectsView(int32_t left, int32_t top, int32_t right, int32_t bottom) const;

    void SetFrame(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // XOR: drawing the same frame twice leaves the canvas as it was.
    void DrawFrame();
    // HitHandle0..7 a handle, HitInside inside the frame, HitOutside
    // outside; (x, y) in card units.
    int FrameHitTest(int32_t x, int32_t y) const;
};

} // namespace morvaine
