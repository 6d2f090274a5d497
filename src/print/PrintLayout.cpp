// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/PrintLayout.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace morvaine::print {

// "  -1.5e3x" reads 1.5e3 and is then negated to -1500; "1e" drops the bare exponent and reads 1;
// ".5" becomes "0.5".
double ReadLength(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t start = i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    // A sign or point with no digits ("-." or "") gives 0.
    if (digits == 0)
        return 0;
    // The exponent counts only when digits follow it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            i = j;
        }
    }
    // The prefix leaves out the sign, which is applied at the end; it is never empty here because
    // at least one digit was counted.
    std::string prefix(text.substr(start, i - start));
    // from_chars wants a digit before a leading point.
    if (prefix[0] == '.')
        prefix.insert(prefix.begin(), '0');
    double value = 0;
    const auto [ptr, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // Overflow counts as huge (the clamps take it), underflow as 0.
        const size_t e = prefix.find_first_of("eE");
        // prefix[e + 1] exists because the exponent is kept only when a sign or digit follows it;
        // a negative exponent means underflow.
        value = (e != std::string::npos && prefix[e + 1] == '-') ? 0.0 : 1e308;
    } else if (ec != std::errc()) {
        return 0;
    }
    (void)ptr;
    return negative ? -value : value;
}

// NaN and infinities fail the comparison and take the general form too.
std::string WriteLength(double value)
{
    char buf[64];
    if (!(std::abs(value) < 1e15)) {
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
        return std::string(buf, r.ptr);
    }
    // The fixed form always has a point, which stops the zero stripping: 100 gives "100.00", then
    // "100.", then "100"; 1.13 stays "1.13".
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    std::string text(buf, r.ptr);
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    // -0.001 rounds to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

int ClampCopies(int typed)
{
    return std::clamp(typed, MinCopies, MaxCopies);
}

// A copy count of 0 gives max(1, 0) = 1 pass; 250 is clamped to 100.
int PagePasses(int copyCount, bool printerMakesCopies)
{
    return printerMakesCopies ? 1 : std::max(1, ClampCopies(copyCount));
}

namespace {
// Truncates toward zero; values beyond any page (a gap typed as 1e300, say)
// stop at a bound far outside it instead of overflowing the integer.
int Trunc(double v)
{
    // The bound is 268,435,456; v == v is false only for NaN, which gives 0.
    constexpr double bound = 1 << 28;
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -bound, bound));
}
} // namespace

void CardPrintSize(const LayoutFields& f, double& w, double& h)
{
    // !(v > 0) also catches NaN, so NaN becomes 1; the limits apply in the field's unit, so an
    // inch card may reach 9999 inches.
    auto clamp = [](double v) { return !(v > 0) ? 1.0 : (v > 9999 ? 9999.0 : v); };
    w = clamp(f.Width);
    h = clamp(f.Height);
    if (f.Inch) {
        w *= 2.54;
        h *= 2.54;
    }
}

PaperSizes PaperCentimetres(const PrinterFacts& p)
{
    PaperSizes s;
    // Pixels over pixels per inch give inches: PX 4960 at DX 600 is 8.267 in, about 21.0 cm.
    s.PaperWidth = double(p.PX) / p.DX * 2.54;
    s.PaperHeight = double(p.PY) / p.DY * 2.54;
    s.PrintableWidth = double(p.PGW) / p.DX * 2.54;
    s.PrintableHeight = double(p.PGH) / p.DY * 2.54;
    return s;
}

PreviewGeometry ComputePreviewGeometry(const PrinterFacts& p, int CW, int CH)
{
    PreviewGeometry g;
    const PaperSizes cm = PaperCentimetres(p);
    g.PaperWidth = cm.PaperWidth;
    g.PaperHeight = cm.PaperHeight;
    g.PrintableWidth = cm.PrintableWidth;
    g.PrintableHeight = cm.PrintableHeight;
    // s is centimetres per preview pixel, the larger of the two so that the paper fits the box
    // less 16 pixels each way: CW 416, CH 316 and A4 give 21/400 = 0.0525 and 29.7/300 = 0.099, so
    // s = 0.099, SWp = 212 and SHp = 300.
    const double s = std::max(g.PaperWidth / (CW - 16), g.PaperHeight / (CH - 16));
    const int SWp = int(g.PaperWidth / s), SHp = int(g.PaperHeight / s);
    // The 6 pixels keep room for the shadow at the right and bottom: SL = (416 - 212 - 6) / 2 =
    // 99.
    const int SL = (CW - SWp - 6) / 2, ST = (CH - SHp - 6) / 2;
    g.Sheet = {SL, ST, SL + SWp, ST + SHp};
    g.RightShadow = {SL + SWp, ST + 6, SL + SWp + 6, ST + SHp};
    g.BottomShadow = {SL + 6, ST + SHp, SL + SWp + 6, ST + SHp + 6};
    // Printer pixels are scaled to preview pixels in 64 bits and truncated, so the printable area
    // is rounded to whole preview pixels.
    const int left = int(int64_t(p.OFX) * SWp / p.PX + SL);
    const int top = int(int64_t(p.OFY) * SHp / p.PY + ST);
    const int width = int(int64_t(p.PGW) * SWp / p.PX);
    const int height = int(int64_t(p.PGH) * SHp / p.PY);
    g.Printable = {left, top, left + width, top + height};
    return g;
}

int GapPixels(double cm, int sidePixels, double sideCm)
{
    return Trunc(sidePixels * cm / sideCm);
}

Point PlaceCopies(const LayoutFields& f, double paperWidth, double paperHeight, Point extent, int x0, int y0, int SW,
                  int SH, int OX, int OY, int PW, int PH, CopyGrid& grid)
{
    // With KeepLimit the block is placed in the printable area, else in the whole sheet.
    const int AW = f.KeepLimit ? PW : SW;
    const int AH = f.KeepLimit ? PH : SH;
    const int DW = extent.x, DH = extent.y;
    int BW = DW, BH = DH;
    if (f.Duplicate) {
        const int gx = GapPixels(f.GapX, SW, paperWidth);
        const int gy = GapPixels(f.GapY, SH, paperHeight);
        // A pitch of zero or less (negative gaps) has no count: one copy.
        const int pitchX = gx + DW, pitchY = DH + gy;
        // n copies take n * DW + (n - 1) * gx pixels, so n is at most (AW + gx) / (DW + gx): AW
        // 1000, DW 300 and gx 50 give 1050 / 350 = 3.
        grid.Across = pitchX > 0 ? std::max(1, (gx + AW) / pitchX) : 1;
        grid.Down = pitchY > 0 ? std::max(1, (AH + gy) / pitchY) : 1;
        // Copies that overlap by more than half a card would pile up by the
        // million at a pitch of a few pixels and never finish printing;
        // such a row holds no more cards than half-card steps would give.
        if (pitchX > 0 && pitchX < DW / 2)
            grid.Across = std::min(grid.Across, std::max(1, 2 * AW / std::max(1, DW)));
        if (pitchY > 0 && pitchY < DH / 2)
            grid.Down = std::min(grid.Down, std::max(1, 2 * AH / std::max(1, DH)));
        if (f.DupeManual) {
            grid.Across = std::min(grid.Across, f.DupeXNum);
            grid.Down = std::min(grid.Down, f.DupeYNum);
        }
        // The block counts one gap after each copy, including the last, when it is anchored.
        BW = pitchX * grid.Across;
        BH = pitchY * grid.Down;
    }
    int ox = 0, oy = 0;
    if (f.ManualMargins) {
        double L = std::max(0.0, f.Left), T = std::max(0.0, f.Top);
        if (f.Inch) {
            L *= 2.54;
            T *= 2.54;
        }
        ox = Trunc(SW * L / paperWidth);
        oy = Trunc(SH * T / paperHeight);
    } else {
        // AnchorRight (5) gives column 2 and row 1: flush with the right edge and centred up and
        // down.
        const int col = f.Anchor % 3, row = f.Anchor / 3;
        ox = col == 0 ? 0 : col == 1 ? (AW - BW) / 2 : AW - BW;
        oy = row == 0 ? 0 : row == 1 ? (AH - BH) / 2 : AH - BH;
    }
    // Without KeepLimit, ox and oy were measured from the sheet's corner; taking off the printable
    // area's offset measures them from x0, y0.
    if (!f.KeepLimit) {
        ox -= OX;
        oy -= OY;
    }
    return {x0 + ox, y0 + oy};
}

std::vector<Point> CopyOrigins(const LayoutFields& f, const CopyGrid& grid, Point origin, Point extent, int gx, int gy)
{
    if (!f.Duplicate)
        return {origin};
    std::vector<Point> out;
    // Negative counts reserve nothing and the loops below add no origins.
    out.reserve(size_t(std::max(0, grid.Across)) * size_t(std::max(0, grid.Down)));
    for (int r = 0; r < grid.Down; ++r)
        for (int c = 0; c < grid.Across; ++c)
            out.push_back({c * (gx + extent.x) + origin.x, (gy + extent.y) * r + origin.y});
    return out;
}

namespace {
constexpr Preset Presets[PresetCount] = {
    {"Customize", 0, 0, 0, 0, 0, 0, 0, 0, false, false},
    {"1.5 ID Photos on A5", 2.5, 3.0, 1.175, 3, 5, 5, 0, 0, true, false},
    {"2.0 ID Photos on A5", 3.0, 4.0, 1.425, 2.5, 4, 4, 0, 0, true, false},
    {"Sticker on A6", 1.7, 2.4, 1.25, 2, 4, 4, 0.4, 0.4, true, false},
    {"Business Card(Portrait)", 5.4, 9.0, 0.7, 1.5, 5, 2, 0, 0, true, true},
    {"Business Card(Landscape)", 9.0, 5.4, 1.5, 0.7, 2, 5, 0, 0, true, false},
    {"Greeting Card(Portrait)", 19.0, 12.8, 1, 1, 1, 2, 0, 2, true, false},
    {"Greeting Card(Landscape)", 12.8, 19.0, 1, 1, 2, 1, 2, 0, true, true},
    {"Envelope", 13.9, 9.4, 1, 1, 1, 1, 0, 0, false, false},
};
} // namespace

const Preset& PresetAt(int entry)
{
    // An entry out of range gives the first or the last preset.
    return Presets[std::clamp(entry, 0, PresetCount - 1)];
}

PresetFields ApplyPreset(const Preset& p, int cardWidth, int cardHeight)
{
    PresetFields out{};
    // k is the larger pixels-per-cm ratio, so the card fits its cell and keeps its shape: a 600 x
    // 400 card in a 9.0 x 5.4 cell gives k = 74.07, so 8.1 x 5.4 cm.
    const double k = std::max(cardWidth / p.CW, cardHeight / p.CH);
    out.Width = cardWidth / k;
    out.Height = cardHeight / k;
    // The card is centred in its cell and the gap fills the rest, so Width + GapX = CW + GX: with
    // the example above, Left = 0.45 + L0 and GapX = 0.9 + GX.
    out.Left = (p.CW - out.Width) * 0.5 + p.L0;
    out.Top = (p.CH - out.Height) * 0.5 + p.T0;
    out.GapX = p.CW - out.Width + p.GX;
    out.GapY = p.CH - out.Height + p.GY;
    return out;
}

} // namespace morvaine::print
