// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ZoomMath.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace morvaine {

namespace {

int32_t Saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// NaN fails the comparison below and is told apart by v != v, giving 0. Minus infinity and
// anything at or below INT32_MIN give INT32_MIN. Other values truncate toward zero.
int32_t Saturate(double v)
{
    if (!(v > INT32_MIN)) // also NaN
        return v != v ? 0 : INT32_MIN;
    return v >= INT32_MAX ? INT32_MAX : int32_t(v);
}

// Bar steps are 16-bit values: 65535 and above are stored as 65535.
int Store16(int64_t v)
{
    return int(std::min<int64_t>(v, 65535));
}

// The maximum is how far the zoomed length and the paint length differ, never negative, and the
// position is clamped into 0..maximum. For example, paint 500 and zoomed 1200 give maximum 700,
// largeChange 500 and smallChange 50.
ScrollAxis Axis(bool visible, int paintLength, int32_t zoomed, int position)
{
    ScrollAxis a;
    a.visible = visible;
    a.maximum = Saturate(std::abs(int64_t(zoomed) - paintLength));
    a.position = std::clamp(position, 0, a.maximum);
    a.largeChange = Store16(std::min<int64_t>(paintLength, a.maximum));
    a.smallChange = std::max(1, a.largeChange / 10);
    return a;
}

} // namespace

int ClampZoom(int percent)
{
    return std::clamp(percent, MinZoom, MaxZoom);
}

std::optional<int> ZoomInStep(int current, const std::vector<int>& items)
{
    for (int item : items)
        if (item > current)
            return item;
    return std::nullopt;
}

std::optional<int> ZoomOutStep(int current, const std::vector<int>& items)
{
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (*it < current)
            return *it;
    return std::nullopt;
}

// At 96 pixels per inch, a card 2540 units long (10 inches) at 100 percent is 960 pixels.
int32_t ZoomedLength(int pixelsPerInch, int32_t cardLength, int percent)
{
    return Saturate(pixelsPerInch * (cardLength / 254.0) * percent * 0.01);
}

// a and b are the paint box less the bars, in card units. The larger card/available ratio decides
// the zoom, so the tighter axis wins. For example, 818 x 617 at 96 ppi gives a = 2116 and b =
// 1587. A 2116 x 3000 card then gives scale 1.89 and a result of 52.
int FitPercent(int paintWidth, int paintHeight, int pixelsPerInch, int32_t cardWidth, int32_t cardHeight)
{
    if (pixelsPerInch <= 0)
        return 1;
    const int64_t a = Saturate(double(paintWidth - VScrollBarWidth) / pixelsPerInch * 254);
    const int64_t b = Saturate(double(paintHeight - HScrollBarHeight) / pixelsPerInch * 254);
    if (a <= 0 || b <= 0)
        return 1;
    const double scale = std::max(double(cardWidth) / double(a), double(cardHeight) / double(b));
    // An empty card fits at any zoom: keep it finite.
    const int percent = scale > 0 ? Saturate(100 / scale) : 1;
    return percent > 0 ? percent : 1;
}

ZoomLayout LayoutZoom(int panelWidth, int panelHeight, int32_t zoomWidth, int32_t zoomHeight, int32_t cardWidth,
                      int32_t cardHeight, int hPosition, int vPosition)
{
    ZoomLayout l;
    int w = panelWidth, h = panelHeight;
    // Each bar shows when the panel, less the other bar's thickness, cannot hold the zoomed
    // length.
    const bool hVisible = w - VScrollBarWidth < zoomWidth;
    const bool vVisible = h - HScrollBarHeight < zoomHeight;
    if (vVisible)
        w -= VScrollBarWidth;
    if (hVisible)
        h -= HScrollBarHeight;
    l.paintWidth = w = std::max(1, w);
    l.paintHeight = h = std::max(1, h);
    l.h = Axis(hVisible, w, zoomWidth, hPosition);
    l.v = Axis(vVisible, h, zoomHeight, vPosition);

    // Scrolling shows a window of the card; otherwise the whole card is
    // centred. Extents never reach 0, so both mappings stay defined.
    auto map = [](int paint, int32_t zoomed, int32_t card, int position, int32_t& devOrigin, int32_t& devExtent,
                  int32_t& cardOrigin, int32_t& cardExtent) {
        // When scrolled, the card window is card x paint / zoomed long. For example, card 2540,
        // zoomed 1200, paint 600 and position 300 give card origin 635 and card extent 1270. When
        // centred, paint 800 and zoomed 600 give a device origin of 100.
        if (paint < zoomed) {
            devOrigin = 0;
            devExtent = paint;
            cardOrigin = ScrolledCardOrigin(card, position, zoomed);
            cardExtent = Saturate(int64_t(card) * paint / zoomed);
        } else {
            devOrigin = (paint - zoomed) / 2;
            devExtent = zoomed;
            cardOrigin = 0;
            cardExtent = card;
        }
        devExtent = std::max(1, devExtent);
        cardExtent = std::max(1, cardExtent);
    };
    map(w, zoomWidth, cardWidth, l.h.position, l.DeviceOrigin.x, l.DeviceExtent.x, l.CardOrigin.x, l.CardExtent.x);
    map(h, zoomHeight, cardHeight, l.v.position, l.DeviceOrigin.y, l.DeviceExtent.y, l.CardOrigin.y, l.CardExtent.y);
    return l;
}

void ZoomLayout::ApplyTo(CardView& view) const
{
    view.DeviceOrigin = DeviceOrigin;
    view.DeviceExtent = DeviceExtent;
    view.CardOrigin = CardOrigin;
    view.CardExtent = CardExtent;
}

int32_t ScrolledCardOrigin(int32_t cardLength, int position, int32_t zoomedLength)
{
    return zoomedLength > 0 ? Saturate(int64_t(cardLength) * position / zoomedLength) : 0;
}

// For a corner handle, e folds dx and dy into one amount along that corner's outward diagonal. The
// width changes by e and the height by e x height / width, truncated. For example, frame
// 0,0,200,100 with dx 10 and dy 6 on handle 3 gives e 16 and f 8, so the result is 0,0,216,108.
Rect DragRect(const Rect& frame, int32_t dx, int32_t dy, int hit)
{
    int64_t l = frame.Left, t = frame.Top, r = frame.Right, b = frame.Bottom;
    // The height follows the width in the proportions of the frame before
    // this step; a frame without width (dragged flat) keeps its height.
    auto follow = [&](int64_t e) { return r != l ? e * (b - t) / (r - l) : 0; };
    switch (hit) {
    case 8:
        l += dx, r += dx, t += dy, b += dy;
        break;
    case 0: t += dy; break;
    case 2: r += dx; break;
    case 4: b += dy; break;
    case 6: l += dx; break;
    case 1: {
        // For the top-right handle, moving right or up grows the frame, hence dx minus dy.
        const int64_t e = int64_t(dx) - dy, f = follow(e);
        r += e;
        t -= f;
        break;
    }
    case 3: {
        const int64_t e = int64_t(dx) + dy, f = follow(e);
        r += e;
        b += f;
        break;
    }
    case 5: {
        // For the bottom-left handle, moving left or down grows the frame, hence dy minus dx.
        const int64_t e = int64_t(dy) - dx, f = follow(e);
        l -= e;
        b += f;
        break;
    }
    case 7: {
        // For the top-left handle, moving right or down shrinks the frame, because e is added to
        // both the left and top edges.
        const int64_t e = int64_t(dx) + dy, f = follow(e);
        l += e;
        t += f;
        break;
    }
    default: break;
    }
    return {Saturate(l), Saturate(t), Saturate(r), Saturate(b)};
}

// For example, 3 pixels with card extent 1270 and device extent 600 give 6.35, rounded to 6 units.
// A device extent of 0 or less treats the pixels as card units.
int32_t NudgeDistance(int pixels, int32_t cardExtent, int32_t deviceExtent)
{
    if (pixels == 0)
        return 0;
    const double units = deviceExtent > 0 ? double(pixels) * cardExtent / deviceExtent : pixels;
    const int32_t rounded = Saturate(std::round(std::abs(units)));
    const int32_t distance = std::max<int32_t>(1, rounded);
    return pixels < 0 ? -distance : distance;
}

// For example, 10 times 1.04 rounds to 10, so it is pushed up to 11. At 1600, any factor above 1
// gives 1601, which is clamped back to 1600.
int ScaledZoom(int current, double factor)
{
    if (!(factor > 0) || factor == 1)
        return ClampZoom(current);
    int next = int(std::clamp(std::round(current * factor), double(MinZoom), double(MaxZoom)));
    if (factor > 1 && next <= current)
        next = current + 1;
    else if (factor < 1 && next >= current)
        next = current - 1;
    return ClampZoom(next);
}

// A delta of 120 gives 1.25, -120 gives 0.8, and 60 gives about 1.118.
double WheelZoomFactor(int angleDelta)
{
    return std::pow(1.25, angleDelta / 120.0);
}

// For example, card coordinate 1270 on a card 2540 long, zoomed to 1200, lands on pixel 600.
// Keeping it under device pixel 100 needs position 500.
int KeepPointPosition(int32_t cardCoord, int32_t cardLength, int32_t zoomedLength, int devicePos)
{
    if (cardLength <= 0)
        return 0;
    const double pixel = std::round(double(cardCoord) * zoomedLength / cardLength);
    return Saturate(pixel - devicePos);
}

} // namespace morvaine
