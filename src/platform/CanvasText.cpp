// SPDX-License-Identifier: GPL-3.0-or-later
// The canvas's text output: coverage in the canvas colour, colour glyphs over it.
#include "platform/Canvas.h"

#include "platform/FontEngine.h"

#include <algorithm>
#include <vector>

namespace morvaine {

// Draws premultiplied pixels with source-over: each channel becomes source plus destination times
// (255 - alpha) / 255, rounded and capped at 255, and the fourth byte is set to 0xFF. Pixels whose
// alpha is 0 are skipped, so the surface keeps them.
void Canvas::BlendPremultiplied(int x, int y, const uint8_t* pixels, int width, int height, ptrdiff_t stride)
{
    // The clip lies inside the surface, so every Scanline row used here is valid. The source
    // offsets (py - y, c.Left - x) skip the rows and columns that were clipped off.
    const Rect c = Rect{x, y, x + width, y + height}.Intersect(clip_);
    for (int py = c.Top; py < c.Bottom; ++py) {
        const auto* src = reinterpret_cast<const uint32_t*>(pixels + (py - y) * stride) + (c.Left - x);
        uint32_t* d = Scanline(py) + c.Left;
        for (int px = 0; px < c.Width(); ++px) {
            const uint32_t s = src[px], a = s >> 24;
            if (a == 0)
                continue;
            uint32_t out = 0xFF000000u;
            for (int k = 0; k < 24; k += 8)
                out |= std::min<uint32_t>(255, ((s >> k) & 255) + (((d[px] >> k) & 255) * (255 - a) + 127) / 255) << k;
            d[px] = out;
        }
    }
}

void Canvas::TextOut(int x, int y, std::string_view text)
{
    FontEngine& engine = FontEngine::Instance();
    // Italic text gets one extra text height of width to hold the slant's overhang. TextWidth
    // below does not add it.
    const int w = engine.TextWidth(font, text) + ((font.Style & fsItalic) ? engine.TextHeight(font) : 0);
    const int h = engine.TextHeight(font);
    if (w <= 0 || h <= 0)
        return;
    const Rect c = Rect{x, y, x + w, y + h}.Intersect(clip_);
    if (c.IsEmpty())
        return;
    // Render only the visible part of the line.
    std::vector<uint8_t> cov(size_t(c.Width()) * c.Height(), 0);
    std::vector<uint32_t> colors;
    ColorLayer layer;
    if (engine.HasColorGlyphs(font, text)) {
        colors.assign(cov.size(), 0);
        // The colour layer exists only when the text has colour glyphs. Otherwise the engine gets
        // a default ColorLayer. Its stride is four bytes per pixel of the visible width.
        layer = {reinterpret_cast<uint8_t*>(colors.data()), ptrdiff_t(c.Width()) * 4};
    }
    // The offsets x - c.Left and y - c.Top are zero or negative. They shift the line so that only
    // its visible part falls into the buffer.
    engine.DrawText(font, text, cov.data(), c.Width(), c.Height(), c.Width(), x - c.Left, y - c.Top, &layer);
    // Coverage is blended first, in the font colour. The colour glyphs then go over it, so they
    // keep their own colours.
    BlendCoverage(c.Left, c.Top, cov.data(), c.Width(), c.Height(), c.Width(), font.Color);
    if (!colors.empty())
        BlendPremultiplied(c.Left, c.Top, layer.Pixels, c.Width(), c.Height(), layer.Stride);
}

int Canvas::TextWidth(std::string_view text) const
{
    return FontEngine::Instance().TextWidth(font, text);
}

// The height depends only on the font, so the text is not used.
int Canvas::TextHeight(std::string_view) const
{
    return FontEngine::Instance().TextHeight(font);
}

} // namespace morvaine
