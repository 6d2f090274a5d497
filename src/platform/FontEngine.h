// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Font.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvaine {

// Installed outline fonts: enumeration, measuring and anti-aliased text output
// into 8-bit coverage surfaces. Faces, sizes, shapers and rendered glyphs are
// cached; every call is serialised by one lock, so any thread may use it.
// Characters that an "@" face turns: those that stand upright in vertical
// CJK writing (ideographs, kana, Hangul, CJK punctuation, full-width forms).
bool IsUprightInVerticalText(char32_t c);

// Premultiplied BGRA pixels (the layout of a 32-bit surface, alpha in the
// top byte) with the same geometry as a coverage surface: where colour
// glyphs are drawn in their own colours.
struct ColorLayer {
    uint8_t* Pixels = nullptr;
    ptrdiff_t Stride = 0; // bytes
};

// A line laid out as DrawText lays it out, for writers that keep text as
// glyphs of the font files (PDF). Lengths are pixels of the font's device,
// y downwards, from the top-left corner of the line's cell.
struct LaidFace {
    std::string File;
    int Index = 0;
    bool Embolden = false;
    bool Oblique = false;
    double EmPixels = 0; // the size the glyphs are scaled to
};
struct LaidGlyph {
    unsigned Id = 0;
    int Face = 0; // in LaidLine::Faces
    double X = 0, Y = 0; // the glyph's origin
    // Turned a quarter turn counter-clockwise (an upright character of an "@" face).
    bool Turned = false;
};
// A colour glyph (emoji) as a picture: premultiplied BGRA pixels of its
// strike, drawn into the box Left, Top, Width x Height.
struct LaidPicture {
    double Left = 0, Top = 0, Width = 0, Height = 0;
    int PixelWidth = 0, PixelHeight = 0;
    std::vector<uint32_t> Pixels;
};
struct LaidLine {
    int CellHeight = 0;
    int Ascent = 0;
    int Advance = 0; // rounded, as TextWidth
    std::vector<LaidFace> Faces;
    std::vector<LaidGlyph> Glyphs;
    std::vector<LaidPicture> Pictures;
    // Underline and strike-out rows (top and count), when the style asks for them.
    std::vector<std::pair<int, int>> Strokes;
};

class FontEngine {
public:
    static FontEngine& Instance();

    FontEngine(const FontEngine&) = delete;
    FontEngine& operator=(const FontEngine&) = delete;

    // Outline (TrueType, OpenType/CFF) family names, each once, sorted without
    // regard to case. Families that hold CJK ideographs are listed a second
    // time with a leading "@": in such a face CJK characters are laid out
    // turned a quarter turn counter-clockwise in their vertical forms (they
    // stand upright once the line is turned clockwise), the rest as in the
    // plain face.
    const std::vector<std::string>& Families();
    bool IsInstalled(std::string_view name);
    // Case-sensitive: what a card file's font name must match to be kept.
    bool IsInstalledExactly(std::string_view name);

    // The desktop's default text face: the family fontconfig gives for
    // "sans-serif" (its English name); empty when nothing matches.
    std::string DefaultTextFace();

    // Family of the face that actually renders `font` (after substitution).
    std::string ResolvedFamily(const Font& font);

    // Characters the face lacks are drawn in the face fontconfig finds best
    // for them (in the language their script tells), at the same em size on
    // the same baseline; emoji in a colour face. Measuring measures that.

    // Cell height (ascent + descent) in pixels: the height of any string.
    int TextHeight(const Font& font);
    // Sum of the advance widths in pixels, rounded; no italic overhang.
    int TextWidth(const Font& font, std::string_view utf8);
    // Distance from the top of the cell to the baseline in pixels.
    int Ascent(const Font& font);

    // Renders one line with its cell's top-left corner at (x, y) into an 8-bit
    // coverage surface (0 none, 255 full), keeping the larger of the old and new
    // coverage. Row r starts at coverage + r * stride (stride may be negative).
    // Everything outside width x height is clipped. Colour glyphs go over
    // `color` when given; without it they add their alpha to the coverage.
    void DrawText(const Font& font, std::string_view utf8, uint8_t* coverage, int width, int height,
                  ptrdiff_t stride, int x, int y, const ColorLayer* color = nullptr);

    // The glyphs DrawText would draw for the line at (0, 0), with the faces
    // that draw them; colour glyphs as pictures.
    LaidLine LayOutLine(const Font& font, std::string_view utf8);

    // Whether the line draws any glyph in colour (an emoji face).
    bool HasColorGlyphs(const Font& font, std::string_view utf8);

    // What a face list shows in `font`'s own face: its name when the face
    // draws all of it, otherwise a few characters the face does draw
    // (ideographs and kana of a CJK face, the first symbols of a symbol face).
    std::string FaceSample(const Font& font, const std::string& name);

    // Family of the face that draws the character at byte `offset` of the
    // line (empty when there is none).
    std::string FamilyAt(const Font& font, std::string_view utf8, size_t offset);

private:
    FontEngine();
    ~FontEngine();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace morvaine
