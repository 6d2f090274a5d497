// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FontEngine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace morvaine;

namespace {

// Every test shares the one process-wide engine, so whatever it caches carries over from test to
// test.
FontEngine& Engine() { return FontEngine::Instance(); }

// Only Name, Style and CellHeight are set; every other field of Font keeps its default.
Font Make(const std::string& name, int cellHeight, uint8_t style = 0)
{
    Font f;
    f.Name = name;
    f.Style = style;
    f.CellHeight = cellHeight;
    return f;
}

// An 8-bit coverage surface placed inside a larger buffer whose margin must
// stay untouched: drawing outside w x h shows up there (and under ASan).
struct Surface {
    // Margin bytes of guard surround the drawable area on every side. Any byte out there that no
    // longer equals Guard means a write landed outside w x h.
    static constexpr int Margin = 64;
    static constexpr uint8_t Guard = 7;
    int w, h;
    // The row pitch is w plus a margin on the left and on the right. Margin whole rows also sit
    // above and below the drawable area.
    ptrdiff_t stride;
    std::vector<uint8_t> buffer;

    // The whole buffer starts as Guard and only the interior is then set to fill. For example,
    // Surface(30, 25) allocates 158 x 153 bytes, of which 30 x 25 hold the fill.
    Surface(int w_, int h_, uint8_t fill = 0)
        : w(w_), h(h_), stride(w_ + 2 * Margin), buffer(size_t(stride) * (h_ + 2 * Margin), Guard)
    {
        for (int y = 0; y < h; ++y)
            std::fill_n(Origin() + y * stride, w, fill);
    }
    // This is pixel (0, 0): Margin rows down and Margin bytes in.
    uint8_t* Origin() { return buffer.data() + Margin * stride + Margin; }
    // At takes coordinates from -Margin up to w + Margin - 1, so MarginIntact can read the guard
    // band through it.
    uint8_t At(int x, int y) const { return buffer[size_t((y + Margin) * stride + x + Margin)]; }
    void Draw(const Font& f, std::string_view text, int x, int y)
    {
        Engine().DrawText(f, text, Origin(), w, h, stride, x, y);
    }
    // The loop walks the whole buffer but tests only positions outside the interior.
    bool MarginIntact() const
    {
        for (int y = -Margin; y < h + Margin; ++y)
            for (int x = -Margin; x < w + Margin; ++x)
                if ((x < 0 || y < 0 || x >= w || y >= h) && At(x, y) != Guard)
                    return false;
        return true;
    }
    // Bounding box of the pixels above `background`; empty when none.
    struct Box {
        // The bounds are half-open. The starting extremes leave right < left, so Empty stays true
        // until a pixel is seen.
        int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        bool Empty() const { return right < left; }
    };
    // The box is one past the last ink pixel on the right and bottom. A single pixel at (3, 4)
    // gives left 3, right 4, top 4, bottom 5.
    Box Ink(uint8_t background = 0) const
    {
        Box b;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) > background) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x + 1);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y + 1);
                }
        return b;
    }
    // Count matches an exact value, so Count(255) counts only fully covered pixels.
    int Count(uint8_t value) const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += At(x, y) == value;
        return n;
    }
    // The span checked is half-open, [x0, x1).
    bool RowFull(int y, int x0, int x1) const
    {
        for (int x = x0; x < x1; ++x)
            if (At(x, y) != 255)
                return false;
        return true;
    }
};

// Face units of the file fontconfig picks for `family`, read straight from FreeType.
struct FaceUnits {
    long ascender = 0, descender = 0, unitsPerEm = 0;
};

// The family is matched through fontconfig, which yields the file path and face index. FreeType
// then opens that face to read its ascender, descender (negative below the baseline) and units per
// em. If any step fails, the result is all zeros.
FaceUnits UnitsOf(const char* family)
{
    FaceUnits u;
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(config, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern* m = FcFontMatch(config, p, &r);
    FcChar8* file = nullptr;
    int index = 0;
    FT_Library lib;
    FT_Face face;
    if (m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && FT_Init_FreeType(&lib) == 0) {
        // The index picks a face inside a collection file and stays 0 when the pattern has none.
        FcPatternGetInteger(m, FC_INDEX, 0, &index);
        if (FT_New_Face(lib, reinterpret_cast<const char*>(file), index, &face) == 0) {
            u = {face->ascender, face->descender, face->units_per_EM};
            FT_Done_Face(face);
        }
        FT_Done_FreeType(lib);
    }
    if (m)
        FcPatternDestroy(m);
    FcPatternDestroy(p);
    // The config is a private one made by FcInitLoadConfigAndFonts, so destroying it leaves the
    // engine's own fontconfig state alone.
    FcConfigDestroy(config);
    return u;
}

} // namespace

TEST(FontEngine, CatalogIsSortedWithoutRegardToCaseAndHoldsEachFamilyOnce)
{
    const auto& families = Engine().Families();
    // Both sides are lowered byte by byte, so names that differ only in case compare as equal.
    auto lessNoCase = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
    };
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end(), lessNoCase));
    // The check needs strict order between neighbours, so a repeated family, even one differing
    // only in case, fails here while is_sorted above would accept it.
    for (size_t i = 1; i < families.size(); ++i)
        EXPECT_TRUE(lessNoCase(families[i - 1], families[i])) << families[i];
    for (const char* name : {"DejaVu Sans", "Liberation Serif", "Liberation Sans"})
        EXPECT_NE(std::find(families.begin(), families.end(), name), families.end()) << name;
}

// A match needs the whole family name, ignoring case. A prefix such as "DejaVu" or an empty name
// is not installed.
TEST(FontEngine, IsInstalledIgnoresCase)
{
    const struct {
        const char* name;
        bool installed;
    } cases[] = {
        {"DejaVu Sans", true},      {"dejavu sans", true}, {"LIBERATION SERIF", true},
        {"Morvaine Nonesuch", false}, {"DejaVu", false},     {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Engine().IsInstalled(c.name), c.installed) << c.name;
}

// Names that are not installed resolve to a substitute family. A name with no substitute still
// measures with the requested cell height and a positive width.
TEST(FontEngine, MissingFacesAreSubstituted)
{
    EXPECT_EQ(Engine().ResolvedFamily(Make("Arial", 0)), "Liberation Sans");
    EXPECT_EQ(Engine().ResolvedFamily(Make("Times New Roman", 0)), "Liberation Serif");
    EXPECT_EQ(Engine().ResolvedFamily(Make("dejavu serif", 0)), "DejaVu Serif");

    const Font made = Make("Morvaine Nonesuch", 20);
    EXPECT_EQ(Engine().TextHeight(made), 20);
    EXPECT_GT(Engine().TextWidth(made, "Hello"), 0);
}

TEST(FontEngine, DefaultTextFaceIsAnUprightFaceWithLatinLetters)
{
    const std::string face = Engine().DefaultTextFace();
    ASSERT_FALSE(face.empty());
    EXPECT_NE(face[0], '@');
    EXPECT_TRUE(Engine().IsInstalledExactly(face)) << face;
    // Text in it draws in that face, not in a substitute.
    EXPECT_EQ(Engine().ResolvedFamily(Make(face, 20)), face);
    // And the face holds the Latin letters: a greeting shows as letters, not boxes.
    FcConfig* config = FcInitLoadConfigAndFonts();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcCharSet* latin = FcCharSetCreate();
    // The range 'A'..'z' also spans the punctuation between 'Z' and 'a'. isalpha keeps only the 52
    // letters.
    for (FcChar32 c = 'A'; c <= 'z'; ++c)
        if (std::isalpha(int(c)))
            FcCharSetAddChar(latin, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, latin);
    FcCharSetDestroy(latin);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // FcFontList returns only fonts of that family whose charset holds every added letter, so a
    // non-empty set means the face has them all.
    FcFontSet* set = FcFontList(config, pattern, objects);
    EXPECT_TRUE(set && set->nfont > 0) << face;
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
}

// For each requested cell height, TextHeight gives it back exactly and the ascent lies in [0,
// cell]. From 13 pixels up, the ascent is also more than half the cell.
TEST(FontEngine, CellHeightRequestGivesThatTextHeight)
{
    for (const char* name : {"DejaVu Sans", "Liberation Serif", "Arial"})
        for (int cell : {1, 7, 13, 18, 40, 333}) {
            const Font f = Make(name, cell);
            EXPECT_EQ(Engine().TextHeight(f), cell) << name << " " << cell;
            const int ascent = Engine().Ascent(f);
            EXPECT_GE(ascent, 0);
            EXPECT_LE(ascent, cell);
            if (cell >= 13) {
                EXPECT_GT(ascent, cell / 2) << name << " " << cell;
            }
        }
    // Out-of-range requests clamp instead of failing.
    EXPECT_EQ(Engine().TextHeight(Make("DejaVu Sans", 100000)), 32767);
}

// Size in points is turned into pixels as 12 * 96 / 72 = 16 pixels per em. The cell is then the
// face's ascender-to-descender span scaled to that em, rounded.
TEST(FontEngine, EmSizeGivesTheFaceCellHeight)
{
    Font f;
    f.Name = "Arial";
    f.Size = 12;
    f.PixelsPerInch = 96; // 16-pixel em
    const FaceUnits u = UnitsOf("Liberation Sans");
    ASSERT_GT(u.unitsPerEm, 0);
    // The descender is negative, so subtracting it adds the depth below the baseline to the
    // ascender.
    const double cell = double(u.ascender - u.descender) * 16 / u.unitsPerEm;
    const double ascent = double(u.ascender) * 16 / u.unitsPerEm;
    EXPECT_EQ(Engine().TextHeight(f), int(std::lround(cell)));
    EXPECT_EQ(Engine().Ascent(f), int(std::lround(ascent)));
    // With Liberation Sans' units this rounds to 18 pixels.
    EXPECT_EQ(Engine().TextHeight(f), 18);

    // Twice the points, twice the em.
    Font big = f;
    big.Size = 24;
    // The expectation rounds twice the unrounded cell, not 2 * 18, since rounding happens after
    // scaling.
    EXPECT_EQ(Engine().TextHeight(big), int(std::lround(cell * 2)));
}

TEST(FontEngine, WidthFollowsTheAdvances)
{
    const Font f = Make("Liberation Sans", 20);
    EXPECT_EQ(Engine().TextWidth(f, ""), 0);
    const int a = Engine().TextWidth(f, "A");
    const int ab = Engine().TextWidth(f, "AB");
    EXPECT_GT(a, 0);
    EXPECT_GT(ab, a);
    const int whole = Engine().TextWidth(f, "Hello world");
    // Splitting the line can differ by one pixel from measuring it whole because each part is
    // rounded separately.
    EXPECT_NEAR(whole, Engine().TextWidth(f, "Hello ") + Engine().TextWidth(f, "world"), 1);
    // Advances scale linearly (unhinted), so a ten times larger font is ten times wider.
    const int big = Engine().TextWidth(Make("Liberation Sans", 200), "Hello world");
    // A tolerance of 10 pixels covers ten times the one-pixel rounding of the smaller width.
    EXPECT_NEAR(big, whole * 10, 10);
    // Italic width carries no overhang.
    EXPECT_NEAR(Engine().TextWidth(Make("Liberation Sans", 20, fsItalic), "Hello world"), whole, 2);
}

TEST(FontEngine, BoldIsWiderForRealAndSynthesisedBold)
{
    // Families that are not installed are skipped, so only those present are checked.
    for (const char* name : {"DejaVu Sans", "Liberation Serif", "DejaVu Math TeX Gyre"}) {
        if (!Engine().IsInstalled(name))
            continue;
        const int regular = Engine().TextWidth(Make(name, 30), "Mammoth hill");
        const int bold = Engine().TextWidth(Make(name, 30, fsBold), "Mammoth hill");
        EXPECT_GT(bold, regular) << name;
    }
}

TEST(FontEngine, SynthesisedStylesDrawDifferently)
{
    // This face has no bold or italic files: both are made from the regular outline.
    const char* name = "DejaVu Math TeX Gyre";
    if (!Engine().IsInstalled(name))
        GTEST_SKIP() << name << " is not installed";
    Surface regular(300, 60), bold(300, 60), italic(300, 60);
    regular.Draw(Make(name, 40), "Illinois", 5, 5);
    bold.Draw(Make(name, 40, fsBold), "Illinois", 5, 5);
    italic.Draw(Make(name, 40, fsItalic), "Illinois", 5, 5);
    EXPECT_GT(bold.Count(255), regular.Count(255));
    // Synthesised italic only slants the outline, so its measured width is exactly the regular
    // width.
    EXPECT_EQ(Engine().TextWidth(Make(name, 40, fsItalic), "Illinois"), Engine().TextWidth(Make(name, 40), "Illinois"));
    // The slant moves the tops of the stems to the right.
    EXPECT_GT(italic.Ink().right, regular.Ink().right);
}

TEST(FontEngine, DrawTextStaysInsideItsCell)
{
    const struct {
        const char* name;
        int cell;
        const char* text;
    } cases[] = {
        {"DejaVu Sans", 40, "Hello"},
        {"Liberation Serif", 24, "Morvaine card"},
        {"Arial", 20, "small print"},
    };
    // The text is drawn 20 pixels in from the top-left of a surface 40 pixels larger than its
    // measured size. Its ink must stay inside the w x h cell starting at (20, 20), and nothing may
    // touch the guard band.
    for (const auto& c : cases) {
        const Font f = Make(c.name, c.cell);
        const int w = Engine().TextWidth(f, c.text), h = Engine().TextHeight(f);
        Surface s(w + 40, h + 40);
        s.Draw(f, c.text, 20, 20);
        const Surface::Box ink = s.Ink();
        ASSERT_FALSE(ink.Empty()) << c.name;
        EXPECT_GE(ink.left, 20) << c.name;
        EXPECT_GE(ink.top, 20) << c.name;
        EXPECT_LE(ink.right, 20 + w) << c.name;
        EXPECT_LE(ink.bottom, 20 + h) << c.name;
        EXPECT_GT(s.Count(255), 0) << c.name;
        EXPECT_TRUE(s.MarginIntact());
    }
}

TEST(FontEngine, GlyphPlacementFollowsTheMeasuredWidth)
{
    // A long line at a small size: rounding each glyph to whole pixels would
    // drift away from the measured width.
    const char* text = "The quick brown fox jumps over the lazy dog and keeps running all day";
    for (int cell : {11, 16, 23}) {
        const Font f = Make("DejaVu Sans", cell);
        // g, the advance of one "y", is the slack allowed between the advance and where the last
        // glyph's ink actually ends.
        const int w = Engine().TextWidth(f, text);
        const int g = Engine().TextWidth(f, "y");
        Surface s(w + 20, cell);
        s.Draw(f, text, 0, 0);
        const Surface::Box ink = s.Ink();
        // The ink may run at most one pixel past the measured width. Per-glyph rounding over about
        // 70 glyphs would exceed that.
        EXPECT_LE(ink.right, w + 1) << cell;
        EXPECT_GE(ink.right, w - g) << cell;
    }
}

TEST(FontEngine, DrawingKeepsTheLargerCoverage)
{
    const Font f = Make("DejaVu Sans", 30);
    // The surface starts at 100 everywhere. Drawing keeps the larger of the old value and the
    // glyph coverage, so no pixel may fall below 100. Some pixels reach 255, and untouched ones
    // stay at 100.
    Surface s(200, 40, 100);
    s.Draw(f, "Wax", 0, 0);
    int below = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            below += s.At(x, y) < 100;
    EXPECT_EQ(below, 0);
    EXPECT_GT(s.Count(255), 0);
    EXPECT_GT(s.Count(100), 0);
}

TEST(FontEngine, DrawingIsClippedAtTheSurfaceEdges)
{
    const Font f = Make("Liberation Sans", 40, fsUnderline | fsStrikeOut);
    const int w = Engine().TextWidth(f, "Wjg|"), h = Engine().TextHeight(f);
    const struct {
        int x, y;
    } places[] = {{-15, -20}, {30 - w / 2, 10}, {-w - 5, 0}, {5, -h}, {-2000000000, 2000000000}, {2000000000, 3}};
    for (const auto& p : places) {
        Surface s(30, 25);
        s.Draw(f, "Wjg|", p.x, p.y);
        EXPECT_TRUE(s.MarginIntact()) << p.x << "," << p.y;
    }
    Surface partial(30, 25);
    partial.Draw(f, "Wjg|", -15, -20);
    // The text half off the top-left must still leave ink on the part that lands inside.
    EXPECT_GT(partial.Count(255), 0);

    // Glyphs far larger than the surface are rendered only where they land.
    for (const auto& p : places) {
        Surface s(40, 30);
        // Dividing by 100 keeps the positions within ±20,000,000. The extra 1000 rows up place
        // parts of the 3000-pixel glyphs across the small surface.
        s.Draw(Make("DejaVu Serif", 3000, fsUnderline), "Ag", p.x / 100, p.y / 100 - 1000);
        EXPECT_TRUE(s.MarginIntact()) << p.x << "," << p.y;
    }
    // A full block (U+2588) covers the whole surface.
    Surface inside(40, 30);
    // At (-500, -1000) the 3000-pixel block spans the whole 40 x 30 surface, so every pixel must
    // be fully covered.
    inside.Draw(Make("DejaVu Sans", 3000), "\u2588", -500, -1000);
    EXPECT_EQ(inside.Count(255), 40 * 30);
}

TEST(FontEngine, BottomUpSurfacesUseANegativeStride)
{
    const Font f = Make("DejaVu Sans", 20);
    Surface topDown(120, 20);
    topDown.Draw(f, "Stride", 3, 0);
    // The same rows stored bottom row first.
    std::vector<uint8_t> bottomUp(size_t(120) * 20, 0);
    // The origin is the last row and the stride is -120, so logical row y lives at index (19 - y)
    // * 120. Each byte must match the top-down drawing.
    Engine().DrawText(f, "Stride", bottomUp.data() + 19 * 120, 120, 20, -120, 3, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(bottomUp[size_t(19 - y) * 120 + x], topDown.At(x, y)) << x << "," << y;
}

TEST(FontEngine, UnderlineAndStrikeOutSpanTheAdvanceWidth)
{
    // No descenders and no ink crossing the middle gap, so full rows come only from the lines.
    const char* text = "acre";
    for (int cell : {12, 30}) {
        const Font plain = Make("Liberation Sans", cell);
        const int w = Engine().TextWidth(plain, text), ascent = Engine().Ascent(plain);
        auto fullRows = [&](uint8_t style, int from, int to) {
            Surface s(w + 4, cell);
            s.Draw(Make("Liberation Sans", cell, style), text, 2, 0);
            std::vector<int> rows;
            for (int y = from; y < to; ++y)
                if (s.RowFull(y, 2, 2 + w))
                    rows.push_back(y);
            EXPECT_TRUE(s.MarginIntact());
            return rows;
        };
        // Plain text must have no row fully inked across its whole advance, or the line checks
        // below would prove nothing.
        EXPECT_TRUE(fullRows(0, 0, cell).empty()) << cell;
        EXPECT_FALSE(fullRows(fsUnderline, ascent, cell).empty()) << cell;
        EXPECT_TRUE(fullRows(fsUnderline, 0, ascent).empty()) << cell;
        EXPECT_FALSE(fullRows(fsStrikeOut, ascent / 3, ascent).empty()) << cell;
        EXPECT_TRUE(fullRows(fsStrikeOut, ascent, cell).empty()) << cell;
    }
}

TEST(FontEngine, EmptyAndBrokenTextIsHarmless)
{
    const Font f = Make("DejaVu Sans", 20, fsUnderline);
    Surface s(100, 30);
    s.Draw(f, "", 0, 0);
    // An empty string draws nothing, not even its underline, so every pixel keeps its zero.
    EXPECT_EQ(s.Count(0), 100 * 30);
    EXPECT_EQ(Engine().TextWidth(f, ""), 0);

    // These bytes are not valid UTF-8. They must still measure as a positive width and draw some
    // ink without writing outside the surface.
    const std::string broken = "\xff\xfe\x80z\xc3";
    EXPECT_GT(Engine().TextWidth(f, broken), 0);
    s.Draw(f, broken, 0, 0);
    EXPECT_TRUE(s.MarginIntact());
    EXPECT_GT(s.Count(255), 0);
}

TEST(FontEngine, ConcurrentUseMatchesSequentialResults)
{
    // More sizes than the face cache holds, so threads evict each other's faces.
    constexpr int sizes = 60;
    // One extra slot lets the vectors be indexed by cell height directly, from 1 to 60.
    std::vector<int> widths(sizes + 1), inks(sizes + 1);
    auto measure = [](int cell, int& width, int& ink) {
        const Font f = Make(cell % 2 ? "DejaVu Sans" : "Liberation Serif", cell);
        width = Engine().TextWidth(f, "Concurrent text");
        Surface s(width + 2, cell);
        s.Draw(f, "Concurrent text", 1, 0);
        ink = s.Count(255);
    };
    // A single-threaded pass first records the reference width and full-coverage count for each
    // size.
    for (int cell = 1; cell <= sizes; ++cell)
        measure(cell, widths[cell], inks[cell]);

    // Each thread has its own counter, so no counter is written by two threads.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < sizes * 2; ++i) {
                // Since 7 and 60 share no factor, each run of 60 steps visits every size once.
                // Each thread therefore measures every size twice, starting from an offset of t *
                // 13.
                int cell = 1 + (i * 7 + t * 13) % sizes, w = 0, ink = 0;
                measure(cell, w, ink);
                mismatches[t] += w != widths[cell] || ink != inks[cell];
            }
        });
    for (auto& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(mismatches[t], 0) << t;
}

namespace {

// Coverage of a line drawn with its baseline on row 100 of a 900 x 200
// surface, cropped to its ink.
struct LineInk {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// The top is placed at 100 minus the ascent, so the baseline falls on row 100. Any pixel with
// non-zero coverage counts as ink. A line without ink comes back with zero width and no pixels.
LineInk DrawOnBaseline(const Font& f, std::string_view text)
{
    Surface s(900, 200);
    s.Draw(f, text, 10, 100 - Engine().Ascent(f));
    LineInk ink;
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (s.At(x, y))
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x1 < 0)
        return ink;
    // Width and height are inclusive spans, hence the + 1.
    ink = {x0, y0, x1 - x0 + 1, y1 - y0 + 1, {}};
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            ink.pixels.push_back(s.At(x, y));
    return ink;
}

} // namespace

TEST(FontEngine, CharactersTheFaceLacksComeFromTheFaceThatHasThem)
{
    // Each line drawn in the chosen face against the same line drawn straight
    // in the face that has its characters, at the same point size: the same
    // glyphs in the same places on the same baseline, and measured alike.
    const struct {
        const char* text;
        const char* face;
        const char* drawnBy; // the family expected to draw it (a prefix)
    } cases[] = {
        {"Grüße Ωλ Привет", "Lato", "Lato"},
        {"♥ ☺", "Lato", "DejaVu Sans"},
        {"♥", "Dancing Script", "DejaVu Sans"},
        {"中文字", "Lato", "Noto Sans CJK"},
        {"ひらがな", "DejaVu Sans", "Noto Sans CJK JP"},
        {"שלום עולם", "Lato", "DejaVu Sans"},
        {"مرحبا", "Lato", "DejaVu Sans"},
    };
    for (const auto& c : cases) {
        Font chosen;
        chosen.Name = c.face;
        chosen.Size = 30;
        // FamilyAt reports the family that draws the text at index 0. The expectation compares
        // only a prefix, because the fallback family names vary after it.
        const std::string family = Engine().FamilyAt(chosen, c.text, 0);
        EXPECT_TRUE(family.starts_with(c.drawnBy)) << c.text << " in " << c.face << " is drawn by " << family;
        Font direct = chosen;
        direct.Name = family;
        // The chosen face and the family that actually draws the text must measure the same width,
        // and then produce identical ink in the same place.
        EXPECT_EQ(Engine().TextWidth(chosen, c.text), Engine().TextWidth(direct, c.text)) << c.text;
        const LineInk a = DrawOnBaseline(chosen, c.text), b = DrawOnBaseline(direct, c.text);
        ASSERT_GT(b.width, 0) << c.text;
        EXPECT_EQ(a.left, b.left) << c.text << " in " << c.face;
        EXPECT_EQ(a.top, b.top) << c.text << " in " << c.face;
        EXPECT_EQ(a.width, b.width) << c.text << " in " << c.face;
        EXPECT_EQ(a.height, b.height) << c.text << " in " << c.face;
        EXPECT_EQ(a.pixels, b.pixels) << c.text << " in " << c.face;
    }
}

TEST(FontEngine, AFallbackRunSitsOnTheChosenFacesBaseline)
{
    // "x♥" in Lato: the heart (another face) keeps to Lato's baseline and
    // follows the x at its advance; the line is as wide as both.
    Font lato;
    lato.Name = "Lato";
    lato.Size = 30;
    Font dejavu = lato;
    dejavu.Name = "DejaVu Sans";
    const LineInk mixed = DrawOnBaseline(lato, "x♥"), x = DrawOnBaseline(lato, "x"), heart = DrawOnBaseline(dejavu, "♥");
    // The mixed line measures exactly as the x in Lato plus the heart in DejaVu Sans. Its ink
    // spans the union of both heights and starts where the x alone starts.
    EXPECT_EQ(Engine().TextWidth(lato, "x♥"), Engine().TextWidth(lato, "x") + Engine().TextWidth(dejavu, "♥"));
    EXPECT_EQ(mixed.top, std::min(x.top, heart.top));
    EXPECT_EQ(mixed.top + mixed.height, std::max(x.top + x.height, heart.top + heart.height));
    EXPECT_EQ(mixed.left, x.left);
}

TEST(FontEngine, EmojiGoToTheColourLayer)
{
    Font f;
    f.Name = "Lato";
    f.Size = 30;
    // Only the cake emoji counts as a colour glyph. The heart and plain letters do not.
    EXPECT_TRUE(Engine().HasColorGlyphs(f, "Hi 🎂"));
    EXPECT_FALSE(Engine().HasColorGlyphs(f, "Hi ♥"));
    EXPECT_FALSE(Engine().HasColorGlyphs(f, "Hi"));
    const int w = Engine().TextWidth(f, "🎂"), h = Engine().TextHeight(f);
    ASSERT_GT(w, 20);
    // With a colour layer the cake lands there, premultiplied, and not in the coverage.
    std::vector<uint8_t> coverage(size_t(w) * h);
    std::vector<uint32_t> colors(size_t(w) * h);
    // The colour layer is w 32-bit pixels per row, with its stride given in bytes.
    ColorLayer layer{reinterpret_cast<uint8_t*>(colors.data()), ptrdiff_t(w) * 4};
    Engine().DrawText(f, "🎂", coverage.data(), w, h, w, 0, 0, &layer);
    EXPECT_TRUE(std::all_of(coverage.begin(), coverage.end(), [](uint8_t c) { return c == 0; }));
    int opaque = 0;
    for (uint32_t p : colors) {
        const uint32_t a = p >> 24;
        // Alpha sits in the top byte, and each colour byte must not exceed it, as premultiplied
        // colour requires.
        EXPECT_TRUE((p & 255) <= a && ((p >> 8) & 255) <= a && ((p >> 16) & 255) <= a) << std::hex << p;
        opaque += a == 255;
    }
    EXPECT_GT(opaque, w * h / 8);
    // Without one its silhouette is coverage, as text.
    Engine().DrawText(f, "🎂", coverage.data(), w, h, w, 0, 0);
    EXPECT_GT(std::count(coverage.begin(), coverage.end(), uint8_t(255)), w * h / 8);
}
