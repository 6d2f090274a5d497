// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FontShaping.h"

namespace morvaine {
namespace {

constexpr char32_t Zwj = 0x200D;

// Regional indicator symbols, the letters that combine in pairs into flags.
bool IsRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }
// Emoji skin tone modifiers.
bool IsSkinTone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }

// True for nonspacing, spacing and enclosing marks, as HarfBuzz's default Unicode functions
// classify them.
bool IsMark(char32_t c)
{
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        return false;
    }
}

// Joins the character before it: marks, selectors, skin tones, emoji tags.
bool Extends(char32_t c)
{
    // Variation selectors, their supplement, tag characters and ZWJ itself; a ZWJ joins the
    // preceding cluster, and SplitClusters then also pulls in the character after it.
    return IsMark(c) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || IsSkinTone(c) ||
           (c >= 0xE0020 && c <= 0xE007F) || c == Zwj;
}

// Space separators and every punctuation category count as neutral.
bool IsNeutral(char32_t c)
{
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), c)) {
    case HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR:
    case HB_UNICODE_GENERAL_CATEGORY_CONNECT_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_DASH_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_CLOSE_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_FINAL_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_INITIAL_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_OTHER_PUNCTUATION:
    case HB_UNICODE_GENERAL_CATEGORY_OPEN_PUNCTUATION:
        return true;
    default:
        return false;
    }
}

} // namespace

bool IsEmojiPresentation(char32_t c)
{
    return (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F680 && c <= 0x1F6FF) || (c >= 0x1F900 && c <= 0x1FAFF) ||
           (c >= 0x1F004 && c <= 0x1F0CF) || (c >= 0x1F18E && c <= 0x1F19A) || IsRegionalIndicator(c) ||
           (c >= 0x2614 && c <= 0x2615) || (c >= 0x2648 && c <= 0x2653) || (c >= 0x26AA && c <= 0x26AB) ||
           (c >= 0x26BD && c <= 0x26BE) || (c >= 0x26C4 && c <= 0x26C5) || c == 0x231A || c == 0x231B ||
           (c >= 0x23E9 && c <= 0x23EC) || c == 0x23F0 || c == 0x23F3 || c == 0x25FD || c == 0x25FE ||
           c == 0x267F || c == 0x2693 || c == 0x26A1 || c == 0x26CE || c == 0x26D4 || c == 0x26EA ||
           c == 0x26F2 || c == 0x26F3 || c == 0x26F5 || c == 0x26FA || c == 0x26FD || c == 0x2705 ||
           c == 0x270A || c == 0x270B || c == 0x2728 || c == 0x274C || c == 0x274E || (c >= 0x2753 && c <= 0x2755) ||
           c == 0x2757 || (c >= 0x2795 && c <= 0x2797) || c == 0x27B0 || c == 0x27BF || c == 0x2B1B ||
           c == 0x2B1C || c == 0x2B50 || c == 0x2B55;
}

// Walks the characters once: each one either extends the last cluster or starts a new one, and a
// cluster's flags come from its first character and are then adjusted by what joins it.
std::vector<TextCluster> SplitClusters(std::span<const TextChar> chars)
{
    std::vector<TextCluster> clusters;
    for (unsigned i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i].Code;
        const bool afterZwj = i > 0 && chars[i - 1].Code == Zwj;
        // A flag is a pair of regional indicators.
        const bool pairsFlag = IsRegionalIndicator(c) && !clusters.empty() &&
                               clusters.back().End - clusters.back().First == 1 &&
                               IsRegionalIndicator(chars[clusters.back().First].Code);
        // Example: three regional indicators give clusters [0,2) and [2,3); the second joins the
        // first because that cluster holds one indicator, and the third finds a two-character
        // cluster and starts its own. A mark at index 0 has no cluster to join and starts one.
        if (!clusters.empty() && (Extends(c) || afterZwj || pairsFlag)) {
            TextCluster& last = clusters.back();
            last.End = i + 1;
            // FE0F, a skin tone, a completed flag, or an emoji joined after a ZWJ asks for colour;
            // FE0E turns colour off again, so the last selector seen wins.
            if (c == 0xFE0F || IsSkinTone(c) || pairsFlag || (afterZwj && IsEmojiPresentation(c)))
                last.WantsColor = true;
            if (c == 0xFE0E)
                last.WantsColor = false;
            // Anything joined makes the cluster non-neutral, e.g. a space followed by a combining
            // mark.
            last.Neutral = false;
            continue;
        }
        // Fields in order: First, End, WantsColor, Neutral.
        clusters.push_back({i, i + 1, IsEmojiPresentation(c), IsNeutral(c)});
    }
    return clusters;
}

std::string ScriptLanguage(hb_script_t script, bool kana, bool hangul)
{
    switch (script) {
    case HB_SCRIPT_HIRAGANA:
    case HB_SCRIPT_KATAKANA:
        return "ja";
    case HB_SCRIPT_HANGUL:
        return "ko";
    case HB_SCRIPT_HAN:
        // Kana in the text decides Japanese before hangul decides Korean; Han alone gives no
        // language.
        return kana ? "ja" : hangul ? "ko" : "";
    case HB_SCRIPT_ARABIC:
        return "ar";
    case HB_SCRIPT_HEBREW:
        return "he";
    case HB_SCRIPT_GREEK:
        return "el";
    case HB_SCRIPT_CYRILLIC:
        return "ru";
    case HB_SCRIPT_THAI:
        return "th";
    case HB_SCRIPT_DEVANAGARI:
        return "hi";
    case HB_SCRIPT_ARMENIAN:
        return "hy";
    case HB_SCRIPT_GEORGIAN:
        return "ka";
    default:
        return "";
    }
}

} // namespace morvaine
