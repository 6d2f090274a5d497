// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/FontDlgRules.h"

#include "imaging/RasterOps.h"
#include "platform/Canvas.h"
#include "platform/FontEngine.h"
#include "platform/NumberFormat.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace morvaine {

namespace {

// Only ASCII letters fold, so other bytes, such as those of UTF-8 names, must match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

} // namespace

const std::vector<int>& FontSizeList()
{
    static const std::vector<int> sizes = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
    return sizes;
}

std::string FontSizeText(int size)
{
    return std::to_string(size < 1 ? 1 : size);
}

// Empty text is tested first, so StrToInt never sees it.
int FontSizeFromText(const std::string& text, int current)
{
    if (text.empty())
        return current;
    const int value = StrToInt(text);
    if (value <= 0)
        return 8;
    return value > 32767 ? 32767 : value;
}

int FindFace(const std::vector<std::string>& faces, const std::string& name)
{
    for (size_t i = 0; i < faces.size(); ++i)
        if (SameNoCase(faces[i], name))
            return int(i);
    return -1;
}

std::vector<std::string> FaceListOrder(const std::vector<std::string>& faces)
{
    std::vector<std::string> ordered = faces;
    // stable_partition keeps each group's order; empty names count as plain and stay in the first
    // group.
    std::stable_partition(ordered.begin(), ordered.end(), [](const std::string& f) { return f.empty() || f[0] != '@'; });
    return ordered;
}

bool FaceMatches(const std::string& face, const std::string& search)
{
    // std::tolower works per byte, so only single-byte letters fold.
    auto lower = [](std::string t) {
        for (char& c : t)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    const std::string name = lower(face);
    std::istringstream words(lower(search));
    // Words are split at white space, and each must appear somewhere in the name, in any order:
    // "gothic ms" picks "MS PGothic". A search of only spaces picks all.
    for (std::string word; words >> word;)
        if (name.find(word) == std::string::npos)
            return false;
    return true;
}

std::vector<std::string> RecentFaceList(const std::string& stored)
{
    std::vector<std::string> faces;
    std::istringstream in(stored);
    // Empty pieces and repeats that differ only in case are dropped, the first spelling kept, and
    // reading stops at five: "Arial||arial|Times" gives Arial, Times.
    for (std::string face; std::getline(in, face, '|') && faces.size() < MaxRecentFaces;)
        if (!face.empty() && FindFace(faces, face) < 0)
            faces.push_back(face);
    return faces;
}

std::string RememberFace(const std::string& stored, const std::string& face)
{
    std::vector<std::string> faces = RecentFaceList(stored);
    // A face holding "|" would read back as two faces, so it leaves the stored text untouched, as
    // an empty face does.
    if (face.empty() || face.find('|') != std::string::npos)
        return stored;
    const int at = FindFace(faces, face);
    if (at >= 0)
        faces.erase(faces.begin() + at);
    // The new spelling replaces the old one: "A|B|C|D|E" with "c" becomes "c|A|B|D|E".
    faces.insert(faces.begin(), face);
    if (faces.size() > MaxRecentFaces)
        faces.resize(MaxRecentFaces);
    std::string out;
    for (const std::string& f : faces)
        out += (out.empty() ? "" : "|") + f;
    return out;
}

std::string DefaultFace(const std::vector<std::string>& faces, const std::string& desktopFace)
{
    // A desktop face that the list lacks is still returned as given.
    if (!desktopFace.empty() && desktopFace[0] != '@') {
        const int listed = FindFace(faces, desktopFace);
        return listed >= 0 ? faces[size_t(listed)] : desktopFace;
    }
    // Searched from the end, skipping empty and "@" names.
    for (auto it = faces.rbegin(); it != faces.rend(); ++it)
        if (!it->empty() && (*it)[0] != '@')
            return *it;
    return {};
}

int FaceForArrangement(const std::vector<std::string>& faces, const std::string& current, bool vertical)
{
    // -1 when the face already suits the arrangement, so an empty current face never reaches
    // substr(1). "Mincho" made vertical looks up "@Mincho"; a variant the list lacks also gives
    // -1.
    const bool isVertical = !current.empty() && current[0] == '@';
    if (vertical == isVertical)
        return -1;
    return FindFace(faces, vertical ? "@" + current : current.substr(1));
}

std::vector<std::string> MemoLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // One '\r' per line is dropped, so CRLF text splits cleanly.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The loop always pushes at least one line, so back() is safe. "a\r\nb\n" gives a, b and "",
    // then a and b; "" gives no lines.
    if (lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string MemoText(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += '\n';
        text += lines[i];
    }
    // The extra break is the one MemoLines drops, so the empty last line survives: {"a", ""}
    // becomes "a\n\n", which reads back as a, "".
    if (!lines.empty() && lines.back().empty())
        text += '\n';
    return text;
}

std::string SampleText(const std::vector<std::string>& lines, const std::string& faceText)
{
    return lines.empty() ? faceText : lines.front();
}

SamplePlace PlaceSample(int boxWidth, int boxHeight, int w, int h, int arrangement)
{
    // 1 centres, 2 aligns right, 3 turns the line to the right edge, and any other value aligns
    // left. Offsets go negative when the line is larger than the box; box 200x50 with a 120x30
    // line under 1 gives (40, 10).
    switch (arrangement) {
    case 1:
        return {(boxWidth - w) / 2, (boxHeight - h) / 2, false};
    case 2:
        return {boxWidth - w, (boxHeight - h) / 2, false};
    case 3:
        return {boxWidth - h, 0, true};
    default:
        return {0, (boxHeight - h) / 2, false};
    }
}

Dib RenderSample(const Font& font, const std::string& text, int boxWidth, int boxHeight, int arrangement)
{
    Dib surface(boxWidth, boxHeight, 32);
    Canvas canvas(surface);
    canvas.FillRect({0, 0, boxWidth, boxHeight}, 0xFFFFFF);
    FontEngine& engine = FontEngine::Instance();
    const int h = engine.TextHeight(font);
    // Italic text is counted half its height wider.
    const int w = engine.TextWidth(font, text) + ((font.Style & fsItalic) ? h / 2 : 0);
    if (w <= 0 || h <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return surface;
    const SamplePlace place = PlaceSample(boxWidth, boxHeight, w, h, arrangement);
    // Only the part of the line that shows in the box is rendered: a line in
    // a huge size is far larger than the box.
    if (!place.Turned) {
        // One byte of coverage per box pixel; a zero leaves that pixel white.
        std::vector<uint8_t> coverage(size_t(boxWidth) * boxHeight, 0);
        engine.DrawText(font, text, coverage.data(), boxWidth, boxHeight, boxWidth, place.X, place.Y);
        canvas.BlendCoverage(0, 0, coverage.data(), boxWidth, boxHeight, boxWidth, font.Color);
        return surface;
    }
    // Turned clockwise, line column i lands on box row Y + i and line row j
    // on box column X + h - 1 - j = boxWidth - 1 - j: the box shows the
    // first boxHeight columns and the first boxWidth rows.
    const int rows = std::min(h, boxWidth);
    Dib line(std::min(w, boxHeight), rows, 8);
    engine.DrawText(font, text, line.Row(0), line.Width(), line.Height(), -ptrdiff_t(line.Stride()), 0, 0);
    Rotate90(line);
    canvas.BlendCoverage(boxWidth - rows, place.Y, line, font.Color);
    return surface;
}

} // namespace morvaine
