// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"
#include "platform/Font.h"
#include "platform/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace morvaine {

enum class Rop { SrcCopy, SrcInvert, SrcAnd, SrcPaint };

// ColorOnColor keeps whole source pixels (nearest); Halftone averages the
// source pixels falling into each destination pixel and repeats them when
// enlarging; Smooth averages when shrinking and interpolates when enlarging.
enum class StretchMode { ColorOnColor, Halftone, Smooth };

enum class PenStyle { Solid, Dot };
enum class PenMode { Copy, Xor };

struct Pen {
    ColorRef Color = 0;
    int Width = 1;
    PenStyle Style = PenStyle::Solid;
    PenMode Mode = PenMode::Copy;
};

// A software drawing device over a 32-bit surface (rows top-down; a negative
// stride walks a bottom-up bitmap). Everything it writes is opaque: the
// fourth byte of each pixel is 0xFF.
class Canvas {
public:
    Canvas(uint32_t* pixels, int width, int height, ptrdiff_t strideBytes);
    // Draws into a 32-bit Dib.
    explicit Canvas(Dib& dib);

    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t* Scanline(int y) { return reinterpret_cast<uint32_t*>(base_ + y * stride_); }
    const uint32_t* Scanline(int y) const { return reinterpret_cast<const uint32_t*>(base_ + y * stride_); }

    // The clip is always inside the surface.
    void SetClipRect(const Rect& clip);
    void ResetClip();
    const Rect& ClipRect() const { return clip_; }

    Pen pen;
    Font font;
    StretchMode stretchMode = StretchMode::ColorOnColor;

    ColorRef GetPixel(int x, int y) const;
    void FillRect(const Rect& r, ColorRef color);

    void MoveTo(int x, int y);
    // Draws up to but not including (x, y), which becomes the current position.
    void LineTo(int x, int y);
    void Polyline(std::span<const Point> points);

    // Stretches the whole of src onto dest with the current stretch mode. Only
    // destination pixels inside the clip are computed. For palette pictures a
    // replacement colour table may be given for this one blit.
    void StretchBlt(const Rect& dest, const Dib& src, Rop rop, const std::vector<RgbQuad>* palette = nullptr);
    void StretchBlt(const Rect& dest, const Dib& src, Rop rop, StretchMode mode, const std::vector<RgbQuad>* palette = nullptr);

    // The picture XOR, the mask (index 0 drawn white, 1 black) AND, the picture
    // XOR again, done in one pass: the picture shows where the mask is white
    // and the surface keeps its pixels where it is black.
    void MaskedStretchBlt(const Rect& dest, const Dib& picture, StretchMode pictureMode, const Dib& mask,
                          StretchMode maskMode);

    // Blends colour into the surface by 8-bit coverage: 255 gives exactly the
    // colour, 0 leaves the pixel, values between mix linearly.
    void BlendCoverage(int x, int y, const uint8_t* coverage, int width, int height, ptrdiff_t stride, ColorRef color);
    // An 8-bit Dib whose indices are coverage values.
    void BlendCoverage(int x, int y, const Dib& coverage, ColorRef color);

    // Premultiplied BGRA pixels (alpha in the top byte) drawn over the surface.
    void BlendPremultiplied(int x, int y, const uint8_t* pixels, int width, int height, ptrdiff_t stride);

    // Text with the canvas font and colour, cell top-left at (x, y); colour
    // glyphs (emoji) keep their own colours.
    void TextOut(int x, int y, std::string_view text);
    int TextWidth(std::string_view text) const;
    int TextHeight(std::string_view text) const;

private:
    uint8_t* base_ = nullptr;
    ptrdiff_t stride_ = 0;
    int width_ = 0;
    int height_ = 0;
    Rect clip_;
    Point pos_;

    void Plot(int x, int y, uint32_t px, bool xorMode);
};

} // namespace morvaine
