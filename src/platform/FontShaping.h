// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a line is cut up before shaping: characters into clusters that one
// face must draw together (a letter and its marks, an emoji sequence), and
// the language a fallback face is asked for.
#include <hb.h>

#include <span>
#include <string>
#include <vector>

namespace morvaine {

struct TextChar {
    char32_t Code = 0;
    unsigned Offset = 0; // byte offset in the line
};

struct TextCluster {
    unsigned First = 0, End = 0; // characters [First, End)
    // Drawn as a colour emoji: emoji presentation by default, a variation
    // selector 16, a skin tone, a joined sequence or a flag.
    bool WantsColor = false;
    // Spaces and punctuation: they may stay in the face of the run around them.
    bool Neutral = false;
};

std::vector<TextCluster> SplitClusters(std::span<const TextChar> chars);

// Characters shown as emoji unless a text selector asks otherwise.
bool IsEmojiPresentation(char32_t c);

// The language to ask fontconfig for when a fallback face has to draw
// `script`; `kana`/`hangul` tell Japanese and Korean ideographs from Chinese
// ones. Empty when the script does not tell.
std::string ScriptLanguage(hb_script_t script, bool kana, bool hangul);

} // namespace morvaine
