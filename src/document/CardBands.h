// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvaine {

class ObjManager;

// The card drawn as RenderToBitmap draws it into a white width x height
// picture, but one band of rows at a time: a large output never has to be
// held whole. Rows are asked for in any order; the band holding the row is
// drawn when it is not the current one, so ask in runs (top down or bottom up).
class CardBands {
public:
    // Bands of about this many bytes of 32-bit pixels.
    static constexpr size_t DefaultBandBytes = size_t(32) << 20;

    CardBands(const ObjManager& card, int width, int height, int bandRows = 0);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BandRows() const { return bandRows_; }
    // How many bands were drawn so far.
    int BandsDrawn() const { return drawn_; }

    // Row y as 32-bit surface pixels (0xFFRRGGBB), valid until the next call.
    const uint32_t* Row32(int y);
    // Row y as 24-bit BGR, width * 3 bytes, valid until the next call.
    const uint8_t* RowBgr(int y);

private:
    const ObjManager& card_;
    int width_, height_, bandRows_;
    Point extent_;
    int top_ = -1; // first row of the current band
    int drawn_ = 0;
    std::vector<uint32_t> band_;
    std::vector<uint8_t> bgr_;

    void DrawBand(int top);
};

} // namespace morvaine
