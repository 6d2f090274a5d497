// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardBands.h"

#include "document/CardView.h"
#include "document/ObjManager.h"
#include "platform/Canvas.h"
#include "platform/Error.h"

#include <algorithm>

namespace morvaine {

// A bandRows of zero or less sizes bands from DefaultBandBytes. At width 4096, 32 MiB / 16384
// bytes per row gives 2048 rows, capped to the height. extent_ stays zero for a card with no size,
// and its bands stay white.
CardBands::CardBands(const ObjManager& card, int width, int height, int bandRows)
    : card_(card), width_(width), height_(height)
{
    if (width <= 0 || height <= 0)
        throw Error("There is no picture to draw.");
    if (bandRows <= 0)
        bandRows = int(std::max<size_t>(1, DefaultBandBytes / (size_t(width) * 4)));
    bandRows_ = std::min(bandRows, height);
    // The mapping RenderToBitmap uses: the card as large as fits, its
    // proportions kept, anchored at the top-left.
    if (card.CardWidth() > 0 && card.CardHeight() > 0) {
        // The larger ratio makes both sides fit. A 2000 x 1000 card in 500 x 500 gets scale max(4,
        // 2) = 4 and an extent of 500 x 250.
        const double scale = std::max(double(card.CardWidth()) / width, double(card.CardHeight()) / height);
        extent_ = {std::max(1, int32_t(card.CardWidth() / scale)), std::max(1, int32_t(card.CardHeight() / scale))};
    }
    band_.resize(size_t(width) * size_t(bandRows_));
    bgr_.resize(size_t(width) * 3);
}

void CardBands::DrawBand(int top)
{
    // The last band may be shorter than bandRows_. Only its rows are cleared and drawn.
    const int rows = std::min(bandRows_, height_ - top);
    std::fill(band_.begin(), band_.begin() + ptrdiff_t(size_t(width_) * rows), 0xFFFFFFFFu);
    if (extent_.x > 0) {
        Canvas canvas(band_.data(), width_, rows, ptrdiff_t(width_) * 4);
        CardView view;
        view.canvas = &canvas;
        // The band is a window onto the whole picture: only its origin moves.
        view.DeviceOrigin = {0, -top};
        view.DeviceExtent = extent_;
        view.CardExtent = {card_.CardWidth(), card_.CardHeight()};
        card_.Draw(view);
    }
    top_ = top;
    ++drawn_;
}

const uint32_t* CardBands::Row32(int y)
{
    if (y < 0 || y >= height_)
        throw Error("Row outside the picture.");
    // A band is redrawn only when y is outside the current one. Bands start at multiples of
    // bandRows_: with 100 rows, y = 250 draws the band starting at 200.
    if (top_ < 0 || y < top_ || y >= top_ + bandRows_)
        DrawBand(y / bandRows_ * bandRows_);
    return band_.data() + size_t(y - top_) * size_t(width_);
}

// In memory, 0xFFRRGGBB holds B, G, R as its three low bytes. They are copied in that order and
// alpha is dropped.
const uint8_t* CardBands::RowBgr(int y)
{
    const uint32_t* px = Row32(y);
    uint8_t* out = bgr_.data();
    for (int x = 0; x < width_; ++x, out += 3) {
        out[0] = uint8_t(px[x]);
        out[1] = uint8_t(px[x] >> 8);
        out[2] = uint8_t(px[x] >> 16);
    }
    return bgr_.data();
}

} // namespace morvaine
