#include "platform/FontEngine.h"

#include "platform/Error.h"
#include "platform/FontCatalog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <unordered_map>

namespace morvaine {
namespace {

constexpr int64_t MaxPixels = 32767;
constexpr size_t MaxSizedFaces = 32;
constexpr size_t MaxMatches = 256;
constexpr size_t MaxGlyphsPerFace = 4096;
// Larger glyphs are drawn straight into the surface, clipped, never cached.
constexpr int64_t MaxCachedGlyphArea = 256 * 256;
// Glyph origins are kept to a quarter pixel so drawing follows the unrounded
// advances that TextWidth adds up.
constexpr int SubpixelStep = 16;
// Synthetic italic shear (about 12 degrees), as FreeType's own oblique.
constexpr FT_Fixed ObliqueShear = 0x0366A;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = AsciiLower(c);
    return r;
}

// 26.6 fixed point to whole pixels.
int64_t Round26(int64_t v) { return (v + 32) >> 6; }
int64_t Floor26(int64_t v) { return v >> 6; }
int64_t Ceil26(int64_t v) { return (v + 63) >> 6; }

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// A glyph of a vertical face's line: position of its origin along the line
// (26.6, from the line's start) and across it (26.6, upwards from the
// baseline, or from the cell's middle for a turned glyph).
struct PlacedGlyph {
    unsigned Id = 0;
    int64_t Along = 0;
    int64_t Across = 0;
    bool Turned = false;
};

struct Glyph {
    int Left = 0; // first column relative to the origin
    int Top = 0;  // rows above the baseline
    int Width = 0;
    int Rows = 0;
    std::vector<uint8_t> Pixels;
};

// One face at one pixel size, with its shaper and rendered glyphs.
struct SizedFace {
    FT_Face Face = nullptr;
    hb_font_t* Hb = nullptr;
    // Shapes vertical runs from the font's own tables (VORG, vmtx): asking
    // FreeType for every glyph's vertical origin would load each glyph.
    hb_font_t* HbVertical = nullptr;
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
    std::unordered_map<uint64_t, Glyph> Glyphs;
    uint64_t LastUse = 0;

    SizedFace() = default;
    SizedFace(const SizedFace&) = delete;
    SizedFace& operator=(const SizedFace&) = delete;
    ~SizedFace()
    {
        if (HbVertical)
            hb_font_destroy(HbVertical);
        if (Hb)
            hb_font_destroy(Hb);
        if (Face)
            FT_Done_Face(Face);
    }
};

struct SpanTarget {
    uint8_t* Base;
    ptrdiff_t Stride;
    int64_t Width;
    int64_t Height;
    int64_t OriginX;     // surface column of outline x = 0
    int64_t BaselineRow; // surface row boundary of outline y = 0
};

void MaxSpans(int y, int count, const FT_Span* spans, void* user)
{
    const SpanTarget& t = *static_cast<const SpanTarget*>(user);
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
    FT_Outline_Translate(outline, -clip.xMin * 64, -clip.yMin * 64);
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

} // namespace

bool IsUprightInVerticalText(char32_t c)
{
    return (c >= 0x1100 && c <= 0x11FF) ||   // Hangul Jamo
           (c >= 0x2E80 && c <= 0x2FDF) ||   // CJK and Kangxi radicals
           (c >= 0x2FF0 && c <= 0x303F) ||   // description characters, CJK symbols and punctuation
           (c >= 0x3040 && c <= 0x31FF) ||   // kana, Bopomofo, Hangul compatibility, Kanbun, strokes
           (c >= 0x3200 && c <= 0x4DBF) ||   // enclosed and compatibility CJK, extension A
           (c >= 0x4E00 && c <= 0x9FFF) ||   // unified ideographs
           (c >= 0xA960 && c <= 0xA97F) ||   // Hangul Jamo extended A
           (c >= 0xAC00 && c <= 0xD7FF) ||   // Hangul syllables, Jamo extended B
           (c >= 0xF900 && c <= 0xFAFF) ||   // compatibility ideographs
           (c >= 0xFE10 && c <= 0xFE1F) ||   // vertical forms
           (c >= 0xFE30 && c <= 0xFE4F) ||   // compatibility forms
           (c >= 0xFF01 && c <= 0xFF60) ||   // full-width forms (half-width ones lie on their side)
           (c >= 0xFFE0 && c <= 0xFFE6) ||
           (c >= 0x1F200 && c <= 0x1F2FF) || // enclosed ideographic supplement
           (c >= 0x20000 && c <= 0x3FFFD);   // ideograph planes
}

struct FontEngine::Impl {
    std::mutex Mutex;
    FT_Library Library = nullptr;
    FcConfig* Config = nullptr;
    hb_buffer_t* Buffer = nullptr;
    std::vector<PlacedGlyph> Placed; // scratch of vertical layouts
    bool FamiliesLoaded = false;
    std::vector<std::string> FamilyList;
    std::unordered_map<std::string, FaceSource> Matches;
    std::unordered_map<std::string, std::unique_ptr<SizedFace>> Faces;
    uint64_t Clock = 0;

    Impl()
    {
        if (FT_Init_FreeType(&Library))
            throw Error("The font library cannot be started");
        Config = FcInitLoadConfigAndFonts();
        Buffer = hb_buffer_create();
    }

    ~Impl()
    {
        Faces.clear();
        hb_buffer_destroy(Buffer);
        if (Config)
            FcConfigDestroy(Config);
        FT_Done_FreeType(Library);
    }

    const FaceSource& Resolve(const Font& font)
    {
        bool bold = font.Style & fsBold, italic = font.Style & fsItalic;
        std::string key = LowerAscii(font.Name);
        key += '\0';
        key += char('0' + (bold ? 1 : 0) + (italic ? 2 : 0));
        auto it = Matches.find(key);
        if (it != Matches.end())
            return it->second;
        FaceSource source;
        const bool vertical = !font.Name.empty() && font.Name[0] == '@';
        const std::string family = vertical ? font.Name.substr(1) : font.Name;
        if (!MatchFace(Config, family, bold, italic, source) && !MatchFace(Config, "sans-serif", bold, italic, source))
            throw Error("No outline font is installed");
        source.Vertical = vertical;
        if (Matches.size() >= MaxMatches)
            Matches.clear();
        return Matches.emplace(std::move(key), std::move(source)).first->second;
    }

    SizedFace& Sized(const FaceSource& source, const Font& font)
    {
        bool cell = font.CellHeight > 0;
        // Em pixels as Font::EmPixels, in 64 bits so huge sizes clamp instead of wrapping.
        int64_t pixels = cell ? font.CellHeight : (int64_t(font.Size) * font.PixelsPerInch + 36) / 72;
        pixels = Clamp(pixels, 1, MaxPixels);
        std::string key = source.File;
        key += '\0';
        key += std::to_string(source.Index);
        key += cell ? 'c' : 'e';
        key += std::to_string(pixels);
        auto it = Faces.find(key);
        if (it != Faces.end()) {
            it->second->LastUse = ++Clock;
            return *it->second;
        }
        if (Faces.size() >= MaxSizedFaces) {
            auto oldest = std::min_element(Faces.begin(), Faces.end(), [](const auto& a, const auto& b) {
                return a.second->LastUse < b.second->LastUse;
            });
            Faces.erase(oldest);
        }

        auto sf = std::make_unique<SizedFace>();
        if (FT_New_Face(Library, source.File.c_str(), source.Index, &sf->Face))
            throw Error("Cannot open the font file \"" + source.File + "\"");
        FT_Face face = sf->Face;
        FT_Size_RequestRec request{};
        request.type = cell ? FT_SIZE_REQUEST_TYPE_CELL : FT_SIZE_REQUEST_TYPE_NOMINAL;
        request.height = FT_Long(pixels * 64);
        if (!FT_IS_SCALABLE(face) || FT_Request_Size(face, &request))
            throw Error("The font file \"" + source.File + "\" cannot be scaled");

        const FT_Fixed xScale = face->size->metrics.x_scale, yScale = face->size->metrics.y_scale;
        // Unrounded metrics: FreeType's rounded ascender and descender add up to
        // one pixel more than the cell.
        const int64_t cellHeight =
            cell ? pixels : Clamp(Round26(FT_MulFix(face->ascender - face->descender, yScale)), 1, MaxPixels);
        sf->CellHeight = int(cellHeight);
        sf->Ascent = int(Clamp(Round26(FT_MulFix(face->ascender, yScale)), 0, cellHeight));
        const int64_t descent = cellHeight - sf->Ascent;
        const int64_t em26 = FT_MulFix(face->units_per_EM, yScale);

        // Keeps a stroke of `thickness` rows starting `top` rows below the baseline inside the cell.
        auto placeStroke = [&](int64_t top, int64_t thickness, int& outTop, int& outThickness) {
            thickness = Clamp(thickness, 1, cellHeight);
            top = std::max(std::min(top, descent - thickness), -int64_t(sf->Ascent));
            outTop = int(top);
            outThickness = int(thickness);
        };

        FT_Short ulThickness = face->underline_thickness > 0 ? face->underline_thickness
                                                             : FT_Short(std::max(1, face->units_per_EM / 20));
        FT_Short ulPosition = face->underline_position != 0 ? face->underline_position
                                                            : FT_Short(-face->units_per_EM / 10);
        int64_t ulRows = std::max<int64_t>(1, Round26(FT_MulFix(ulThickness, yScale)));
        // FreeType gives the centre of the underline, positive upwards.
        placeStroke(Round26(-FT_MulFix(ulPosition, yScale) - ulRows * 32), ulRows, sf->UnderlineTop,
                    sf->UnderlineThickness);

        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->version != 0xFFFF && os2->yStrikeoutSize > 0) {
            // The OS/2 position is the top of the stroke.
            placeStroke(-Round26(FT_MulFix(os2->yStrikeoutPosition, yScale)),
                        std::max<int64_t>(1, Round26(FT_MulFix(os2->yStrikeoutSize, yScale))), sf->StrikeTop,
                        sf->StrikeThickness);
        } else {
            placeStroke(-Round26(em26 * 26 / 100 + ulRows * 32), ulRows, sf->StrikeTop, sf->StrikeThickness);
        }

        sf->BoldStrength = std::max<FT_Pos>(1, em26 / 24);
        const int64_t em = Ceil26(em26) + 2;
        if (face->bbox.xMax > face->bbox.xMin && face->bbox.yMax > face->bbox.yMin) {
            // A full em of slack covers hinting, emboldening, shear and sloppy font headers.
            sf->BoundLeft = Floor26(FT_MulFix(face->bbox.xMin, xScale)) - em;
            sf->BoundRight = Ceil26(FT_MulFix(face->bbox.xMax, xScale)) + em;
            int64_t top = Ceil26(FT_MulFix(face->bbox.yMax, yScale));
            int64_t bottom = Floor26(FT_MulFix(face->bbox.yMin, yScale));
            sf->BoundLeft -= std::max<int64_t>(0, -bottom) / 4;
            sf->BoundRight += std::max<int64_t>(0, top) / 4;
            sf->BoundTop = top + em;
            sf->BoundBottom = bottom - em;
        } else {
            sf->BoundLeft = sf->BoundBottom = INT32_MIN;
            sf->BoundRight = sf->BoundTop = INT32_MAX;
        }

        sf->Hb = hb_ft_font_create_referenced(face);
        // Advances unhinted, so widths scale linearly and drawing matches them.
        hb_ft_font_set_load_flags(sf->Hb, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING);
        sf->LastUse = ++Clock;
        return *Faces.emplace(std::move(key), std::move(sf)).first->second;
    }

    // Shapes into Buffer; returns the glyph count.
    unsigned Shape(SizedFace& sf, std::string_view utf8)
    {
        hb_buffer_clear_contents(Buffer);
        int length = int(std::min<size_t>(utf8.size(), INT_MAX));
        hb_buffer_add_utf8(Buffer, utf8.data(), length, 0, length);
        hb_buffer_guess_segment_properties(Buffer);
        hb_shape(sf.Hb, Buffer, nullptr, 0);
        return hb_buffer_get_length(Buffer);
    }

    // Loads the glyph with light (vertical only) hinting and applies synthesis
    // and the subpixel shift; null when the glyph has no outline.
    FT_Outline* LoadOutline(SizedFace& sf, const FaceSource& source, unsigned glyph, int subpixel, bool turned)
    {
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

    void DrawGlyph(SizedFace& sf, const FaceSource& source, unsigned glyph, int subpixel, int64_t originX,
                   int64_t baselineRow, const SpanTarget& surface, bool turned = false)
    {
        uint64_t key = (uint64_t(glyph) << 8) | (uint64_t(subpixel) << 2) | (turned ? 4 : 0) |
                       (source.Embolden ? 1 : 0) | (source.Oblique ? 2 : 0);
        auto it = sf.Glyphs.find(key);
        if (it == sf.Glyphs.end()) {
            FT_Outline* outline = LoadOutline(sf, source, glyph, subpixel, turned);
            Glyph g;
            if (outline) {
                FT_BBox box;
                FT_Outline_Get_CBox(outline, &box);
                FT_BBox px{Floor26(box.xMin), Floor26(box.yMin), Ceil26(box.xMax), Ceil26(box.yMax)};
                int64_t w = px.xMax - px.xMin, h = px.yMax - px.yMin;
                if (w > 0 && h > 0 && w * h > MaxCachedGlyphArea) {
                    // Too big to keep: render only the part on the surface.
                    FT_BBox clip{std::max<FT_Pos>(px.xMin, -originX),
                                 std::max<FT_Pos>(px.yMin, baselineRow - surface.Height),
                                 std::min<FT_Pos>(px.xMax, surface.Width - originX),
                                 std::min<FT_Pos>(px.yMax, baselineRow)};
                    if (clip.xMax > clip.xMin && clip.yMax > clip.yMin) {
                        SpanTarget t = surface;
                        t.OriginX = originX;
                        t.BaselineRow = baselineRow;
                        RenderOutline(Library, outline, t, clip);
                    }
                    return;
                }
                if (w > 0 && h > 0) {
                    g.Left = int(px.xMin);
                    g.Top = int(px.yMax);
                    g.Width = int(w);
                    g.Rows = int(h);
                    g.Pixels.assign(size_t(w * h), 0);
                    RenderOutline(Library, outline, SpanTarget{g.Pixels.data(), g.Width, w, h, -px.xMin, px.yMax},
                                  px);
                }
            }
            if (sf.Glyphs.size() >= MaxGlyphsPerFace)
                sf.Glyphs.clear();
            it = sf.Glyphs.emplace(key, std::move(g)).first;
        }
        const Glyph& g = it->second;
        if (g.Pixels.empty())
            return;
        const int64_t left = originX + g.Left, top = baselineRow - g.Top;
        const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + g.Width, surface.Width);
        const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + g.Rows, surface.Height);
        for (int64_t row = y0; row < y1; ++row) {
            const uint8_t* src = g.Pixels.data() + (row - top) * g.Width + (x0 - left);
            uint8_t* dst = surface.Base + row * surface.Stride;
            for (int64_t x = x0; x < x1; ++x, ++src)
                if (dst[x] < *src)
                    dst[x] = *src;
        }
    }

    // Lays out a line of a vertical face into `out`: runs of CJK characters
    // are shaped top to bottom with the vertical forms and turned, the rest
    // as in the plain face. Returns the advance of the whole line (26.6).
    int64_t LayoutVertical(SizedFace& sf, const FaceSource& source, std::string_view utf8,
                           std::vector<PlacedGlyph>& out)
    {
        out.clear();
        const int length = int(std::min<size_t>(utf8.size(), INT_MAX));
        // Split into runs by orientation; clusters are byte offsets.
        struct Run {
            unsigned Start, End;
            bool Upright;
        };
        std::vector<Run> runs;
        hb_buffer_clear_contents(Buffer);
        hb_buffer_add_utf8(Buffer, utf8.data(), length, 0, length);
        unsigned count = hb_buffer_get_length(Buffer);
        const hb_glyph_info_t* chars = hb_buffer_get_glyph_infos(Buffer, nullptr);
        for (unsigned i = 0; i < count; ++i) {
            const bool upright = IsUprightInVerticalText(char32_t(chars[i].codepoint));
            const unsigned start = chars[i].cluster;
            const unsigned end = i + 1 < count ? chars[i + 1].cluster : unsigned(length);
            if (!runs.empty() && runs.back().Upright == upright)
                runs.back().End = end;
            else
                runs.push_back({start, end, upright});
        }

        int64_t pen = 0;
        for (const Run& run : runs) {
            hb_buffer_clear_contents(Buffer);
            hb_buffer_add_utf8(Buffer, utf8.data(), length, run.Start, int(run.End - run.Start));
            hb_buffer_guess_segment_properties(Buffer);
            if (run.Upright) {
                hb_buffer_set_direction(Buffer, HB_DIRECTION_TTB);
                static const hb_feature_t vertical[] = {
                    {HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
                    {HB_TAG('v', 'r', 't', '2'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
                if (!sf.HbVertical) {
                    sf.HbVertical = hb_font_create(hb_font_get_face(sf.Hb));
                    int xScale = 0, yScale = 0;
                    hb_font_get_scale(sf.Hb, &xScale, &yScale);
                    hb_font_set_scale(sf.HbVertical, xScale, yScale);
                }
                hb_shape(sf.HbVertical, Buffer, vertical, 2);
            } else {
                hb_shape(sf.Hb, Buffer, nullptr, 0);
            }
            const unsigned n = hb_buffer_get_length(Buffer);
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(Buffer, nullptr);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(Buffer, nullptr);
            for (unsigned i = 0; i < n; ++i) {
                if (run.Upright) {
                    // Offsets lead from the top-centre vertical origin to the
                    // glyph's own origin; turned, down the column becomes along the line.
                    out.push_back({info[i].codepoint, pen - pos[i].y_offset, pos[i].x_offset, true});
                    pen -= pos[i].y_advance;
                } else {
                    out.push_back({info[i].codepoint, pen + pos[i].x_offset, pos[i].y_offset, false});
                    pen += pos[i].x_advance + (source.Embolden ? sf.BoldStrength : 0);
                }
            }
        }
        return pen;
    }
};

FontEngine& FontEngine::Instance()
{
    static FontEngine engine;
    return engine;
}

FontEngine::FontEngine() : impl_(std::make_unique<Impl>()) {}

FontEngine::~FontEngine() = default;

const std::vector<std::string>& FontEngine::Families()
{
    std::lock_guard lock(impl_->Mutex);
    if (!impl_->FamiliesLoaded) {
        impl_->FamilyList = OutlineFamilies(impl_->Config);
        impl_->FamiliesLoaded = true;
    }
    return impl_->FamilyList;
}

bool FontEngine::IsInstalled(std::string_view name)
{
    const std::vector<std::string>& families = Families();
    auto it = std::lower_bound(families.begin(), families.end(), name,
                               [](const std::string& a, std::string_view b) { return CompareNoCase(a, b) < 0; });
    return it != families.end() && CompareNoCase(*it, name) == 0;
}

bool FontEngine::IsInstalledExactly(std::string_view name)
{
    const std::vector<std::string>& families = Families();
    auto it = std::lower_bound(families.begin(), families.end(), name,
                               [](const std::string& a, std::string_view b) { return CompareNoCase(a, b) < 0; });
    return it != families.end() && *it == name;
}

std::string FontEngine::DefaultTextFace()
{
    std::lock_guard lock(impl_->Mutex);
    return DefaultTextFamily(impl_->Config);
}

std::string FontEngine::ResolvedFamily(const Font& font)
{
    std::lock_guard lock(impl_->Mutex);
    return impl_->Resolve(font).Family;
}

int FontEngine::TextHeight(const Font& font)
{
    std::lock_guard lock(impl_->Mutex);
    return impl_->Sized(impl_->Resolve(font), font).CellHeight;
}

int FontEngine::Ascent(const Font& font)
{
    std::lock_guard lock(impl_->Mutex);
    return impl_->Sized(impl_->Resolve(font), font).Ascent;
}

int FontEngine::TextWidth(const Font& font, std::string_view utf8)
{
    if (utf8.empty())
        return 0;
    std::lock_guard lock(impl_->Mutex);
    const FaceSource& source = impl_->Resolve(font);
    SizedFace& sf = impl_->Sized(source, font);
    if (source.Vertical) {
        return int(Clamp(Round26(impl_->LayoutVertical(sf, source, utf8, impl_->Placed)), 0, INT_MAX));
    }
    unsigned count = impl_->Shape(sf, utf8);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(impl_->Buffer, nullptr);
    int64_t total = 0;
    for (unsigned i = 0; i < count; ++i)
        total += pos[i].x_advance + (source.Embolden ? sf.BoldStrength : 0);
    return int(Clamp(Round26(total), 0, INT_MAX));
}

void FontEngine::DrawText(const Font& font, std::string_view utf8, uint8_t* coverage, int width, int height,
                          ptrdiff_t stride, int x, int y)
{
    if (utf8.empty() || !coverage || width <= 0 || height <= 0)
        return;
    std::lock_guard lock(impl_->Mutex);
    const FaceSource& source = impl_->Resolve(font);
    SizedFace& sf = impl_->Sized(source, font);
    const SpanTarget surface{coverage, stride, width, height, 0, 0};
    const int64_t baseline = int64_t(y) + sf.Ascent;
    const int64_t start = int64_t(x) * 64;
    int64_t pen = start;
    // Where a glyph's origin lands, to the subpixel step, and whether any of it can reach the surface.
    auto place = [&](int64_t gx, int64_t& originX, int64_t& step) {
        originX = Floor26(gx);
        step = ((gx & 63) + SubpixelStep / 2) / SubpixelStep;
        if (step * SubpixelStep == 64) {
            ++originX;
            step = 0;
        }
    };
    if (source.Vertical) {
        std::vector<PlacedGlyph>& placed = impl_->Placed;
        pen = start + impl_->LayoutVertical(sf, source, utf8, placed);
        // Turned glyphs are centred across the cell.
        const int64_t middle = int64_t(y) * 64 + int64_t(sf.CellHeight) * 32;
        for (const PlacedGlyph& g : placed) {
            int64_t originX, step;
            place(start + g.Along, originX, step);
            if (g.Turned) {
                // Turned, the glyph's x runs up the surface and its y back along the line.
                const int64_t row = Round26(middle - g.Across);
                if (originX - sf.BoundTop >= width || originX - sf.BoundBottom <= 0 || row - sf.BoundRight >= height ||
                    row - sf.BoundLeft <= 0)
                    continue;
                impl_->DrawGlyph(sf, source, g.Id, int(step * SubpixelStep), originX, row, surface, true);
            } else {
                const int64_t gy = baseline - Round26(g.Across);
                if (originX + sf.BoundRight <= 0 || originX + sf.BoundLeft >= width || gy - sf.BoundTop >= height ||
                    gy - sf.BoundBottom <= 0)
                    continue;
                impl_->DrawGlyph(sf, source, g.Id, int(step * SubpixelStep), originX, gy, surface);
            }
        }
    }
    unsigned count = source.Vertical ? 0 : impl_->Shape(sf, utf8);
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(impl_->Buffer, nullptr);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(impl_->Buffer, nullptr);
    for (unsigned i = 0; i < count; ++i) {
        int64_t gx = pen + pos[i].x_offset;
        int64_t gy = baseline - Round26(pos[i].y_offset);
        pen += pos[i].x_advance + (source.Embolden ? sf.BoldStrength : 0);
        int64_t originX, step;
        place(gx, originX, step);
        if (originX + sf.BoundRight <= 0 || originX + sf.BoundLeft >= width || gy - sf.BoundTop >= height ||
            gy - sf.BoundBottom <= 0)
            continue;
        impl_->DrawGlyph(sf, source, info[i].codepoint, int(step * SubpixelStep), originX, gy, surface);
    }

    // Lines run across the advance width, as TextWidth measures it.
    const int64_t lineLeft = std::max<int64_t>(x, 0);
    const int64_t lineRight = std::min<int64_t>(x + Clamp(Round26(pen - start), 0, INT_MAX), width);
    auto fillRows = [&](int64_t top, int thickness) {
        for (int64_t row = std::max<int64_t>(top, 0); row < std::min<int64_t>(top + thickness, height); ++row)
            for (int64_t col = lineLeft; col < lineRight; ++col)
                coverage[row * stride + col] = 255;
    };
    if (font.Style & fsUnderline)
        fillRows(baseline + sf.UnderlineTop, sf.UnderlineThickness);
    if (font.Style & fsStrikeOut)
        fillRows(baseline + sf.StrikeTop, sf.StrikeThickness);
}

} // namespace morvaine
