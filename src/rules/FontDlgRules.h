// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"
#include "platform/Font.h"

#include <string>
#include <vector>

// What the text properties dialog computes, free of widgets.
namespace morvaine {

// The sizes the size box offers, in order.
const std::vector<int>& FontSizeList();

// The size box's text for a font size: "1" for sizes below 1.
std::string FontSizeText(int size);

// A size typed into the size box: empty keeps `current`; 0 or below becomes
// 8, above 32767 becomes 32767. Text that is not a whole number raises
// Error("'<text>' is not a valid integer value").
int FontSizeFromText(const std::string& text, int current);

// Index of the face in the list, compared without regard to case; -1 when absent.
int FindFace(const std::vector<std::string>& faces, const std::string& name);

// The face list as the dialog shows it: plain faces first, then the "@"
// faces (they are for vertical text), each part in the catalogue's order.
std::vector<std::string> FaceListOrder(const std::vector<std::string>& faces);

// Whether the face list's search box text picks `face`: every word of it
// is part of the name, without regard to case. An empty search picks all.
bool FaceMatches(const std::string& face, const std::string& search);

// The recently used faces as the settings keep them: most recent first,
// separated by "|". At most five are kept.
constexpr size_t MaxRecentFaces = 5;
std::vector<std::string> RecentFaceList(const std::string& stored);
// `face` put first, an earlier mention of it (without regard to case) and
// the sixth face dropped.
std::string RememberFace(const std::string& stored, const std::string& face);

// The face new text starts in: the desktop's default text face (spelt as
// the list spells it), never a vertical "@" face; without one, the last
// upright face of the list. Empty when there is none.
std::string DefaultFace(const std::vector<std::string>& faces, const std::string& desktopFace);

// The face to select when an arrangement button is pressed: the "@" variant
// for Vertical, the plain one otherwise, each only when the list holds it;
// -1 when the selection stays.
int FaceForArrangement(const std::vector<std::string>& faces, const std::string& current, bool vertical);

// The lines of a memo's text: split at line breaks, a final empty line (the
// break at the end) not counted, so "" has no lines and "\n" one empty line.
std::vector<std::string> MemoLines(const std::string& text);
// The memo text that gives back exactly these lines.
std::string MemoText(const std::vector<std::string>& lines);

// The first memo line, or the face name when the memo is empty.
std::string SampleText(const std::vector<std::string>& lines, const std::string& faceText);

// Where the sample goes in a box of boxWidth x boxHeight for a line of
// w x h pixels: left, centre or right and centred in height, or, vertical,
// turned clockwise at the right edge from the top.
struct SamplePlace {
    int X = 0;
    int Y = 0;
    bool Turned = false;
};
SamplePlace PlaceSample(int boxWidth, int boxHeight, int w, int h, int arrangement);

// The sample as the dialog shows it: the line in `font` (at its size and
// pixels per inch) on white, placed by PlaceSample, in a 32-bit picture of
// boxWidth x boxHeight.
Dib RenderSample(const Font& font, const std::string& text, int boxWidth, int boxHeight, int arrangement);

} // namespace morvaine
