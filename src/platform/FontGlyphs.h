// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The font engine's faces at a pixel size and their rendered glyphs: outline
// glyphs as 8-bit coverage, colour glyphs (bitmap strikes) as premultiplied
// BGRA scaled to the size asked.
#include "platform/FontCatalog.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace morvaine {

constexpr int64_t MaxFontPixels = 32767;

struct Glyph {
    int Left = 0; // first column relative to the origin
    int Top = 0;  // rows above the baseline
    int Width = 0;
    int Rows = 0;
    std::vector<uint8_t> Pixels;  // coverage; for a colour glyph its alpha
    std::vector<uint32_t> Colors; // premultiplied BGRA of a colour glyph
};

// How a face is sized: by its cell (ascent + descent) or by its em, both in
// 26.6 pixels.
enum class SizeBy { Cell, Em };

// One face at one pixel size, with its shaper and rendered glyphs.
struct SizedFace {
    FT_Face Face = nullptr;
    hb_font_t* Hb = nullptr;
    // Shapes vertical runs from the font's own tables (VORG, vmtx): asking
    // FreeType for every glyph's vertical origin would load each glyph.
    hb_font_t* HbVertical = nullptr;
    // A colour bitmap face: glyphs come from its strike, scaled by Scale.
    bool Color = false;
    double Scale = 1;
    int64_t Em26 = 64;
    int CellHeight = 1;
    int Ascent = 0;
    int UnderlineTop = 0; // rows below the baseline (negative: above)
    int UnderlineThickness = 1;
    int StrikeTop = 0;
    int StrikeThickness = 1;
    FT_Pos BoldStrength = 0; // 26.6, applied only to emboldened sources
    // Loose pixel bounds of any glyph around its origin, to skip glyphs that
    // cannot reach the surface without loading them.
    int64_t BoundLeft = 0, BoundRight = 0, BoundTop = 0, BoundBottom = 0;
    // Printable ASCII the face lacks (bit c - 32), for the all-ASCII fast path.
    uint64_t MissingAscii[2] = {0, 0};
    std::unordered_map<uint64_t, Glyph> Glyphs;
    uint64_t LastUse = 0;

    SizedFace() = default;
    SizedFace(const SizedFace&) = delete;
    SizedFace& operator=(const SizedFace&) = delete;
    ~SizedFace();

    bool Has(char32_t c) const
    {
        if (c >= 32 && c < 160)
            return !((MissingAscii[(c - 32) / 64] >> ((c - 32) % 64)) & 1);
        return HasOther(c);
    }
    bool HasOther(char32_t c) const;
    hb_font_t* Vertical();
};

// Opens `source` at `size26` (26.6 pixels, cell or em); throws Error when
// the file cannot be opened or sized.
std::unique_ptr<SizedFace> OpenSizedFace(FT_Library library, const FaceSource& source, SizeBy by, int64_t size26);

// Where glyphs land: an 8-bit coverage surface and, when given, a colour
// layer of premultiplied BGRA pixels with the same geometry.
struct GlyphSurface {
    uint8_t* Base;
    ptrdiff_t Stride;
    int64_t Width;
    int64_t Height;
    uint8_t* ColorBase = nullptr;
    ptrdiff_t ColorStride = 0;
};

// Draws glyph `glyph` with its origin at column originX (plus `subpixel`
// 26.6 units) on row boundary baselineRow, keeping the larger coverage; a
// colour glyph goes over the colour layer, or as coverage without one.
void DrawGlyph(FT_Library library, SizedFace& sf, const FaceSource& source, unsigned glyph, int subpixel,
               int64_t originX, int64_t baselineRow, const GlyphSurface& surface, bool turned = false);

// A colour glyph's strike bitmap as it is stored (premultiplied BGRA), with
// its left and top bearings in strike pixels; false when it has none.
bool ColorGlyphStrike(SizedFace& sf, unsigned glyph, int& left, int& top, int& width, int& rows,
                      std::vector<uint32_t>& pixels);

// Smooth scaling along one axis: for each destination pixel the source
// pixels it takes and their weights (summing to at most 1; less where the
// footprint leaves the source). Destination pixel d covers source
// coordinates [(d + destStart) / scale - srcOffset, ...) ; averaging when
// shrinking, linear interpolation when enlarging.
struct AxisTap {
    int Source;
    float Weight;
};
std::vector<std::vector<AxisTap>> ScaleAxis(int destCount, double destStart, double scale, double srcOffset,
                                            int srcCount);

} // namespace morvaine
