// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/CardView.h"
#include "platform/Geometry.h"

#include <optional>
#include <string_view>
#include <vector>

namespace morvaine {

// The arithmetic of the canvas view and its mouse drags, free of widgets.
// Real-to-integer conversions and divisions truncate toward zero.

constexpr int MinZoom = 10;
constexpr int MaxZoom = 1600;
// Sizes of the scroll bars beside the paint box.
constexpr int VScrollBarWidth = 18;
constexpr int HScrollBarHeight = 17;

int ClampZoom(int percent);
// The first item above (in) or, walking from the last, below (out) the
// current zoom; none when there is no such item.
std::optional<int> ZoomInStep(int current, const std::vector<int>& items);
std::optional<int> ZoomOutStep(int current, const std::vector<int>& items);

// Card length (card units, 254 per inch) in screen pixels at a zoom.
int32_t ZoomedLength(int pixelsPerInch, int32_t cardLength, int percent);

// The zoom that fits the card into the paint box less the scroll bars'
// extents; 1 when nothing fits. Not clamped to the combo's range.
int FitPercent(int paintWidth, int paintHeight, int pixelsPerInch, int32_t cardWidth, int32_t cardHeight);

// One scroll bar as the layout leaves it. Steps are stored in 16 bits.
struct ScrollAxis {
    bool visible = false;
    int maximum = 0;
    int position = 0;
    int largeChange = 1;
    int smallChange = 1;
};

struct ZoomLayout {
    int paintWidth = 1, paintHeight = 1;
    ScrollAxis h, v;
    Point DeviceOrigin, DeviceExtent, CardOrigin, CardExtent;
    void ApplyTo(CardView& view) const;
};

// Lays out the paint box and both bars for a card of zoomWidth x zoomHeight
// pixels in a panel of panelWidth x panelHeight: both bars are decided from
// the full panel before either shrinks the paint box; positions are kept
// unless beyond the new maximum.
ZoomLayout LayoutZoom(int panelWidth, int panelHeight, int32_t zoomWidth, int32_t zoomHeight, int32_t cardWidth,
                      int32_t cardHeight, int hPosition, int vPosition);

// Card origin of a scrolled axis: card length x position / zoomed length.
int32_t ScrolledCardOrigin(int32_t cardLength, int position, int32_t zoomedLength);

// The frame rectangle after a drag step of (dx, dy) card units on hit code
// 0..8 (8 moves, 0..7 are the handles clockwise from the top centre). Corner
// handles keep the aspect ratio of the rectangle before the step. Not validated.
Rect DragRect(const Rect& frame, int32_t dx, int32_t dy, int hit);
// Card units that `pixels` screen pixels stand for on a view axis mapping
// cardExtent units onto deviceExtent pixels, rounded; at least one unit, so a
// nudge always moves. Negative pixels give a negative distance.
int32_t NudgeDistance(int pixels, int32_t cardExtent, int32_t deviceExtent);

// The zoom `factor` times the current one (a wheel or pinch step), within the
// combo's range; a factor other than 1 moves it by at least one percent.
int ScaledZoom(int current, double factor);

// The zoom factor of a wheel turn: 1.25 per notch (120 eighths of a degree),
// in proportion for finer wheels.
double WheelZoomFactor(int angleDelta);

// On a scrolled axis, the scroll position that brings card coordinate
// cardCoord under paint-box pixel devicePos at a zoomed length; not clamped.
int KeepPointPosition(int32_t cardCoord, int32_t cardLength, int32_t zoomedLength, int devicePos);

// A resize is applied only to a rectangle that is neither empty nor inverted.
inline bool IsUsableBounds(const Rect& r) { return r.Left < r.Right && r.Top < r.Bottom; }

} // namespace morvaine
