// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardView.h"
#include "document/TextObject.h"
#include "platform/ByteStream.h"
#include "platform/FontEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace morvaine;

namespace {

const char* const CjkFamily = "Noto Sans CJK TC";
const std::string VerticalFamily = std::string("@") + CjkFamily;

#define REQUIRE_CJK_FACE()                                                                                      \
    if (!FontEngine::Instance().IsInstalledExactly(CjkFamily))                                                 \
    GTEST_SKIP() << CjkFamily << " is not installed (fonts-noto-cjk)"

// A white device showing card units 1:1.
struct Device {
    int w, h;
    std::vector<uint32_t> px;
    Canvas canvas;
    CardView view;
    Device(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_), canvas(px.data(), w_, h_, ptrdiff_t(w_) * 4)
    {
        canvas.FillRect({0, 0, w, h}, 0xFFFFFF);
        view.canvas = &canvas;
        view.DeviceExtent = {w, h};
        view.CardExtent = {w, h};
    }
    bool Ink(int x, int y) const { return (canvas.GetPixel(x, y) & 0xFF) < 128; }
};

// The ink of a region as a bitmap cropped to its bounding box.
struct Shape {
    int w = 0, h = 0;
    std::vector<bool> bits;
    bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && bits[size_t(y) * w + x]; }
};

Shape Crop(const Device& d, Rect r)
{
    int l = r.Right, t = r.Bottom, rt = r.Left, b = r.Top;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (d.Ink(x, y)) {
                l = std::min(l, x);
                t = std::min(t, y);
                rt = std::max(rt, x + 1);
                b = std::max(b, y + 1);
            }
    Shape s;
    if (rt <= l)
        return s;
    s.w = rt - l;
    s.h = b - t;
    s.bits.resize(size_t(s.w) * s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            s.bits[size_t(y) * s.w + x] = d.Ink(l + x, t + y);
    return s;
}

// Shared ink over all ink, the crops laid on each other at their top-left corners.
double Overlap(const Shape& a, const Shape& b)
{
    int both = 0, any = 0;
    for (int y = 0; y < std::max(a.h, b.h); ++y)
        for (int x = 0; x < std::max(a.w, b.w); ++x) {
            both += a.At(x, y) && b.At(x, y);
            any += a.At(x, y) || b.At(x, y);
        }
    return any ? double(both) / any : 0;
}

TextObject Text(const std::vector<std::string>& lines, const std::string& face, uint8_t arrangement, Rect r)
{
    TextObject t;
    t.Lines = lines;
    t.Font.Name = face;
    t.Font.Size = 24;
    t.Arrangement = arrangement;
    t.Left = r.Left;
    t.Top = r.Top;
    t.Width = r.Width();
    t.Height = r.Height();
    return t;
}

// The UTF-8 characters of a line.
std::vector<std::string> Characters(const std::string& line)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < line.size();) {
        size_t n = 1;
        while (i + n < line.size() && (static_cast<unsigned char>(line[i + n]) & 0xC0) == 0x80)
            ++n;
        out.push_back(line.substr(i, n));
        i += n;
    }
    return out;
}

} // namespace

TEST(VerticalFace, CatalogListsCjkFamiliesOnceMoreWithAnAt)
{
    REQUIRE_CJK_FACE();
    FontEngine& engine = FontEngine::Instance();
    EXPECT_TRUE(engine.IsInstalledExactly(VerticalFamily));
    EXPECT_FALSE(engine.IsInstalled("@DejaVu Sans")) << "a face without ideographs has no vertical variant";
    for (const std::string& f : engine.Families()) {
        if (f[0] == '@') {
            EXPECT_TRUE(engine.IsInstalledExactly(f.substr(1))) << f << " has no plain face";
        }
    }
    EXPECT_TRUE(IsUprightInVerticalText(U'覺'));
    EXPECT_TRUE(IsUprightInVerticalText(U'，'));
    EXPECT_TRUE(IsUprightInVerticalText(U'か'));
    EXPECT_FALSE(IsUprightInVerticalText(U'A'));
    EXPECT_FALSE(IsUprightInVerticalText(U'ｱ')) << "half-width forms lie on their side";
}

// Two lines of Traditional Chinese, vertical: in the "@" face every character
// stands upright where the arrangement puts it (first line on the right,
// reading downwards); in the plain face the same characters lie turned.
TEST(VerticalFace, CjkCharactersStandUprightInVerticalText)
{
    REQUIRE_CJK_FACE();
    const std::vector<std::string> lines = {"春眠不覺曉", "處處聞啼鳥"};
    const Rect box{10, 10, 250, 420};
    Device upright(260, 430), turned(260, 430);
    Text(lines, VerticalFamily, ArrangeVertical, box).Draw(upright.view);
    Text(lines, CjkFamily, ArrangeVertical, box).Draw(turned.view);

    // The drawn font: cell height as Draw computes it at this 1:1 view.
    Font font;
    font.Name = VerticalFamily;
    font.CellHeight = int(24 * 254 / 72.0);
    FontEngine& engine = FontEngine::Instance();
    const int cell = engine.TextHeight(font);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int columnLeft = box.Right - (box.Right - box.Left) * int(i + 1) / int(lines.size());
        const std::vector<std::string> chars = Characters(lines[i]);
        std::string before;
        for (const std::string& c : chars) {
            const int top = box.Top + engine.TextWidth(font, before);
            before += c;
            const int bottom = box.Top + engine.TextWidth(font, before);
            const Rect slot{columnLeft, top, columnLeft + cell, bottom};
            // The character alone, upright, in the plain face, and the plain
            // face's vertical rendering of it (turned clockwise).
            Device alone(200, 200), aloneTurned(200, 200);
            Text({c}, CjkFamily, ArrangeLeft, {0, 0, 200, 200}).Draw(alone.view);
            Text({c}, CjkFamily, ArrangeVertical, {0, 0, 200, 200}).Draw(aloneTurned.view);
            const Shape reference = Crop(alone, {0, 0, 200, 200});
            const Shape lying = Crop(aloneTurned, {0, 0, 200, 200});
            const Shape got = Crop(upright, slot);
            ASSERT_GT(got.w, 0) << "no ink for " << c;
            EXPECT_NEAR(got.w, reference.w, 2) << c;
            EXPECT_NEAR(got.h, reference.h, 2) << c;
            const double same = Overlap(got, reference), other = Overlap(got, lying);
            EXPECT_GT(same, 0.8) << c << " does not stand upright";
            EXPECT_GT(same, other + 0.25) << c;
            // The plain face draws the same slot turned.
            EXPECT_GT(Overlap(Crop(turned, slot), lying), 0.8) << c;
        }
    }
}

// Latin letters in an "@" face are laid out as in the plain face.
TEST(VerticalFace, OtherCharactersKeepThePlainLayout)
{
    REQUIRE_CJK_FACE();
    FontEngine& engine = FontEngine::Instance();
    Font plain, vertical;
    plain.Name = CjkFamily;
    plain.CellHeight = 40;
    vertical = plain;
    vertical.Name = VerticalFamily;
    EXPECT_EQ(engine.TextWidth(vertical, "Card 2024"), engine.TextWidth(plain, "Card 2024"));
    const int w = engine.TextWidth(plain, "Card 2024") + 4;
    std::vector<uint8_t> a(size_t(w) * 40), b(size_t(w) * 40);
    engine.DrawText(plain, "Card 2024", a.data(), w, 40, w, 0, 0);
    engine.DrawText(vertical, "Card 2024", b.data(), w, 40, w, 0, 0);
    EXPECT_EQ(a, b);

    // Mixed: the Latin run keeps its width, the CJK run is turned within the cell.
    const int mixed = engine.TextWidth(vertical, "AB春");
    EXPECT_GT(mixed, engine.TextWidth(vertical, "AB"));
    std::vector<uint8_t> c(size_t(mixed) * 40);
    engine.DrawText(vertical, "AB春", c.data(), mixed, 40, mixed, 0, 0);
    int inkRight = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = engine.TextWidth(vertical, "AB"); x < mixed; ++x)
            inkRight += c[size_t(y) * mixed + x] > 128;
    EXPECT_GT(inkRight, 20);
}

// Vertical punctuation: the Japanese ideographic comma, low on the left in
// horizontal text, takes its vertical form in the top right of its square
// once the column stands. (Traditional Chinese centres its punctuation.)
TEST(VerticalFace, PunctuationTakesItsVerticalForm)
{
    if (!FontEngine::Instance().IsInstalledExactly("Noto Sans CJK JP"))
        GTEST_SKIP() << "Noto Sans CJK JP is not installed (fonts-noto-cjk)";
    const Rect box{0, 0, 120, 300};
    Device d(120, 300);
    Text({"天、"}, "@Noto Sans CJK JP", ArrangeVertical, box).Draw(d.view);
    Font font;
    font.Name = "@Noto Sans CJK JP";
    font.CellHeight = int(24 * 254 / 72.0);
    FontEngine& engine = FontEngine::Instance();
    const int cell = engine.TextHeight(font);
    const int top = engine.TextWidth(font, "天"), bottom = engine.TextWidth(font, "天、");
    const int left = box.Left; // one line: its column starts at the left edge
    int upperRight = 0, elsewhere = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < left + cell; ++x)
            if (d.Ink(x, y)) {
                const bool upper = y < (top + bottom) / 2, right = x >= left + cell / 2;
                (upper && right ? upperRight : elsewhere) += 1;
            }
    EXPECT_GT(upperRight, 20);
    EXPECT_EQ(elsewhere, 0);
}

// A card file keeps an installed "@" face; a missing one falls back to the
// vertical Times New Roman.
TEST(VerticalFace, CardFilesKeepInstalledVerticalFaces)
{
    REQUIRE_CJK_FACE();
    for (const auto& [stored, loaded] : {std::pair<std::string, std::string>{VerticalFamily, VerticalFamily},
                                         {"@No Such Face", "@Times New Roman"}}) {
        TextObject t = Text({"春A"}, stored, ArrangeVertical, {0, 0, 100, 100});
        std::vector<uint8_t> bytes;
        ByteWriter out(bytes);
        t.SaveToStream(out);
        TextObject back;
        ByteReader in(bytes);
        back.LoadFromStream(in);
        EXPECT_EQ(back.Font.Name, loaded);
        // Either draws (the fallback's plain face has no ideographs, but its letter shows).
        Device d(100, 100);
        back.Draw(d.view);
        EXPECT_GT(Crop(d, {0, 0, 100, 100}).w, 0) << loaded;
    }
}
