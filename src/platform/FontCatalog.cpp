// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FontCatalog.h"

#include <algorithm>

namespace morvaine {
namespace {

// ASCII only: bytes outside A–Z, UTF-8 bytes included, pass through unchanged, so non-ASCII
// letters compare by byte value.
char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Ideographs present in every face we call CJK.
constexpr FcChar32 IdeographProbe[] = {0x4E00, 0x4E2D, 0x6587, 0x5B57, 0x611B};

int PatternInt(FcPattern* p, const char* object, int fallback)
{
    int i = 0;
    if (FcPatternGetInteger(p, object, 0, &i) == FcResultMatch)
        return i;
    double d = 0;
    if (FcPatternGetDouble(p, object, 0, &d) == FcResultMatch)
        return int(d);
    return fallback;
}

// Outline families, optionally only those covering every character of `probe`.
void ListFamilies(FcConfig* config, std::vector<std::string>& names, const FcChar32* probe, size_t probeCount,
                  const char* prefix)
{
    // The pattern asks for outline faces only; with a probe, FcFontList keeps just the fonts whose
    // character set holds every probe character.
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    if (probeCount) {
        FcCharSet* chars = FcCharSetCreate();
        for (size_t i = 0; i < probeCount; ++i)
            FcCharSetAddChar(chars, probe[i]);
        FcPatternAddCharSet(pattern, FC_CHARSET, chars);
        FcCharSetDestroy(chars);
    }
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FONTFORMAT, nullptr);
    // With no config the set stays null, the loop adds nothing and names is left as it was.
    FcFontSet* set = config ? FcFontList(config, pattern, objects) : nullptr;
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Only TrueType and CFF formats are kept, so bitmap and other formats are skipped.
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* format = nullptr;
        if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch)
            continue;
        std::string_view f(reinterpret_cast<const char*>(format));
        if (f != "TrueType" && f != "CFF")
            continue;
        // English names only (a font also lists its localised ones), but
        // never drop a font that has no English name.
        bool any = false;
        FcChar8* family = nullptr;
        // FC_FAMILY and FC_FAMILYLANG are parallel lists, entry n of one giving the language of
        // entry n of the other. A name with no language entry counts as English, and every English
        // name is appended, so one font may add several names.
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            FcChar8* lang = nullptr;
            bool english = FcPatternGetString(font, FC_FAMILYLANG, n, &lang) != FcResultMatch ||
                           std::string_view(reinterpret_cast<const char*>(lang)).starts_with("en");
            if (english) {
                // The prefix ("" or "@") goes before the family name.
                names.emplace_back(prefix).append(reinterpret_cast<const char*>(family));
                any = true;
            }
        }
        // When no name qualified, the first family name is used, whatever its language.
        if (!any && FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
            names.emplace_back(prefix).append(reinterpret_cast<const char*>(family));
    }
    if (set)
        FcFontSetDestroy(set);
}

// The file of a matched or sorted pattern and what to synthesise for the style asked.
bool FillSource(FcPattern* match, bool bold, bool italic, FaceSource& out)
{
    // With no file the pattern cannot be opened; this returns before writing anything, so out is
    // left untouched.
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch)
        return false;
    out.File = reinterpret_cast<const char*>(file);
    out.Index = PatternInt(match, FC_INDEX, 0);
    // The usual configuration marks a face it would synthesise (and then
    // reports the style asked for); without it, judge by the face's own style.
    FcBool embolden = FcFalse;
    FcMatrix* shear = nullptr;
    // Embolden only when bold was asked and either fontconfig flagged FC_EMBOLDEN or the face's
    // own weight is below demibold; a missing weight counts as regular. E.g. asking bold and
    // getting a regular-weight face means synthesising.
    out.Embolden = bold && ((FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden) ||
                            PatternInt(match, FC_WEIGHT, FC_WEIGHT_REGULAR) < FC_WEIGHT_DEMIBOLD);
    // Oblique only when italic was asked and either the match carries a shear matrix (xy not 0) or
    // its slant is roman, where a missing slant counts as roman; a real italic or oblique face
    // without a matrix needs nothing.
    out.Oblique = italic && ((FcPatternGetMatrix(match, FC_MATRIX, 0, &shear) == FcResultMatch && shear->xy != 0) ||
                             PatternInt(match, FC_SLANT, FC_SLANT_ROMAN) == FC_SLANT_ROMAN);
    FcChar8* name = nullptr;
    // The first family name of the match, or empty when it has none.
    out.Family = FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch ? reinterpret_cast<const char*>(name)
                                                                                  : std::string();
    return true;
}

} // namespace

// Bytes are compared lowered and as unsigned; when one string is a prefix of the other, the
// shorter comes first, so "ab" < "ABC" and "abc" equals "ABC".
int CompareNoCase(std::string_view a, std::string_view b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = AsciiLower(a[i]), cb = AsciiLower(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::vector<std::string> OutlineFamilies(FcConfig* config)
{
    std::vector<std::string> names;
    ListFamilies(config, names, nullptr, 0, "");
    // Faces that hold CJK ideographs are listed once more as vertical "@" faces.
    ListFamilies(config, names, IdeographProbe, std::size(IdeographProbe), "@");
    // Both passes land in one list; sorting and then unique with case-insensitive equality leaves
    // one entry per name that differs only in case. '@' (0x40) sorts before any lowered letter, so
    // every "@" name comes first.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) == 0; }),
                names.end());
    return names;
}

// A null config gives false and leaves out untouched.
bool MatchFace(FcConfig* config, const std::string& family, bool bold, bool italic, FaceSource& out)
{
    if (!config)
        return false;
    FcPattern* pattern = FcPatternCreate();
    // An empty family is left unset, so fontconfig's defaults pick the face.
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Config substitution and then default substitution must run, in this order, before
    // FcFontMatch.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    FcBool outline = FcFalse;
    // A match is only best effort and may lack outlines although they were asked for; such a match
    // is rejected and FillSource runs only for outline faces.
    bool ok = FcPatternGetBool(match, FC_OUTLINE, 0, &outline) == FcResultMatch && outline &&
              FillSource(match, bold, italic, out);
    FcPatternDestroy(match);
    return ok;
}

// A null config gives an empty list.
std::vector<FallbackFace> SortFallbacks(FcConfig* config, const std::string& family, bool bold, bool italic,
                                        const std::string& lang)
{
    std::vector<FallbackFace> faces;
    if (!config)
        return faces;
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // A language narrows the sort toward faces covering it.
    if (!lang.empty())
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Trimming (FcTrue) drops fonts that add no characters to those sorted before them.
    FcFontSet* set = FcFontSort(config, pattern, FcTrue, nullptr, &result);
    for (int i = 0; set && i < set->nfont; ++i) {
        // FcFontRenderPrepare merges the request with each sorted font, so the results of config
        // edits such as FC_EMBOLDEN or FC_MATRIX appear as they do for FcFontMatch; the new
        // pattern is destroyed at the end of the iteration.
        FcPattern* font = FcFontRenderPrepare(config, pattern, set->fonts[i]);
        if (!font)
            continue;
        FcBool outline = FcFalse, color = FcFalse;
        FcChar8* format = nullptr;
        FcCharSet* chars = nullptr;
        FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
        FcPatternGetBool(font, FC_COLOR, 0, &color);
        // Usable means a TrueType or CFF face that has outlines or colour glyphs and reports a
        // character set.
        const bool usable = FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                            (std::string_view(reinterpret_cast<const char*>(format)) == "TrueType" ||
                             std::string_view(reinterpret_cast<const char*>(format)) == "CFF") &&
                            (outline || color) && FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch;
        FallbackFace face;
        // Style synthesis is asked for outline faces only, so a colour face without outlines is
        // never emboldened or slanted.
        if (usable && FillSource(font, bold && outline, italic && outline, face.Source)) {
            // FcCharSetCopy adds a reference to the set owned by font, so it outlives
            // FcPatternDestroy(font) below; the shared_ptr's deleter drops that reference.
            face.Chars.reset(FcCharSetCopy(chars), FcCharSetDestroy);
            // Color marks only colour faces that lack outlines; a face that has both counts as an
            // outline face.
            face.Color = color && !outline;
            faces.push_back(std::move(face));
        }
        FcPatternDestroy(font);
    }
    if (set)
        FcFontSetDestroy(set);
    FcPatternDestroy(pattern);
    return faces;
}

// A null config gives an empty name.
std::string DefaultTextFamily(FcConfig* config)
{
    if (!config)
        return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return {};
    // The English name, as the face list spells it.
    std::string name;
    FcChar8* family = nullptr;
    // The first name is taken as a placeholder, then replaced by the first English one, where the
    // loop stops; a font with no English name gives its first name.
    for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
        FcChar8* lang = nullptr;
        const bool english = FcPatternGetString(match, FC_FAMILYLANG, n, &lang) != FcResultMatch ||
                             std::string_view(reinterpret_cast<const char*>(lang)).starts_with("en");
        if (name.empty() || english)
            name = reinterpret_cast<const char*>(family);
        if (english)
            break;
    }
    FcPatternDestroy(match);
    return name;
}

} // namespace morvaine
