// SPDX-License-Identifier: GPL-3.0-or-later
// PDF files read back with poppler's tools, and the cards the PDF tests draw.
#pragma once
#include "document/CardPicture.h"
#include "document/ImageObject.h"
#include "document/ObjManager.h"
#include "document/TextObject.h"
#include "platform/Dib.h"
#include "platform/FontEngine.h"
#include "platform/ScratchFolder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace morvaine::test {

inline bool HavePoppler()
{
    return std::system("{ command -v pdftoppm && command -v pdffonts && command -v pdfimages && command -v pdfinfo; } "
                       ">/dev/null 2>&1") == 0;
}

inline std::string Quoted(const std::string& s)
{
    return "'" + s + "'";
}

// What a command writes to its standard output.
inline std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// The value of a "Name:   value" line of pdfinfo's report.
inline std::string InfoField(const std::string& info, const std::string& name)
{
    const size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos)
        return {};
    const size_t start = info.find_first_not_of(' ', at + name.size() + 2);
    return info.substr(start, info.find('\n', start) - start);
}

// Page `page` (from 1) rendered at ppi, cut to width x height pixels from
// the top-left corner: the picture export's size truncates where the page's
// does not.
inline Dib RenderPage(const ScratchFolder& dir, const std::string& pdf, int ppi, int width, int height, int pageNumber = 1)
{
    const std::string prefix = dir / "page";
    Output("pdftoppm -singlefile -f " + std::to_string(pageNumber) + " -l " + std::to_string(pageNumber) + " -r " +
           std::to_string(ppi) + " -x 0 -y 0 -W " + std::to_string(width) + " -H " + std::to_string(height) + " " +
           Quoted(pdf) + " " + Quoted(prefix));
    const std::string ppm = ReadBytes(prefix + ".ppm");
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    if (magic != "P6" || w != width || h != height || max != 255)
        return {};
    Dib page(w, h, 24);
    const size_t start = size_t(in.tellg());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(ppm.data() + start + (size_t(y) * w + x) * 3);
            page.SetPixel(x, y, Rgb(p[0], p[1], p[2]));
        }
    return page;
}

// Whether two colours differ by more than a third of the range in some
// channel: anti-aliased edges differ a little, a glyph or picture out of
// place by its whole contrast.
inline bool Far(ColorRef p, ColorRef q)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)) > 85)
            return true;
    return false;
}

// Pixels of `area` where `a` is far from every pixel of `b` within one pixel
// (hinting moves a stroke by up to a pixel), counted against those where `b`
// is far from `under` (what lies below the object): the share of the
// object's own ink that came out elsewhere.
inline double MissedInk(const Dib& a, const Dib& b, const Dib& under, const Rect& area)
{
    int64_t missed = 0, ink = 0;
    const int top = std::max(0, area.Top), bottom = std::min(a.Height(), area.Bottom);
    const int left = std::max(0, area.Left), right = std::min(a.Width(), area.Right);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const ColorRef p = a.GetPixel(x, y);
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = y + dy >= 0 && y + dy < b.Height() && x + dx >= 0 && x + dx < b.Width() &&
                           !Far(p, b.GetPixel(x + dx, y + dy));
            missed += !near;
            ink += Far(b.GetPixel(x, y), under.GetPixel(x, y));
        }
    return ink ? double(missed) / double(ink) : 1;
}

// From `from` at the top-left corner to `from` + `span` at the bottom-right.
inline Dib Gradient(int w, int h, uint8_t from = 0, uint8_t span = 255)
{
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, Rgb(uint8_t(from + x * span / w), uint8_t(from + y * span / h), 160));
    return d;
}

inline std::unique_ptr<TextObject> Text(std::vector<std::string> lines, const std::string& face, int size, uint8_t style,
                                 uint8_t arrangement, int32_t left, int32_t top)
{
    auto t = std::make_unique<TextObject>();
    t->Lines = std::move(lines);
    t->Font.Name = face;
    t->Font.Size = size;
    t->Font.Style = style;
    t->Font.Color = Rgb(20, 30, 120);
    t->Arrangement = arrangement;
    const TextBlock block = MeasureTextBlock(*t);
    t->Left = left;
    t->Top = top;
    t->SetSize(TextPixelsToCardUnits(block.Width, 96), TextPixelsToCardUnits(block.Height, 96));
    return t;
}

// A card of every kind of thing the export draws: a picture background, a
// picture with a 1-bit mask, and texts plain, underlined, bold and slanted
// (synthesised in a face that has neither), right-aligned, with an emoji,
// and vertical with upright CJK characters.
inline void MakeCard(ObjManager& card, bool objects = true)
{
    ImageObject background;
    // Light, so that the dark text stands out everywhere.
    background.Picture = Gradient(60, 40, 190, 65);
    card.SetBackground(std::move(background));
    card.SetCardSize(1200, 800);
    if (!objects)
        return;

    auto photo = std::make_unique<ImageObject>();
    photo->Picture = Gradient(30, 30);
    photo->Mask = Dib(30, 30, 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            photo->Mask.SetPixel(x, y, (x - 15) * (x - 15) + (y - 15) * (y - 15) < 150 ? 1 : 0);
    photo->Left = 850;
    photo->Top = 80;
    photo->SetSize(250, 250);
    card.Add(std::move(photo));

    card.Add(Text({"Happy Birthday", "Joy \xF0\x9F\x98\x80 and cake"}, "DejaVu Serif", 22, fsUnderline, ArrangeLeft, 60,
                  60));
    card.Add(Text({"Bold, slanted", "and struck"}, "Kaushan Script", 20, fsBold | fsItalic | fsStrikeOut, ArrangeRight,
                  60, 380));
    if (FontEngine::Instance().IsInstalled("@Noto Sans CJK JP"))
        card.Add(Text({"\xE7\xB8\xA6\xE6\x9B\xB8\xE3\x81\x8D abc", "\xE4\xBA\x8C\xE8\xA1\x8C"}, "@Noto Sans CJK JP", 18,
                      0, ArrangeVertical, 1000, 380));
}

} // namespace morvaine::test
