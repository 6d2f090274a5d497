// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The font engine's side of fontconfig: which outline families there are,
// which file draws a family in a style, and the desktop's default face.
#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// Where a face comes from and what has to be synthesised for the style asked.
struct FaceSource {
    std::string File;
    int Index = 0;
    bool Embolden = false;
    bool Oblique = false;
    // An "@" face: CJK characters are laid out turned a quarter turn
    // counter-clockwise with their vertical forms.
    bool Vertical = false;
    std::string Family;
};

// ASCII letters compared without regard to case: <0, 0 or >0.
int CompareNoCase(std::string_view a, std::string_view b);

// Outline (TrueType, OpenType/CFF) families by their English names, each
// once, sorted without regard to case; families holding CJK ideographs a
// second time with a leading "@".
std::vector<std::string> OutlineFamilies(FcConfig* config);

// The file (and what to synthesise) that draws `family` in the style asked,
// after fontconfig's substitution. False when nothing matches.
bool MatchFace(FcConfig* config, const std::string& family, bool bold, bool italic, FaceSource& out);

// A face that may draw what the chosen face lacks, with the characters it holds.
struct FallbackFace {
    FaceSource Source;
    std::shared_ptr<FcCharSet> Chars;
    bool Color = false; // colour glyphs (emoji)
};

// The faces fontconfig sorts for `family` in the style asked, best first,
// each adding characters the ones before it lack; `lang` (empty for none)
// is the language of the text they are for.
std::vector<FallbackFace> SortFallbacks(FcConfig* config, const std::string& family, bool bold, bool italic,
                                        const std::string& lang);

// The family fontconfig gives for "sans-serif", by its English name; empty
// when nothing matches.
std::string DefaultTextFamily(FcConfig* config);

} // namespace morvaine
