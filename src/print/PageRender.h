// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/ObjManager.h"
#include "platform/Canvas.h"
#include "platform/Dib.h"
#include "platform/Geometry.h"

#include <functional>
#include <vector>

namespace morvaine::print {

// Draws copies of the card at a fixed device size. The card is drawn once
// into a picture of that size and copied to each place, which gives the same
// pixels as drawing it through a view at each place (the view's mapping only
// moves with the origin); a size too large to hold goes through the view
// for every copy instead.
class CopyPainter {
public:
    // Cards of at most this many device pixels are drawn once and copied.
    static constexpr int64_t MaxCachedPixels = int64_t(16) << 20;

    // `progress`, when given, hears after each object of the card drawn how
    // many of how many are done.
    using Progress = std::function<void(int done, int total)>;
    CopyPainter(const ObjManager& card, Point extent, Point cardOrigin, Point cardExtent,
                int64_t maxCachedPixels = MaxCachedPixels, const Progress& progress = {});

    Point Extent() const { return extent_; }

    // Draws each copy whose device origin is listed, then its cut line when
    // asked, in list order. `shift` is subtracted from device coordinates to
    // get the canvas's (the top-left of a band, say); the canvas clip applies.
    void Draw(Canvas& canvas, Point shift, const std::vector<Point>& origins, bool cutLines) const;

private:
    const ObjManager& card_;
    Point extent_, cardOrigin_, cardExtent_;
    Dib picture_; // 32-bit, empty when copies go through the view
};

// The cut line around one copy: black, solid, 1 pixel, copy mode, closed.
void DrawCutLine(Canvas& canvas, Point origin, Point extent);

// The printed page of pageWidth x pageHeight device pixels (the printable
// area), white with the copies on it, handed over in bands of at most
// bandRows rows, top to bottom. Each band is a top-down 32-bit picture
// (0xFFRRGGBB words, `width` per row) that lives only during the call.
// With `overlap` rows each band after the first repeats the last rows of the
// one before: a viewer that smooths picture edges then shows no seam.
using BandSink = std::function<void(int top, int rows, const uint32_t* pixels, int width)>;
void RenderPage(const CopyPainter& painter, int pageWidth, int pageHeight, const std::vector<Point>& origins,
                bool cutLines, int bandRows, const BandSink& sink, int overlap = 0);

} // namespace morvaine::print
