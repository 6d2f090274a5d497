// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/TextObject.h"

#include "document/CardView.h"
#include "imaging/RasterOps.h"
#include "platform/ByteStream.h"
#include "platform/FontEngine.h"

#include <algorithm>
#include <cmath>

namespace morvaine {

namespace {

// Measured widths leave out the italic overhang; half the height of "I" makes up for it.
int ItalicExtra(FontEngine& engine, const morvaine::Font& font)
{
    return (font.Style & fsItalic) ? engine.TextHeight(font) / 2 : 0;
}

} // namespace

TextPlacement PlaceTextLines(const TextObject& obj, const CardView& view)
{
    TextPlacement out;
    FontEngine& engine = FontEngine::Instance();
    double h = double(obj.Font.Size) * 254 / 72 * view.DeviceExtent.x / view.CardExtent.x;
    if (!(h >= 1))
        h = 1;
    if (h > 32767)
        h = 32767;
    out.Scaled = obj.Font;
    out.Scaled.CellHeight = int(h);
    out.Vertical = obj.Arrangement == ArrangeVertical;

    const Point p1 = view.CardToDevice(obj.Left, obj.Top);
    const Point p2 = view.CardToDevice(obj.Left + obj.Width, obj.Top + obj.Height);
    const int64_t dl = p1.x, dt = p1.y, dr = p2.x, db = p2.y;
    const int64_t n = int64_t(obj.Lines.size());
    out.LineHeight = engine.TextHeight(out.Scaled);
    const int extra = ItalicExtra(engine, out.Scaled);
    for (int64_t i = 0; i < n; ++i) {
        const std::string& line = obj.Lines[size_t(i)];
        if (line.empty())
            continue;
        const int w = engine.TextWidth(out.Scaled, line) + extra;
        if (w <= 0 || out.LineHeight <= 0)
            continue;
        int64_t x, y;
        if (out.Vertical) {
            x = dr - (dr - dl) * (i + 1) / n;
            y = dt;
        } else {
            x = obj.Arrangement == ArrangeCenter ? dl + (dr - dl - w) / 2 : obj.Arrangement == ArrangeRight ? dr - w : dl;
            y = dt + (db - dt) * i / n;
        }
        out.Lines.push_back({size_t(i), x, y, w});
    }
    return out;
}

void TextObject::Draw(CardView& view) const
{
    if (!view.canvas || Lines.empty())
        return;
    Canvas& canvas = *view.canvas;
    FontEngine& engine = FontEngine::Instance();
    const TextPlacement place = PlaceTextLines(*this, view);
    const morvaine::Font& scaled = place.Scaled;
    canvas.font = scaled;
    const int lineHeight = place.LineHeight;
    const bool vertical = place.Vertical;
    const Rect clip = canvas.ClipRect();

    for (const TextLinePlace& at : place.Lines) {
        const std::string& line = Lines[at.Index];
        const int64_t x = at.X, y = at.Y;
        const int w = at.Width;
        // Skip lines that cannot reach the clip (a long card at high zoom).
        const int64_t bw = vertical ? lineHeight : w, bh = vertical ? w : lineHeight;
        if (x >= clip.Right || y >= clip.Bottom || x + bw <= clip.Left || y + bh <= clip.Top)
            continue;
        // Scratch: 8-bit coverage of only the part the clip shows (a line at
        // high zoom is far wider than the screen). The line moves by whole
        // pixels, so the part comes out as it would in the whole line.
        const int64_t cl = std::max<int64_t>(x, clip.Left), ct = std::max<int64_t>(y, clip.Top);
        const int64_t cr = std::min<int64_t>(x + bw, clip.Right), cb = std::min<int64_t>(y + bh, clip.Bottom);
        // The same part of the line before a vertical one is turned clockwise.
        int64_t sx0 = cl - x, sy0 = ct - y, sx1 = cr - x, sy1 = cb - y;
        if (vertical) {
            sx0 = ct - y;
            sx1 = cb - y;
            sy0 = lineHeight - (cr - x);
            sy1 = lineHeight - (cl - x);
        }
        Dib scratch(int(sx1 - sx0), int(sy1 - sy0), 8);
        // Colour glyphs (emoji) get a layer of their own, drawn over the text.
        Dib colors;
        ColorLayer layer;
        if (engine.HasColorGlyphs(scaled, line)) {
            colors = Dib(scratch.Width(), scratch.Height(), 32);
            layer = {colors.Row(0), -ptrdiff_t(colors.Stride())};
        }
        engine.DrawText(scaled, line, scratch.Row(0), scratch.Width(), scratch.Height(),
                        -ptrdiff_t(scratch.Stride()), int(-sx0), int(-sy0), &layer);
        if (vertical) {
            Rotate90(scratch);
            if (!colors.Empty())
                Rotate90(colors);
        }
        canvas.BlendCoverage(int(cl), int(ct), scratch, scaled.Color);
        if (!colors.Empty())
            canvas.BlendPremultiplied(int(cl), int(ct), colors.Row(0), colors.Width(), colors.Height(),
                                      -ptrdiff_t(colors.Stride()));
    }
}

std::unique_ptr<CardObject> TextObject::Clone() const
{
    auto copy = std::make_unique<TextObject>();
    copy->Assign(*this);
    return copy;
}

void TextObject::Assign(const CardObject& source)
{
    if (source.Kind != Kind)
        return;
    const auto& o = static_cast<const TextObject&>(source);
    AssignBounds(o);
    Lines = o.Lines;
    Font = o.Font;
    Arrangement = o.Arrangement;
}

TextBlock MeasureTextBlock(const TextObject& obj)
{
    FontEngine& engine = FontEngine::Instance();
    morvaine::Font font = obj.Font;
    font.CellHeight = 0; // measure at the font's own size and pixels per inch
    const int extra = ItalicExtra(engine, font);
    const int lineHeight = engine.TextHeight(font);
    int64_t w = 0, h = 0;
    for (const std::string& line : obj.Lines) {
        w = std::max(w, int64_t(engine.TextWidth(font, line)) + extra);
        h += lineHeight;
    }
    if (w <= 0 || h <= 0) {
        w = engine.TextWidth(font, "A");
        h = lineHeight;
    }
    if (obj.Arrangement == ArrangeVertical)
        std::swap(w, h);
    return {w, h};
}

int64_t TextPixelsToCardUnits(int64_t pixels, int ppi)
{
    return int64_t(double(pixels) / (ppi > 0 ? ppi : 96) * 254);
}

void SetRemeasuredSize(TextObject& obj, int64_t width, int64_t height)
{
    int64_t left = obj.Left;
    if (obj.Arrangement == ArrangeCenter)
        left += (int64_t(obj.Width) - width) / 2;
    else if (obj.Arrangement == ArrangeRight)
        left += int64_t(obj.Width) - width;
    obj.Left = int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
    obj.SetSize(width, height);
}

void FitTextToSize(TextObject& obj, int32_t w, int32_t h)
{
    auto toCard = [&](int64_t pixels) { return TextPixelsToCardUnits(pixels, obj.Font.PixelsPerInch); };
    TextBlock block = MeasureTextBlock(obj);
    const int64_t d = toCard(block.Width), e = toCard(block.Height);
    const int64_t size = obj.Font.Size;
    int64_t s;
    if (w != d && h != e)
        s = d + e != 0 ? size * (int64_t(w) + h) / (d + e) : size;
    else if (w != d)
        s = d != 0 ? int64_t(w) * size / d : size;
    else if (h != e)
        s = e != 0 ? int64_t(h) * size / e : size;
    else
        s = size;
    obj.Font.Size = int(std::clamp<int64_t>(s, 1, 32767));
    block = MeasureTextBlock(obj);
    obj.SetSize(toCard(block.Width), toCard(block.Height));
}

} // namespace morvaine

namespace morvaine {

namespace {

// A counted string: the length includes a terminating 0 byte; the text is
// what comes before the first 0.
void WriteCounted(ByteWriter& out, const std::string& text)
{
    out.U32(uint32_t(text.size() + 1));
    out.Write(text.data(), text.size());
    out.U8(0);
}

std::string ReadCounted(ByteReader& in)
{
    const uint32_t n = in.U32();
    std::span<const uint8_t> bytes = in.Take(n);
    size_t len = 0;
    while (len < bytes.size() && bytes[len] != 0)
        ++len;
    return std::string(reinterpret_cast<const char*>(bytes.data()), len);
}

} // namespace

void TextObject::SaveToStream(ByteWriter& out) const
{
    CardObject::SaveToStream(out);
    out.U32(uint32_t(Lines.size()));
    for (const std::string& line : Lines)
        WriteCounted(out, line);
    out.U32(Font.Color);
    WriteCounted(out, Font.Name);
    out.U8(Font.Style);
    out.I32(Font.Size);
    out.I32(Font.PixelsPerInch);
    out.U8(Arrangement);
}

void TextObject::LoadFromStream(ByteReader& in)
{
    CardObject::LoadFromStream(in);
    Lines.clear();
    const uint32_t count = in.U32();
    // Each line takes at least its four length bytes: a count the rest of
    // the file cannot hold is refused before anything is allocated.
    if (count > in.Remaining() / 4)
        in.Fail();
    Lines.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        Lines.push_back(ReadCounted(in));
    const ColorRef color = in.U32();
    std::string name = ReadCounted(in);
    const uint8_t style = in.U8();
    const int32_t size = in.I32();
    in.I32(); // pixels per inch when saved: not used
    if (!FontEngine::Instance().IsInstalledExactly(name))
        name = !name.empty() && name[0] == '@' ? "@Times New Roman" : "Times New Roman";
    Font.Color = color;
    Font.Name = name;
    Font.Style = style;
    Font.Size = size;
    Arrangement = in.U8();
}

} // namespace morvaine
