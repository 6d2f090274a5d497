// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FontGlyphs.h"

#include "platform/Error.h"

#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace morvaine {
namespace {

// Bound on one face's glyph cache: once it holds this many entries, DrawGlyph empties the whole
// cache before adding the next glyph.
constexpr size_t MaxGlyphsPerFace = 4096;
// Larger glyphs are drawn straight into the surface, clipped, never cached.
constexpr int64_t MaxCachedGlyphArea = 256 * 256;
// A colour glyph is scaled whole; beyond this it is not drawn at all.
constexpr int64_t MaxColorGlyphArea = 4096 * 4096;
// Synthetic italic shear (about 12 degrees), as FreeType's own oblique.
constexpr FT_Fixed ObliqueShear = 0x0366A;

// 26.6 fixed point to whole pixels.
int64_t Round26(int64_t v) { return (v + 32) >> 6; }
// The shift floors toward minus infinity, so Floor26(-1) is -1 and not 0; Ceil26(65) is (65 + 63)
// >> 6 = 2.
int64_t Floor26(int64_t v) { return v >> 6; }
int64_t Ceil26(int64_t v) { return (v + 63) >> 6; }

// Expects lo <= hi; every caller passes a positive lower bound below the upper one.
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Where the rasteriser's spans land: Base is row 0 of an 8-bit surface and the two origins place
// outline pixel coordinates on it.
struct SpanTarget {
    uint8_t* Base;
    ptrdiff_t Stride;
    int64_t Width;
    int64_t Height;
    int64_t OriginX;     // surface column of outline x = 0
    int64_t BaselineRow; // surface row boundary of outline y = 0
};

// Span callback: keeps the larger of the old and new coverage per pixel, dropping rows and columns
// outside Width x Height.
void MaxSpans(int y, int count, const FT_Span* spans, void* user)
{
    const SpanTarget& t = *static_cast<const SpanTarget*>(user);
    // Raster y runs upwards and span y = 0 is the pixel row just above the baseline. With
    // BaselineRow 10, y = 0 lands on row 9 and y = -1 on row 10.
    int64_t row = t.BaselineRow - y - 1;
    if (row < 0 || row >= t.Height)
        return;
    uint8_t* line = t.Base + row * t.Stride;
    for (int i = 0; i < count; ++i) {
        int64_t x0 = std::max<int64_t>(t.OriginX + spans[i].x, 0);
        int64_t x1 = std::min<int64_t>(t.OriginX + spans[i].x + spans[i].len, t.Width);
        uint8_t c = spans[i].coverage;
        for (int64_t x = x0; x < x1; ++x)
            if (line[x] < c)
                line[x] = c;
    }
}

// Renders the outline with anti-aliasing, only the part inside `clip` (whole
// pixels in outline coordinates, max exclusive). The outline is moved so the
// clip box starts at 0: the rasteriser's spans hold 16-bit coordinates.
void RenderOutline(FT_Library library, FT_Outline* outline, SpanTarget target, FT_BBox clip)
{
    // Shifts the glyph slot's outline itself, so the outline is only good for this one render
    // afterwards.
    FT_Outline_Translate(outline, -clip.xMin * 64, -clip.yMin * 64);
    // Spans now come relative to the clip box's corner; moving both origins by the same amount
    // keeps each span on its original surface pixel.
    target.OriginX += clip.xMin;
    target.BaselineRow -= clip.yMin;
    FT_Raster_Params params{};
    params.source = outline;
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = MaxSpans;
    params.user = &target;
    params.clip_box = {0, 0, clip.xMax - clip.xMin, clip.yMax - clip.yMin};
    FT_Outline_Render(library, outline, &params);
}

// Loads the glyph with light (vertical only) hinting and applies synthesis
// and the subpixel shift; null when the glyph has no outline.
FT_Outline* LoadOutline(SizedFace& sf, const FaceSource& source, unsigned glyph, int subpixel, bool turned)
{
    // No-bitmap loading forces the outline, even for faces that carry embedded bitmaps at this
    // size.
    if (FT_Load_Glyph(sf.Face, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP))
        return nullptr;
    FT_GlyphSlot slot = sf.Face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return nullptr;
    FT_Outline* outline = &slot->outline;
    // Bold is widened only, as a thicker stem: the cell keeps its height.
    if (source.Embolden)
        FT_Outline_EmboldenXY(outline, sf.BoldStrength, 0);
    if (source.Oblique) {
        FT_Matrix shear{0x10000, ObliqueShear, 0, 0x10000};
        FT_Outline_Transform(outline, &shear);
    }
    if (turned) {
        // A quarter turn counter-clockwise: the glyph's top points back along the line.
        FT_Matrix turn{0, -0x10000, 0x10000, 0};
        FT_Outline_Transform(outline, &turn);
    }
    if (subpixel)
        FT_Outline_Translate(outline, subpixel, 0);
    return outline;
}

// A colour glyph from the face's strike, scaled smoothly to the face's size.
void LoadColorGlyph(SizedFace& sf, unsigned glyph, int subpixel, Glyph& g)
{
    if (FT_Load_Glyph(sf.Face, glyph, FT_LOAD_COLOR))
        return;
    const FT_GlyphSlot slot = sf.Face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP || bm.pixel_mode != FT_PIXEL_MODE_BGRA || !bm.width || !bm.rows)
        return;
    const double s = sf.Scale, sub = subpixel / 64.0;
    const double bl = slot->bitmap_left, bt = slot->bitmap_top;
    // The strike box is scaled by Scale and widened outward to whole pixels: left and bottom
    // floor, right and top ceil. The y values are positive upwards.
    const int64_t left = int64_t(std::floor(bl * s + sub)), right = int64_t(std::ceil((bl + bm.width) * s + sub));
    const int64_t top = int64_t(std::ceil(bt * s)), bottom = int64_t(std::floor((bt - bm.rows) * s));
    const int64_t w = right - left, h = top - bottom;
    if (w <= 0 || h <= 0 || w * h > MaxColorGlyphArea)
        return;
    // Column taps map each destination column back into strike columns. Rows are sampled downwards
    // from -top, which is why the strike's own top is negated as the offset.
    const auto cols = ScaleAxis(int(w), double(left) - sub, s, bl, int(bm.width));
    const auto rows = ScaleAxis(int(h), double(-top), s, -bt, int(bm.rows));
    g.Left = int(left);
    g.Top = int(top);
    g.Width = int(w);
    g.Rows = int(h);
    g.Pixels.assign(size_t(w * h), 0);
    g.Colors.assign(size_t(w * h), 0);
    std::vector<float> line(size_t(w) * 4);
    for (int64_t r = 0; r < h; ++r) {
        std::fill(line.begin(), line.end(), 0.f);
        // Separable filter: each destination pixel sums strike pixels weighted by row tap times
        // column tap, on all four bytes (B, G, R, A) alike.
        for (const AxisTap& rt : rows[size_t(r)]) {
            const uint8_t* src = bm.buffer + ptrdiff_t(rt.Source) * bm.pitch;
            for (int64_t c = 0; c < w; ++c) {
                float* acc = &line[size_t(c) * 4];
                for (const AxisTap& ct : cols[size_t(c)]) {
                    const uint8_t* p = src + ct.Source * 4;
                    const float wgt = rt.Weight * ct.Weight;
                    for (int k = 0; k < 4; ++k)
                        acc[k] += wgt * p[k];
                }
            }
        }
        for (int64_t c = 0; c < w; ++c) {
            const float* acc = &line[size_t(c) * 4];
            uint32_t px = 0;
            for (int k = 0; k < 4; ++k)
                px |= uint32_t(std::clamp(int(acc[k] + 0.5f), 0, 255)) << (8 * k);
            g.Colors[size_t(r * w + c)] = px;
            g.Pixels[size_t(r * w + c)] = uint8_t(px >> 24);
        }
    }
}

// Places the glyph's top-left at baseline minus Top and at origin plus Left, clipped to the
// surface; an empty glyph draws nothing.
void BlitGlyph(const Glyph& g, int64_t originX, int64_t baselineRow, const GlyphSurface& surface)
{
    if (g.Pixels.empty())
        return;
    const int64_t left = originX + g.Left, top = baselineRow - g.Top;
    const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + g.Width, surface.Width);
    const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + g.Rows, surface.Height);
    // Without a colour layer, a colour glyph takes the coverage path below through its alpha
    // channel.
    if (!g.Colors.empty() && surface.ColorBase) {
        // Source over, premultiplied: the glyph keeps its own colours.
        for (int64_t row = y0; row < y1; ++row) {
            const uint32_t* src = g.Colors.data() + (row - top) * g.Width + (x0 - left);
            auto* dst = reinterpret_cast<uint32_t*>(surface.ColorBase + row * surface.ColorStride);
            for (int64_t x = x0; x < x1; ++x, ++src) {
                const uint32_t s = *src, inv = 255 - (s >> 24);
                // A pixel with zero alpha leaves the destination untouched.
                if (!(s >> 24))
                    continue;
                uint32_t d = dst[x], out = 0;
                for (int k = 0; k < 32; k += 8)
                    out |= std::min<uint32_t>(255, ((s >> k) & 255) + (((d >> k) & 255) * inv + 127) / 255) << k;
                dst[x] = out;
            }
        }
        return;
    }
    for (int64_t row = y0; row < y1; ++row) {
        const uint8_t* src = g.Pixels.data() + (row - top) * g.Width + (x0 - left);
        uint8_t* dst = surface.Base + row * surface.Stride;
        for (int64_t x = x0; x < x1; ++x, ++src)
            if (dst[x] < *src)
                dst[x] = *src;
    }
}

} // namespace

// The shaper fonts go before the FreeType face they draw on; the vertical one shares the main
// font's hb face.
SizedFace::~SizedFace()
{
    if (HbVertical)
        hb_font_destroy(HbVertical);
    if (Hb)
        hb_font_destroy(Hb);
    if (Face)
        FT_Done_Face(Face);
}

bool SizedFace::HasOther(char32_t c) const
{
    // Glyph index 0 is the missing glyph, so any other index means the face maps c.
    return FT_Get_Char_Index(Face, FT_ULong(c)) != 0;
}

// Built lazily on first use, from the same hb face and at the same scale as Hb, so metrics agree
// with horizontal shaping.
hb_font_t* SizedFace::Vertical()
{
    if (!HbVertical) {
        HbVertical = hb_font_create(hb_font_get_face(Hb));
        int xScale = 0, yScale = 0;
        hb_font_get_scale(Hb, &xScale, &yScale);
        hb_font_set_scale(HbVertical, xScale, yScale);
    }
    return HbVertical;
}

// For each destination pixel, lists the source pixels and weights that make it; a negative count
// gives no lists, and a scale that is not positive gives empty ones.
std::vector<std::vector<AxisTap>> ScaleAxis(int destCount, double destStart, double scale, double srcOffset,
                                            int srcCount)
{
    std::vector<std::vector<AxisTap>> taps(size_t(std::max(destCount, 0)));
    if (!(scale > 0))
        return taps;
    for (int d = 0; d < destCount; ++d) {
        auto& out = taps[size_t(d)];
        if (scale <= 1) {
            // Shrinking: the source area under the destination pixel, averaged.
            const double a = (d + destStart) / scale - srcOffset, b = a + 1 / scale;
            for (int64_t i = std::max<int64_t>(0, int64_t(std::floor(a)));
                 i < std::min<int64_t>(srcCount, int64_t(std::ceil(b))); ++i) {
                const double overlap = std::min(b, double(i + 1)) - std::max(a, double(i));
                if (overlap > 0)
                    out.push_back({int(i), float(overlap * scale)});
            }
        } else {
            // Enlarging: between the two nearest source pixel centres.
            const double c = (d + destStart + 0.5) / scale - srcOffset - 0.5;
            const int64_t i0 = int64_t(std::floor(c));
            const double f = c - double(i0);
            if (i0 >= 0 && i0 < srcCount && f < 1)
                out.push_back({int(i0), float(1 - f)});
            if (i0 + 1 >= 0 && i0 + 1 < srcCount && f > 0)
                out.push_back({int(i0 + 1), float(f)});
        }
    }
    return taps;
}

// Throws Error when the file cannot be opened or scaled. Cell sizing makes size26 the ascent plus
// descent; Nominal makes it the em.
std::unique_ptr<SizedFace> OpenSizedFace(FT_Library library, const FaceSource& source, SizeBy by, int64_t size26)
{
    auto sf = std::make_unique<SizedFace>();
    if (FT_New_Face(library, source.File.c_str(), source.Index, &sf->Face))
        throw Error("Cannot open the font file \"" + source.File + "\"");
    FT_Face face = sf->Face;
    const bool cell = by == SizeBy::Cell;
    // From 1 pixel to MaxFontPixels, in 26.6.
    size26 = Clamp(size26, 64, MaxFontPixels * 64);
    FT_Fixed xScale = 0, yScale = 0;
    // Font units; a bitmap face has none and is measured in its strike's 26.6 pixels.
    int64_t upem = face->units_per_EM, ascender = face->ascender, descender = face->descender;
    if (FT_IS_SCALABLE(face)) {
        FT_Size_RequestRec request{};
        request.type = cell ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
        request.height = FT_Long(size26);
        if (FT_Request_Size(face, &request))
            throw Error("The font file \"" + source.File + "\" cannot be scaled");
        xScale = face->size->metrics.x_scale;
        yScale = face->size->metrics.y_scale;
    } else if (FT_HAS_COLOR(face) && face->num_fixed_sizes > 0) {
        // Colour bitmap strikes: the largest strike, scaled down smoothly.
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i)
            if (face->available_sizes[i].y_ppem > face->available_sizes[best].y_ppem)
                best = i;
        if (FT_Select_Size(face, best) || face->available_sizes[best].y_ppem <= 0)
            throw Error("The font file \"" + source.File + "\" cannot be scaled");
        // Strike metrics become the units: a 128-pixel strike gives upem 8192. Asked for 32 pixels
        // (2048 in 26.6), Scale is 0.25 and xScale is 16384, which is 0.25 in 16.16.
        upem = face->size->metrics.y_ppem * 64;
        ascender = face->size->metrics.ascender;
        descender = face->size->metrics.descender;
        int64_t em = size26;
        // For cell sizing, the em is enlarged or shrunk so the strike's ascender minus descender
        // comes out at the size asked.
        if (cell && ascender - descender > 0)
            em = size26 * upem / (ascender - descender);
        sf->Color = true;
        sf->Scale = double(em) / double(upem);
        // Strike units to 26.6 pixels at the size asked, as FT_MulFix takes them.
        xScale = yScale = FT_Fixed(double(em) * 65536.0 / double(upem));
    } else {
        throw Error("The font file \"" + source.File + "\" cannot be scaled");
    }

    // Unrounded metrics: FreeType's rounded ascender and descender add up to
    // one pixel more than the cell.
    const int64_t cellHeight = cell ? Round26(size26)
                                    : Clamp(Round26(FT_MulFix(ascender - descender, yScale)), 1, MaxFontPixels);
    sf->CellHeight = int(Clamp(cellHeight, 1, MaxFontPixels));
    // Ascent is held inside the cell, so the descent derived next is never negative.
    sf->Ascent = int(Clamp(Round26(FT_MulFix(ascender, yScale)), 0, sf->CellHeight));
    const int64_t descent = sf->CellHeight - sf->Ascent;
    const int64_t em26 = FT_MulFix(upem, yScale);
    sf->Em26 = std::max<int64_t>(1, em26);

    // Keeps a stroke of `thickness` rows starting `top` rows below the baseline inside the cell.
    auto placeStroke = [&](int64_t top, int64_t thickness, int& outTop, int& outThickness) {
        thickness = Clamp(thickness, 1, sf->CellHeight);
        // Top is in rows below the baseline. With cell 20, ascent 16 and descent 4, a 2-row stroke
        // asked at row 3 moves up to row 2, so it ends at the cell's bottom.
        top = std::max(std::min(top, descent - thickness), -int64_t(sf->Ascent));
        outTop = int(top);
        outThickness = int(thickness);
    };

    // Fallbacks for fonts with no underline data: a twentieth of an em thick, a tenth of an em
    // below the baseline.
    FT_Short ulThickness = face->underline_thickness > 0 ? face->underline_thickness
                                                         : FT_Short(std::max<int64_t>(1, upem / 20));
    FT_Short ulPosition = face->underline_position != 0 ? face->underline_position
                                                        : FT_Short(-upem / 10);
    // ulRows * 32 is half the thickness in 26.6. With the centre 2 pixels down (-128) and 2 rows,
    // the top is 128 - 64 = 64, which is row 1, so rows 1 to 2 are centred on 2.
    int64_t ulRows = std::max<int64_t>(1, Round26(FT_MulFix(ulThickness, yScale)));
    // FreeType gives the centre of the underline, positive upwards.
    placeStroke(Round26(-FT_MulFix(ulPosition, yScale) - ulRows * 32), ulRows, sf->UnderlineTop,
                sf->UnderlineThickness);

    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // A table FreeType reports with version 0xFFFF, or a zero stroke size, uses the fallback: an
    // underline-thick stroke centred 26% of an em above the baseline.
    if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
        // The OS/2 position is the top of the stroke.
        placeStroke(-Round26(FT_MulFix(os2->yStrikeoutPosition, yScale)),
                    std::max<int64_t>(1, Round26(FT_MulFix(os2->yStrikeoutSize, yScale))), sf->StrikeTop,
                    sf->StrikeThickness);
    } else {
        placeStroke(-Round26(em26 * 26 / 100 + ulRows * 32), ulRows, sf->StrikeTop, sf->StrikeThickness);
    }

    // A 24th of the em, in 26.6, and at least one unit.
    sf->BoldStrength = std::max<FT_Pos>(1, em26 / 24);
    const int64_t em = Ceil26(em26) + 2;
    // Pixel bounds of any glyph of the face, from the font header box. Colour faces and faces with
    // an empty box get unbounded limits instead.
    if (!sf->Color && face->bbox.xMax > face->bbox.xMin && face->bbox.yMax > face->bbox.yMin) {
        // A full em of slack covers hinting, emboldening, shear and sloppy font headers.
        sf->BoundLeft = Floor26(FT_MulFix(face->bbox.xMin, xScale)) - em;
        sf->BoundRight = Ceil26(FT_MulFix(face->bbox.xMax, xScale)) + em;
        int64_t top = Ceil26(FT_MulFix(face->bbox.yMax, yScale));
        int64_t bottom = Floor26(FT_MulFix(face->bbox.yMin, yScale));
        // A quarter of the depth below the baseline on the left and of the height above it on the
        // right, room for the oblique shear leaning each way.
        sf->BoundLeft -= std::max<int64_t>(0, -bottom) / 4;
        sf->BoundRight += std::max<int64_t>(0, top) / 4;
        sf->BoundTop = top + em;
        sf->BoundBottom = bottom - em;
    } else {
        sf->BoundLeft = sf->BoundBottom = INT32_MIN;
        sf->BoundRight = sf->BoundTop = INT32_MAX;
    }

    // Bitset of unmapped codes 32 to 159 over two 64-bit words: 'A' (65) is bit 33 of word 0, code
    // 100 is bit 4 of word 1.
    for (char32_t c = 32; c < 160; ++c)
        if (!FT_Get_Char_Index(face, FT_ULong(c)))
            sf->MissingAscii[(c - 32) / 64] |= uint64_t(1) << ((c - 32) % 64);

    if (sf->Color) {
        // The shaper works from the font's own tables at the size asked, in 26.6.
        hb_face_t* hbFace = hb_ft_face_create_referenced(face);
        // The font holds its own reference to the hb face, so the local one is released right
        // after.
        sf->Hb = hb_font_create(hbFace);
        hb_face_destroy(hbFace);
        // A scale of em26 makes shaped positions come out in 26.6 pixels at the size asked.
        hb_font_set_scale(sf->Hb, int(em26), int(em26));
    } else {
        sf->Hb = hb_ft_font_create_referenced(face);
        // Advances unhinted, so widths scale linearly and drawing matches them.
        hb_ft_font_set_load_flags(sf->Hb, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING);
    }
    return sf;
}

// The glyph's strike pixels unscaled, with the strike's own offsets; false when the glyph is not a
// BGRA bitmap.
bool ColorGlyphStrike(SizedFace& sf, unsigned glyph, int& left, int& top, int& width, int& rows,
                      std::vector<uint32_t>& pixels)
{
    if (FT_Load_Glyph(sf.Face, glyph, FT_LOAD_COLOR))
        return false;
    const FT_GlyphSlot slot = sf.Face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP || bm.pixel_mode != FT_PIXEL_MODE_BGRA || !bm.width || !bm.rows)
        return false;
    left = slot->bitmap_left;
    top = slot->bitmap_top;
    width = int(bm.width);
    rows = int(bm.rows);
    pixels.resize(size_t(width) * size_t(rows));
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = bm.buffer + ptrdiff_t(r) * bm.pitch;
        for (int c = 0; c < width; ++c, src += 4)
            pixels[size_t(r) * size_t(width) + size_t(c)] =
                uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 | uint32_t(src[3]) << 24;
    }
    return true;
}

void DrawGlyph(FT_Library library, SizedFace& sf, const FaceSource& source, unsigned glyph, int subpixel,
               int64_t originX, int64_t baselineRow, const GlyphSurface& surface, bool turned)
{
    // The cache key joins the glyph id with the subpixel offset and the turn, bold and oblique
    // flags, since each changes the rendered pixels.
    uint64_t key = (uint64_t(glyph) << 8) | (uint64_t(subpixel) << 2) | (turned ? 4 : 0) |
                   (source.Embolden ? 1 : 0) | (source.Oblique ? 2 : 0);
    auto it = sf.Glyphs.find(key);
    if (it != sf.Glyphs.end()) {
        BlitGlyph(it->second, originX, baselineRow, surface);
        return;
    }
    Glyph g;
    // A colour glyph that fails to load stays empty, is cached empty like a glyph with no outline,
    // and BlitGlyph then skips it.
    if (sf.Color) {
        LoadColorGlyph(sf, glyph, subpixel, g);
        if (int64_t(g.Width) * g.Rows > MaxCachedGlyphArea) {
            BlitGlyph(g, originX, baselineRow, surface);
            return;
        }
    } else if (FT_Outline* outline = LoadOutline(sf, source, glyph, subpixel, turned)) {
        FT_BBox box;
        FT_Outline_Get_CBox(outline, &box);
        FT_BBox px{Floor26(box.xMin), Floor26(box.yMin), Ceil26(box.xMax), Ceil26(box.yMax)};
        int64_t w = px.xMax - px.xMin, h = px.yMax - px.yMin;
        // The size test uses the control box, which can be larger than the drawn ink, in whole
        // pixels.
        if (w > 0 && h > 0 && w * h > MaxCachedGlyphArea) {
            // Too big to keep: render only the part on the surface.
            FT_BBox clip{std::max<FT_Pos>(px.xMin, -originX), std::max<FT_Pos>(px.yMin, baselineRow - surface.Height),
                         std::min<FT_Pos>(px.xMax, surface.Width - originX), std::min<FT_Pos>(px.yMax, baselineRow)};
            if (clip.xMax > clip.xMin && clip.yMax > clip.yMin)
                RenderOutline(library, outline,
                              SpanTarget{surface.Base, surface.Stride, surface.Width, surface.Height, originX, baselineRow},
                              clip);
            return;
        }
        if (w > 0 && h > 0) {
            g.Left = int(px.xMin);
            g.Top = int(px.yMax);
            g.Width = int(w);
            g.Rows = int(h);
            g.Pixels.assign(size_t(w * h), 0);
            // Stride is the glyph width; putting the origin at -xMin and the baseline at yMax
            // makes the box's top-left pixel row 0, column 0.
            RenderOutline(library, outline, SpanTarget{g.Pixels.data(), g.Width, w, h, -px.xMin, px.yMax}, px);
        }
    }
    // Drops every cached glyph of the face at once, not the oldest ones.
    if (sf.Glyphs.size() >= MaxGlyphsPerFace)
        sf.Glyphs.clear();
    BlitGlyph(sf.Glyphs.emplace(key, std::move(g)).first->second, originX, baselineRow, surface);
}

} // namespace morvaine
