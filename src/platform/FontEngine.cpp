// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FontEngine.h"

#include "platform/Error.h"
#include "platform/FontCatalog.h"
#include "platform/FontGlyphs.h"
#include "platform/FontShaping.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <unordered_map>

namespace morvaine {
namespace {

// Cache limits used by Begin and SizedAt: sized faces are evicted least recently used first, while
// matches and fallback lists are cleared whole once full.
constexpr size_t MaxSizedFaces = 32;
constexpr size_t MaxMatches = 256;
constexpr size_t MaxFallbackLists = 64;
// Glyph origins are kept to a quarter pixel so drawing follows the unrounded
// advances that TextWidth adds up.
constexpr int SubpixelStep = 16;
// fontconfig's language for emoji: sorts colour emoji faces first.
constexpr const char* EmojiLanguage = "und-zsye";

// Lowers ASCII only, as in the catalog's comparison.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Lowered copies serve as cache keys, so "Arial" and "arial" share one entry.
std::string LowerAscii(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = AsciiLower(c);
    return r;
}

// 26.6 fixed point to whole pixels.
int64_t Round26(int64_t v) { return (v + 32) >> 6; }
// The shift rounds toward minus infinity, e.g. Floor26(-1) = -1, while Round26 adds half a pixel
// first: Round26(100) = 132 >> 6 = 2 for 1.56 pixels.
int64_t Floor26(int64_t v) { return v >> 6; }

// Clamp keeps v in [lo, hi].
int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Scripts that take on their neighbours' script; they never break a run, and Layout leaves them to
// HarfBuzz's guess.
bool IsCommonScript(hb_script_t s)
{
    return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN || s == HB_SCRIPT_INVALID;
}

// A glyph of a laid-out line: position of its origin along the line (26.6,
// from the line's start) and across it (26.6, upwards from the baseline, or
// from the cell's middle for a glyph turned in a vertical face), and the
// face that draws it.
struct PlacedGlyph {
    unsigned Id = 0;
    int64_t Along = 0;
    int64_t Across = 0;
    bool Turned = false;
    // Points into the Faces cache, which never frees a face used in the current call.
    SizedFace* Face = nullptr;
    // Points into Matches or Fallbacks, which are cleared only in Begin.
    const FaceSource* Source = nullptr;
    unsigned Cluster = 0; // byte offset of its characters in the line
};

// Characters [Start, End) (bytes) shaped together in one face.
struct Run {
    // Byte offsets into the line.
    unsigned Start = 0, End = 0;
    SizedFace* Face = nullptr;
    const FaceSource* Source = nullptr;
    // Stays HB_SCRIPT_INVALID for the ASCII fast path, so Layout leaves the script to HarfBuzz's
    // guess.
    hb_script_t Script = HB_SCRIPT_INVALID;
    // Shaped top to bottom in the vertical face and turned.
    bool Upright = false;
};

} // namespace

// Code points kept upright in a vertical line; all others lie on their side. E.g. 'A' (0x41) is
// turned, while full-width 'A' (0xFF21) stays upright.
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
    // Guards all the state below; each public method locks it before it touches the caches or the
    // scratch.
    std::mutex Mutex;
    FT_Library Library = nullptr;
    FcConfig* Config = nullptr;
    // One HarfBuzz buffer, reused for itemising, shaping and FaceSample.
    hb_buffer_t* Buffer = nullptr;
    // The layout scratch holds the last call's results and is overwritten by the next call.
    std::vector<PlacedGlyph> Placed; // scratch of layouts
    std::vector<Run> Runs;
    std::vector<TextChar> Chars;
    bool FamiliesLoaded = false;
    std::vector<std::string> FamilyList;
    // An unordered_map keeps its elements in place on insertion, so references that Resolve hands
    // out stay valid until Begin clears the map.
    std::unordered_map<std::string, FaceSource> Matches;
    std::unordered_map<std::string, std::vector<FallbackFace>> Fallbacks;
    // Each face is held by unique_ptr, so a SizedFace's address survives the map rehashing.
    std::unordered_map<std::string, std::unique_ptr<SizedFace>> Faces;
    // Advanced at each use of a sized face; the faces' LastUse values are taken from it.
    uint64_t Clock = 0;
    // Faces used since this tick belong to the line being laid out and are kept.
    uint64_t LayoutStart = 0;

    // A FreeType failure is fatal; a null fontconfig config is borne with: the catalog calls then
    // find nothing and Resolve throws.
    Impl()
    {
        if (FT_Init_FreeType(&Library))
            throw Error("The font library cannot be started");
        Config = FcInitLoadConfigAndFonts();
        Buffer = hb_buffer_create();
    }

    ~Impl()
    {
        // The sized faces are opened from Library, so they go before FT_Done_FreeType.
        Faces.clear();
        hb_buffer_destroy(Buffer);
        if (Config)
            FcConfigDestroy(Config);
        FT_Done_FreeType(Library);
    }

    // Starts a call: caches may be trimmed only here, while nothing points into them.
    void Begin()
    {
        // Clock + 1 is the next value ++Clock yields, so every face used in this call has LastUse
        // >= LayoutStart and is kept from eviction.
        LayoutStart = Clock + 1;
        // Trimming only at the start of a call matters: Resolve and FallbacksFor hand out
        // references into these maps that the rest of the call keeps using.
        if (Matches.size() >= MaxMatches)
            Matches.clear();
        if (Fallbacks.size() >= MaxFallbackLists)
            Fallbacks.clear();
    }

    const FaceSource& Resolve(const Font& font)
    {
        // The key is the lowered name, a NUL and one style digit (1 for bold plus 2 for italic);
        // e.g. bold italic "Arial" gives "arial", NUL, "3". The name keeps its '@', so a vertical
        // face is cached apart from its horizontal one.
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
        // The asked family first, then "sans-serif"; when neither matches, the Error leaves the
        // public method to its caller.
        if (!MatchFace(Config, family, bold, italic, source) && !MatchFace(Config, "sans-serif", bold, italic, source))
            throw Error("No outline font is installed");
        // Vertical is set after matching, since MatchFace fills only the file, the synthesis flags
        // and the family.
        source.Vertical = vertical;
        return Matches.emplace(std::move(key), std::move(source)).first->second;
    }

    const std::vector<FallbackFace>& FallbacksFor(const Font& font, const std::string& lang)
    {
        bool bold = font.Style & fsBold, italic = font.Style & fsItalic;
        const bool vertical = !font.Name.empty() && font.Name[0] == '@';
        const std::string family = vertical ? font.Name.substr(1) : font.Name;
        std::string key = LowerAscii(family);
        key += '\0';
        key += char('0' + (bold ? 1 : 0) + (italic ? 2 : 0));
        // The language joins the key, so the emoji list and each script language get their own
        // list.
        key += lang;
        auto it = Fallbacks.find(key);
        if (it == Fallbacks.end()) {
            auto faces = SortFallbacks(Config, family, bold, italic, lang);
            // Fallback glyphs in a vertical line follow the line's upright rules.
            for (FallbackFace& f : faces)
                f.Source.Vertical = vertical;
            it = Fallbacks.emplace(std::move(key), std::move(faces)).first;
        }
        return it->second;
    }

    // E.g. face 0 of a file at a 16-pixel em gives the file name, NUL, "0e1024", with the size in
    // 26.6.
    SizedFace& SizedAt(const FaceSource& source, SizeBy by, int64_t size26)
    {
        std::string key = source.File;
        key += '\0';
        key += std::to_string(source.Index);
        key += by == SizeBy::Cell ? 'c' : 'e';
        key += std::to_string(size26);
        auto it = Faces.find(key);
        if (it != Faces.end()) {
            it->second->LastUse = ++Clock;
            return *it->second;
        }
        // With the cache full, the least recently used face goes only when it was not used since
        // LayoutStart; otherwise the cache grows past the limit rather than free a face this call
        // still points at.
        if (Faces.size() >= MaxSizedFaces) {
            auto oldest = std::min_element(Faces.begin(), Faces.end(), [](const auto& a, const auto& b) {
                return a.second->LastUse < b.second->LastUse;
            });
            if (oldest->second->LastUse < LayoutStart)
                Faces.erase(oldest);
        }
        auto sf = OpenSizedFace(Library, source, by, size26);
        sf->LastUse = ++Clock;
        return *Faces.emplace(std::move(key), std::move(sf)).first->second;
    }

    SizedFace& Sized(const FaceSource& source, const Font& font)
    {
        // A positive CellHeight wins over Size. E.g. 12 pt at 96 ppi gives (1152 + 36) / 72 = 16
        // pixels, i.e. size26 1024.
        bool cell = font.CellHeight > 0;
        // Em pixels as Font::EmPixels, in 64 bits so huge sizes clamp instead of wrapping.
        int64_t pixels = cell ? font.CellHeight : (int64_t(font.Size) * font.PixelsPerInch + 36) / 72;
        // At least one pixel; MaxFontPixels bounds it from above.
        pixels = Clamp(pixels, 1, MaxFontPixels);
        return SizedAt(source, cell ? SizeBy::Cell : SizeBy::Em, pixels * 64);
    }

    // The runs of a line: where the chosen face lacks characters, the best
    // face fontconfig sorts for them; emoji in a colour face.
    void Itemize(const Font& font, const FaceSource& source, SizedFace& primary, std::string_view utf8)
    {
        Runs.clear();
        // Capped at INT_MAX because HarfBuzz takes int lengths.
        const unsigned length = unsigned(std::min<size_t>(utf8.size(), INT_MAX));
        // Fast path: a horizontal line of printable ASCII that the chosen face holds entirely
        // becomes one run without decoding; bytes from 0x80 fail the test whether char is signed
        // or not.
        bool simple = !source.Vertical;
        for (unsigned i = 0; simple && i < length; ++i)
            simple = utf8[i] >= 32 && utf8[i] < 127 && primary.Has(char32_t(utf8[i]));
        if (simple) {
            Runs.push_back({0, length, &primary, &source, HB_SCRIPT_INVALID, false});
            return;
        }

        hb_buffer_clear_contents(Buffer);
        // Used only to decode UTF-8: before shaping, each glyph info holds a code point and, as
        // its cluster, its byte offset.
        hb_buffer_add_utf8(Buffer, utf8.data(), int(length), 0, int(length));
        const unsigned count = hb_buffer_get_length(Buffer);
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(Buffer, nullptr);
        Chars.clear();
        // These hints cover the whole line and go to ScriptLanguage with each fallback lookup.
        bool kana = false, hangul = false;
        hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
        for (unsigned i = 0; i < count; ++i) {
            Chars.push_back({char32_t(info[i].codepoint), info[i].cluster});
            const hb_script_t s = hb_unicode_script(unicode, info[i].codepoint);
            kana = kana || s == HB_SCRIPT_HIRAGANA || s == HB_SCRIPT_KATAKANA;
            hangul = hangul || s == HB_SCRIPT_HANGUL;
        }
        const std::vector<TextCluster> clusters = SplitClusters(Chars);

        // Each fallback face once per line, at the chosen face's em size.
        std::vector<std::pair<const FaceSource*, SizedFace*>> sized;
        auto sizedFor = [&](const FaceSource* s) -> SizedFace* {
            for (auto& [src, sf] : sized)
                if (src == s)
                    return sf;
            SizedFace* sf = &SizedAt(*s, SizeBy::Em, primary.Em26);
            sized.emplace_back(s, sf);
            return sf;
        };

        // Each cluster is judged by its first character: a colour emoji face when WantsColor; for
        // a Neutral cluster, the previous run's non-colour fallback face if it has the character,
        // so the face does not switch; then the chosen face; then the fallback list for the
        // character's script language, non-colour faces before colour ones; last the chosen face
        // anyway.
        for (const TextCluster& cl : clusters) {
            const char32_t base = Chars[cl.First].Code;
            const FaceSource* chosen = nullptr;
            SizedFace* face = nullptr;
            auto pick = [&](const std::vector<FallbackFace>& list, bool color) {
                for (const FallbackFace& f : list)
                    if (f.Color == color && FcCharSetHasChar(f.Chars.get(), base)) {
                        chosen = &f.Source;
                        face = sizedFor(chosen);
                        return;
                    }
            };
            if (cl.WantsColor)
                pick(FallbacksFor(font, EmojiLanguage), true);
            if (!face && cl.Neutral && !Runs.empty() && Runs.back().Face != &primary && !Runs.back().Face->Color &&
                Runs.back().Face->Has(base)) {
                chosen = Runs.back().Source;
                face = Runs.back().Face;
            }
            if (!face && primary.Has(base)) {
                chosen = &source;
                face = &primary;
            }
            if (!face) {
                const std::string lang = ScriptLanguage(hb_unicode_script(unicode, base), kana, hangul);
                const auto& list = FallbacksFor(font, lang);
                pick(list, false);
                if (!face)
                    pick(list, true);
            }
            if (!face) {
                chosen = &source; // nothing has it: the chosen face's own box
                face = &primary;
            }
            hb_script_t script = hb_unicode_script(unicode, base);
            const bool upright = source.Vertical && IsUprightInVerticalText(base);
            const unsigned start = Chars[cl.First].Offset;
            // A run ends where the next cluster begins, or at the line's length after the last
            // cluster.
            const unsigned end = cl.End < Chars.size() ? Chars[cl.End].Offset : length;
            if (!Runs.empty()) {
                Run& last = Runs.back();
                // A cluster joins the last run when face and orientation match and the scripts are
                // equal or either is common; a common run takes on the first real script that
                // joins it, e.g. "  ab" is one run with the Latin script.
                const bool sameScript =
                    IsCommonScript(script) || IsCommonScript(last.Script) || script == last.Script;
                if (last.Face == face && last.Upright == upright && sameScript) {
                    if (IsCommonScript(last.Script))
                        last.Script = script;
                    last.End = end;
                    continue;
                }
                // When a new run starts in the same face anyway (the orientation changed), a
                // common cluster takes the previous run's script so shaping keeps its direction.
                if (IsCommonScript(script) && !IsCommonScript(last.Script) && last.Face == face)
                    script = last.Script;
            }
            Runs.push_back({start, end, face, chosen, script, upright});
        }
    }

    // Lays out a line into Placed: runs shaped each in its face, one after
    // another on one baseline. In a vertical face, runs of CJK characters are
    // shaped top to bottom with the vertical forms and turned. Returns the
    // advance of the whole line (26.6).
    // Measuring only (`place` false) adds up the advances without keeping glyphs.
    int64_t Layout(const Font& font, const FaceSource& source, SizedFace& primary, std::string_view utf8,
                   bool place = true)
    {
        // Itemize fills Runs and overwrites Buffer, which is then reused for each run.
        Itemize(font, source, primary, utf8);
        Placed.clear();
        const int length = int(std::min<size_t>(utf8.size(), INT_MAX));
        int64_t pen = 0;
        for (const Run& run : Runs) {
            SizedFace& sf = *run.Face;
            hb_buffer_clear_contents(Buffer);
            // The whole line is the context and only the run's bytes are the item, so shaping at
            // run edges sees the neighbours and clusters remain byte offsets into the whole line.
            hb_buffer_add_utf8(Buffer, utf8.data(), length, run.Start, int(run.End - run.Start));
            // A known script sets the script and its horizontal direction; a common run is left to
            // guess_segment_properties.
            if (!IsCommonScript(run.Script)) {
                hb_buffer_set_script(Buffer, run.Script);
                hb_buffer_set_direction(Buffer, hb_script_get_horizontal_direction(run.Script));
            }
            hb_buffer_guess_segment_properties(Buffer);
            // Upright runs are shaped top to bottom with the 'vert' and 'vrt2' features through
            // the face's vertical font.
            if (run.Upright) {
                hb_buffer_set_direction(Buffer, HB_DIRECTION_TTB);
                static const hb_feature_t vertical[] = {
                    {HB_TAG('v', 'e', 'r', 't'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
                    {HB_TAG('v', 'r', 't', '2'), 1, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END}};
                hb_shape(sf.Vertical(), Buffer, vertical, 2);
            } else {
                // Only upright runs may be shaped top to bottom, so a guessed vertical direction
                // becomes left to right.
                if (hb_buffer_get_direction(Buffer) == HB_DIRECTION_TTB)
                    hb_buffer_set_direction(Buffer, HB_DIRECTION_LTR);
                hb_shape(sf.Hb, Buffer, nullptr, 0);
            }
            const unsigned n = hb_buffer_get_length(Buffer);
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(Buffer, nullptr);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(Buffer, nullptr);
            // Synthetic bold widens each advance by BoldStrength, in horizontal runs only.
            const int64_t bold = run.Source->Embolden ? sf.BoldStrength : 0;
            if (!place) {
                for (unsigned i = 0; i < n; ++i)
                    pen += run.Upright ? -pos[i].y_advance : pos[i].x_advance + bold;
                continue;
            }
            for (unsigned i = 0; i < n; ++i) {
                if (run.Upright) {
                    // Offsets lead from the top-centre vertical origin to the
                    // glyph's own origin; turned, down the column becomes along the line.
                    Placed.push_back({info[i].codepoint, pen - pos[i].y_offset, pos[i].x_offset, true, &sf, run.Source,
                                      info[i].cluster});
                    pen -= pos[i].y_advance;
                } else {
                    Placed.push_back({info[i].codepoint, pen + pos[i].x_offset, pos[i].y_offset, false, &sf,
                                      run.Source, info[i].cluster});
                    pen += pos[i].x_advance + bold;
                }
            }
        }
        // The total advance in 26.6; callers round it and clamp it to 0 at least.
        return pen;
    }
};

// Built on first use; C++ makes this one-time initialisation thread-safe, and an Error from Impl's
// constructor leaves this call to its caller.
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
    // The family list is built once, on the first call, and then kept for the engine's lifetime.
    if (!impl_->FamiliesLoaded) {
        impl_->FamilyList = OutlineFamilies(impl_->Config);
        impl_->FamiliesLoaded = true;
    }
    return impl_->FamilyList;
}

bool FontEngine::IsInstalled(std::string_view name)
{
    const std::vector<std::string>& families = Families();
    // Binary search holds because OutlineFamilies sorts with the same CompareNoCase; ASCII case is
    // ignored, so "arial" finds "Arial".
    auto it = std::lower_bound(families.begin(), families.end(), name,
                               [](const std::string& a, std::string_view b) { return CompareNoCase(a, b) < 0; });
    return it != families.end() && CompareNoCase(*it, name) == 0;
}

bool FontEngine::IsInstalledExactly(std::string_view name)
{
    const std::vector<std::string>& families = Families();
    auto it = std::lower_bound(families.begin(), families.end(), name,
                               [](const std::string& a, std::string_view b) { return CompareNoCase(a, b) < 0; });
    // The same search, but the entry must match byte for byte: "arial" fails when the list spells
    // it "Arial".
    return it != families.end() && *it == name;
}

std::string FontEngine::DefaultTextFace()
{
    std::lock_guard lock(impl_->Mutex);
    impl_->Begin();
    return DefaultTextFamily(impl_->Config);
}

std::string FontEngine::ResolvedFamily(const Font& font)
{
    std::lock_guard lock(impl_->Mutex);
    impl_->Begin();
    // The family fontconfig actually matched, which for a name not installed is whatever
    // substitution chose.
    return impl_->Resolve(font).Family;
}

int FontEngine::TextHeight(const Font& font)
{
    std::lock_guard lock(impl_->Mutex);
    impl_->Begin();
    return impl_->Sized(impl_->Resolve(font), font).CellHeight;
}

int FontEngine::Ascent(const Font& font)
{
    std::lock_guard lock(impl_->Mutex);
    impl_->Begin();
    return impl_->Sized(impl_->Resolve(font), font).Ascent;
}

int FontEngine::TextWidth(const Font& font, std::string_view utf8)
{
    // Empty text gives 0 without locking.
    if (utf8.empty())
        return 0;
    std::lock_guard lock(impl_->Mutex);
    impl_->Begin();
    const FaceSource& source = impl_->Resolve(font);
    SizedFace& sf = impl_->Sized(source, font);
    // A measuring pass: the advance is rounded to whole pixels and clamped to [0, INT_MAX].
    return int(Clamp(Round26(impl_->Layout(font, source, sf, utf8, false)), 0, INT_MAX));
}

bool FontEngine::HasColorGlyphs(const Font& font, std::string_view utf8)
{
    // Plain ASCII never leads to an emoji face.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 32 && c < 127; }))
        return false;
    std::lock_guard lock(impl_->Mutex);
    impl_->Begin();
    const FaceSource& source = impl_->Resolve(font);
    impl_->Itemize(font, source, impl_->Sized(source, font), utf8);
    // True when any run ended up in a colour face.
    return std::any_of(impl_->Runs.begin(), impl_->Runs.end(), [](const Run& r) { return r.Face->Color; });
}

std::string FontEngine::FaceSample(const Font& font, const std::string& name)
{
    std::lock_guard lock(impl_->Mutex);
    impl_->Begin();
    const FaceSource& source = impl_->Resolve(font);
    SizedFace& sf = impl_->Sized(source, font);
    hb_buffer_t* buffer = impl_->Buffer;
    hb_buffer_clear_contents(buffer);
    // An item length of -1 takes the text to its end.
    hb_buffer_add_utf8(buffer, name.data(), int(std::min<size_t>(name.size(), INT_MAX)), 0, -1);
    const unsigned count = hb_buffer_get_length(buffer);
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, nullptr);
    bool all = true;
    // When the face holds every code point the name itself is the sample; an empty name comes back
    // empty.
    for (unsigned i = 0; i < count && all; ++i)
        all = sf.Has(char32_t(info[i].codepoint));
    if (all)
        return name;
    // Otherwise the listed characters the face holds, in list order.
    std::u32string sample;
    for (char32_t c : U"\u6C38\u5B57\u3042\u30A2\uD55C") // 永字あア한
        if (sf.Has(c))
            sample += c;
    FT_UInt index = 0;
    // With none of those, the face's character map is walked: from the first character above space
    // that is outside 0x7F–0xA0, it and up to three more such characters are taken, as ++n runs
    // only for visible ones.
    for (FT_ULong c = FT_Get_First_Char(sf.Face, &index); sample.empty() && index; c = FT_Get_Next_Char(sf.Face, c, &index))
        if (c > 0x20 && !(c >= 0x7F && c <= 0xA0)) {
            // The first few of the face's own characters.
            for (int n = 0; n < 4 && index; c = FT_Get_Next_Char(sf.Face, c, &index))
                if (c > 0x20 && !(c >= 0x7F && c <= 0xA0) && ++n)
                    sample += char32_t(c);
            break;
        }
    std::string utf8;
    // Encoded to UTF-8 by value: below 0x80 one byte, below 0x800 two, below 0x10000 three, else
    // four; e.g. U+00E9 gives C3 A9.
    for (char32_t c : sample) {
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xF0 | (c >> 18));
            utf8 += char(0x80 | ((c >> 12) & 0x3F));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

std::string FontEngine::FamilyAt(const Font& font, std::string_view utf8, size_t offset)
{
    std::lock_guard lock(impl_->Mutex);
    impl_->Begin();
    const FaceSource& source = impl_->Resolve(font);
    impl_->Itemize(font, source, impl_->Sized(source, font), utf8);
    // The first run holding the byte offset; an offset at or past the end, or any offset into
    // empty text, gives "".
    for (const Run& r : impl_->Runs)
        if (offset >= r.Start && offset < r.End)
            return r.Source->Family;
    return {};
}

LaidLine FontEngine::LayOutLine(const Font& font, std::string_view utf8)
{
    LaidLine line;
    std::lock_guard lock(impl_->Mutex);
    impl_->Begin();
    const FaceSource& source = impl_->Resolve(font);
    SizedFace& primary = impl_->Sized(source, font);
    // The metrics are set before the empty check, so empty text still gets height and ascent.
    line.CellHeight = primary.CellHeight;
    line.Ascent = primary.Ascent;
    if (utf8.empty())
        return line;
    const int64_t advance = impl_->Layout(font, source, primary, utf8);
    line.Advance = int(Clamp(Round26(advance), 0, INT_MAX));
    std::vector<std::pair<const SizedFace*, const FaceSource*>> seen;
    for (const PlacedGlyph& g : impl_->Placed) {
        SizedFace& sf = *g.Face;
        const double x = double(g.Along) / 64;
        // As DrawText: the baseline on a whole row, turned glyphs centred across the cell.
        const double y = g.Turned ? double(Round26(int64_t(primary.CellHeight) * 32 - g.Across))
                                  : double(int64_t(primary.Ascent) - Round26(g.Across));
        if (sf.Color) {
            LaidPicture p;
            int left = 0, top = 0;
            // A colour glyph becomes a picture; its strike offsets and pixel size are scaled by
            // sf.Scale into line pixels, and the glyph is dropped when no strike is found.
            if (!ColorGlyphStrike(sf, g.Id, left, top, p.PixelWidth, p.PixelHeight, p.Pixels))
                continue;
            p.Left = x + left * sf.Scale;
            p.Top = y - top * sf.Scale;
            p.Width = p.PixelWidth * sf.Scale;
            p.Height = p.PixelHeight * sf.Scale;
            line.Pictures.push_back(std::move(p));
            continue;
        }
        // Faces are told apart by the pair of sized face and source, since one sized face can come
        // with different synthesis flags; each glyph records its index into line.Faces.
        size_t face = 0;
        while (face < seen.size() && !(seen[face].first == &sf && seen[face].second == g.Source))
            ++face;
        if (face == seen.size()) {
            seen.emplace_back(&sf, g.Source);
            // The size goes out in pixels, Em26 / 64.
            line.Faces.push_back(
                {g.Source->File, g.Source->Index, g.Source->Embolden, g.Source->Oblique, double(sf.Em26) / 64});
        }
        line.Glyphs.push_back({g.Id, int(face), x, y, g.Turned});
    }
    const int baseline = primary.Ascent;
    if (font.Style & fsUnderline)
        line.Strokes.emplace_back(baseline + primary.UnderlineTop, primary.UnderlineThickness);
    if (font.Style & fsStrikeOut)
        line.Strokes.emplace_back(baseline + primary.StrikeTop, primary.StrikeThickness);
    return line;
}

void FontEngine::DrawText(const Font& font, std::string_view utf8, uint8_t* coverage, int width, int height,
                          ptrdiff_t stride, int x, int y, const ColorLayer* color)
{
    // Nothing to draw, so no layout is done.
    if (utf8.empty() || !coverage || width <= 0 || height <= 0)
        return;
    std::lock_guard lock(impl_->Mutex);
    impl_->Begin();
    const FaceSource& source = impl_->Resolve(font);
    SizedFace& primary = impl_->Sized(source, font);
    GlyphSurface surface{coverage, stride, width, height};
    // The colour layer is used only when it has pixels.
    if (color && color->Pixels) {
        surface.ColorBase = color->Pixels;
        surface.ColorStride = color->Stride;
    }
    // The baseline is a whole pixel row; start is in 26.6.
    const int64_t baseline = int64_t(y) + primary.Ascent;
    const int64_t start = int64_t(x) * 64;
    const int64_t advance = impl_->Layout(font, source, primary, utf8);
    // Turned glyphs are centred across the cell.
    const int64_t middle = int64_t(y) * 64 + int64_t(primary.CellHeight) * 32;
    for (const PlacedGlyph& g : impl_->Placed) {
        const SizedFace& sf = *g.Face;
        // Where the glyph's origin lands, to the subpixel step.
        const int64_t gx = start + g.Along;
        int64_t originX = Floor26(gx);
        // The pixel fraction is rounded to the nearest 16/64: gx = 100 gives originX 1 and step
        // (36 + 8) / 16 = 2, i.e. half a pixel; gx = 60 gives step 4, which carries over to
        // originX 1 with step 0.
        int64_t step = ((gx & 63) + SubpixelStep / 2) / SubpixelStep;
        if (step * SubpixelStep == 64) {
            ++originX;
            step = 0;
        }
        if (g.Turned) {
            // Turned, the glyph's x runs up the surface and its y back along the line.
            const int64_t row = Round26(middle - g.Across);
            // Glyphs lying wholly outside the surface are skipped; for turned ones the bounds swap
            // axes, the glyph's top and bottom along x and its right and left along y.
            if (originX - sf.BoundTop >= width || originX - sf.BoundBottom <= 0 || row - sf.BoundRight >= height ||
                row - sf.BoundLeft <= 0)
                continue;
            // The subpixel shift goes to DrawGlyph in 26.6 units, step * 16.
            DrawGlyph(impl_->Library, *g.Face, *g.Source, g.Id, int(step * SubpixelStep), originX, row, surface, true);
        } else {
            const int64_t gy = baseline - Round26(g.Across);
            if (originX + sf.BoundRight <= 0 || originX + sf.BoundLeft >= width || gy - sf.BoundTop >= height ||
                gy - sf.BoundBottom <= 0)
                continue;
            DrawGlyph(impl_->Library, *g.Face, *g.Source, g.Id, int(step * SubpixelStep), originX, gy, surface);
        }
    }

    // Lines run across the advance width, as TextWidth measures it.
    const int64_t lineLeft = std::max<int64_t>(x, 0);
    // Strokes span [max(x, 0), min(x + advance, width)); when x lies past width the span is empty.
    const int64_t lineRight = std::min<int64_t>(x + Clamp(Round26(advance), 0, INT_MAX), width);
    auto fillRows = [&](int64_t top, int thickness) {
        // Rows are clipped to [0, height) and each covered byte is set to full coverage, 255.
        for (int64_t row = std::max<int64_t>(top, 0); row < std::min<int64_t>(top + thickness, height); ++row)
            for (int64_t col = lineLeft; col < lineRight; ++col)
                coverage[row * stride + col] = 255;
    };
    if (font.Style & fsUnderline)
        fillRows(baseline + primary.UnderlineTop, primary.UnderlineThickness);
    if (font.Style & fsStrikeOut)
        fillRows(baseline + primary.StrikeTop, primary.StrikeThickness);
}

} // namespace morvaine
