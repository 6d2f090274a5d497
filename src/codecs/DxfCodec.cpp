// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"
#include "platform/Canvas.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

// ASCII drawing exchange files: the entities a card picture needs, flattened
// into polylines and strings in drawing units, then drawn black on white.
namespace morvaine::codecs {

namespace {

constexpr double Pi = std::numbers::pi;
// Enough to keep a circle across the whole picture within half a pixel.
constexpr int SegmentsPerTurn = 128;
// Work a few hundred bytes can ask for through nested blocks.
constexpr size_t MaxPrimitives = 2'000'000;
// INSERT entities nest at most this deep. Top-level entities run at depth 0, so blocks nested
// eight levels down still draw, and an INSERT met at depth 8 draws nothing. This also stops a
// block that inserts itself.
constexpr int MaxBlockDepth = 8;
// The white border, in pixels, on every side. With the default long side of 3000, the drawing
// itself spans 2960 pixels.
constexpr int Margin = 20;
constexpr int PenWidth = 3;

// Value points into the file's bytes. Every Pair, Entity and Block key relies on `data` outliving
// it, which holds within DecodeDxf.
struct Pair {
    int Code;
    std::string_view Value;
};

// Type comes from the code-0 pair. Codes holds the pairs that follow it, up to the next code 0, in
// file order, duplicates included. Get and GetText read the first match.
struct Entity {
    std::string_view Type;
    std::vector<Pair> Codes;
    std::vector<Entity> Vertices; // a POLYLINE's VERTEX entities
};

// The base point from the BLOCK header's codes 10 and 20. INSERT maps it onto its insertion point.
struct Block {
    double BaseX = 0, BaseY = 0;
    std::vector<Entity> Entities;
};

struct P {
    double x, y;
};

// x' = a x + b y + e, y' = c x + d y + f
struct Xform {
    // The default is the identity.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    P operator()(P p) const { return {a * p.x + b * p.y + e, c * p.x + d * p.y + f}; }
    // The result applies `inner` first, then this transform. For example, with this a shift of e =
    // 5 and inner a doubling (a = d = 2), the product has a = 2 and e = 5, so (1, 0) becomes (7,
    // 0).
    Xform Then(const Xform& inner) const
    {
        return {a * inner.a + b * inner.c, a * inner.b + b * inner.d, c * inner.a + d * inner.c,
                c * inner.b + d * inner.d, a * inner.e + b * inner.f + e, c * inner.e + d * inner.f + f};
    }
    // The square root of the absolute determinant is the mean factor by which lengths grow. It is
    // used only for text heights. An INSERT scaled 2 by 8 gives 4.
    double Scale() const { return std::sqrt(std::abs(a * d - b * c)); }
};

struct Text {
    P At; // top left in drawing units
    double Height;
    std::string Value;
};

// Lines and Texts are in drawing units, already transformed. Primitives is one count shared across
// the whole recursion, so nested blocks cannot multiply work past MaxPrimitives.
struct Drawing {
    std::vector<std::vector<P>> Lines;
    std::vector<Text> Texts;
    size_t Primitives = 0;

    // Callers count before they push, so a drawing over the limit throws before it grows.
    void Count(size_t n)
    {
        Primitives += n;
        if (Primitives > MaxPrimitives)
            throw Error("DXF: the drawing is too complex to be drawn");
    }
};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // A trailing '\r' goes too, so files with CRLF line ends parse like LF ones.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Reads alternating group-code and value lines, split on '\n' only. It returns at the first code-0
// EOF pair and ignores anything after it. Without that pair it throws.
std::vector<Pair> ReadPairs(std::string_view text)
{
    std::vector<Pair> pairs;
    size_t pos = 0;
    auto nextLine = [&](std::string_view& line) {
        if (pos >= text.size())
            return false;
        // On the last line find gives npos, which is clamped to the text's end. That sets pos past
        // the end, so the next call returns false.
        const size_t end = std::min(text.find('\n', pos), text.size());
        line = text.substr(pos, end - pos);
        pos = end + 1;
        return true;
    };
    std::string_view codeLine, valueLine;
    while (nextLine(codeLine)) {
        codeLine = Trim(codeLine);
        // A blank line at the very end ends the loop. The file then gets the missing-EOF message,
        // not the not-a-number one.
        if (codeLine.empty() && pos >= text.size())
            break;
        int code = 0;
        const auto [end, ec] = std::from_chars(codeLine.data(), codeLine.data() + codeLine.size(), code);
        // The whole trimmed line must be an integer. An empty line mid-file or "10x" throws.
        if (ec != std::errc() || end != codeLine.data() + codeLine.size())
            throw Error("DXF: the file is damaged (a group code is not a number)");
        if (!nextLine(valueLine))
            throw Error("DXF: the file is truncated");
        // Text keeps its leading spaces; only the line end goes.
        std::string_view value = Trim(valueLine);
        // Codes 1 and 3 hold text strings. They keep their leading and trailing spaces and lose
        // only a trailing '\r'.
        if (code == 1 || code == 3) {
            value = valueLine;
            if (!value.empty() && value.back() == '\r')
                value.remove_suffix(1);
        }
        pairs.push_back({code, value});
        // At four pairs per primitive this caps the file at 8,000,000 pairs.
        if (pairs.size() > MaxPrimitives * 4)
            throw Error("DXF: the drawing is too complex to be drawn");
        if (code == 0 && pairs.back().Value == "EOF")
            return pairs;
    }
    throw Error("DXF: the file is truncated (it has no end-of-file marker)");
}

// Reads the leading number of the value. A value that does not start with a number, or is infinite
// or NaN, gives 0.
double Number(std::string_view s)
{
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || !std::isfinite(v))
        return 0;
    return v;
}

// The fallback applies only when the code is absent. A present but unreadable value gives 0.
double Get(const Entity& e, int code, double fallback)
{
    for (const Pair& p : e.Codes)
        if (p.Code == code)
            return Number(p.Value);
    return fallback;
}

std::string_view GetText(const Entity& e, int code)
{
    for (const Pair& p : e.Codes)
        if (p.Code == code)
            return p.Value;
    return {};
}

// Entities from pairs[i] on, up to the pair that ends the list (ENDSEC or
// ENDBLK), which is left at i. POLYLINE takes the VERTEX entities up to SEQEND.
std::vector<Entity> ReadEntities(const std::vector<Pair>& pairs, size_t& i)
{
    std::vector<Entity> out;
    Entity* polyline = nullptr;
    while (i < pairs.size()) {
        const Pair& start = pairs[i];
        if (start.Code != 0) {
            ++i;
            continue;
        }
        if (start.Value == "ENDSEC" || start.Value == "ENDBLK" || start.Value == "EOF")
            return out;
        Entity e{start.Value, {}, {}};
        for (++i; i < pairs.size() && pairs[i].Code != 0; ++i)
            e.Codes.push_back(pairs[i]);
        // Any entity type other than VERTEX or SEQEND also closes the open POLYLINE, through the
        // reset after its push.
        if (e.Type == "VERTEX" && polyline) {
            polyline->Vertices.push_back(std::move(e));
            continue;
        }
        if (e.Type == "SEQEND") {
            polyline = nullptr;
            continue;
        }
        out.push_back(std::move(e));
        // The pointer into `out` stays valid: VERTEX entities go into its Vertices, and the next
        // push into `out` also resets the pointer.
        polyline = out.back().Type == "POLYLINE" ? &out.back() : nullptr;
    }
    return out;
}

// Block names are views into the file. A later block of the same name replaces an earlier one.
struct Content {
    std::map<std::string_view, Block> Blocks;
    std::vector<Entity> Entities;
};

// Acts only on a code-0 SECTION followed by a code-2 name. Other sections are passed over pair by
// pair. Several ENTITIES sections are appended in order.
Content ReadContent(const std::vector<Pair>& pairs)
{
    Content content;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].Code != 0 || pairs[i].Value != "SECTION" || i + 1 >= pairs.size() || pairs[i + 1].Code != 2)
            continue;
        const std::string_view name = pairs[i + 1].Value;
        // Both paths leave i at their ENDSEC. The loop's ++i then steps past it.
        i += 2;
        if (name == "ENTITIES") {
            std::vector<Entity> entities = ReadEntities(pairs, i);
            content.Entities.insert(content.Entities.end(), std::make_move_iterator(entities.begin()),
                                    std::make_move_iterator(entities.end()));
        } else if (name == "BLOCKS") {
            // An ENDBLK left by a block that ended early is passed over here as a non-BLOCK pair.
            while (i < pairs.size() && !(pairs[i].Code == 0 && (pairs[i].Value == "ENDSEC" || pairs[i].Value == "EOF"))) {
                if (pairs[i].Code != 0 || pairs[i].Value != "BLOCK") {
                    ++i;
                    continue;
                }
                Entity header{pairs[i].Value, {}, {}};
                for (++i; i < pairs.size() && pairs[i].Code != 0; ++i)
                    header.Codes.push_back(pairs[i]);
                Block block;
                block.BaseX = Get(header, 10, 0);
                block.BaseY = Get(header, 20, 0);
                block.Entities = ReadEntities(pairs, i);
                // ReadEntities leaves ENDBLK at i. Stepping past it means its codes are skipped as
                // non-BLOCK pairs.
                if (i < pairs.size() && pairs[i].Value == "ENDBLK")
                    ++i;
                // A block without a name code is stored under the empty name.
                content.Blocks[GetText(header, 2)] = std::move(block);
            }
        }
    }
    return content;
}

// Segments grow with the sweep, from 4 up to 128 for a full turn. A quarter turn gives ceil(0.25 ×
// 128) = 32 segments and 33 points. `rotation` turns the ellipse's axes about the centre before
// `t` applies.
void AddArc(Drawing& d, const Xform& t, P centre, double rx, double ry, double rotation, double from, double sweep)
{
    const int n = std::clamp(int(std::ceil(std::abs(sweep) / (2 * Pi) * SegmentsPerTurn)), 4, SegmentsPerTurn);
    d.Count(size_t(n) + 1);
    std::vector<P> line;
    const double cr = std::cos(rotation), sr = std::sin(rotation);
    for (int k = 0; k <= n; ++k) {
        const double a = from + sweep * k / n;
        const double x = rx * std::cos(a), y = ry * std::sin(a);
        line.push_back(t({centre.x + x * cr - y * sr, centre.y + x * sr + y * cr}));
    }
    d.Lines.push_back(std::move(line));
}

// Vertices with bulges: the bulge of a vertex bends the segment that starts
// there into an arc of 4 atan(bulge) radians, anticlockwise when positive.
void AddBulgedPolyline(Drawing& d, const Xform& t, std::vector<std::pair<P, double>> v, bool closed)
{
    // A single vertex gives a one-point line, which DecodeDxf draws as a dot.
    if (v.empty())
        return;
    // The closing segment starts at the last original vertex, so that vertex's bulge bends it. The
    // added copy ends the line with bulge 0.
    if (closed)
        v.push_back({v.front().first, 0});
    std::vector<P> line{t(v[0].first)};
    for (size_t k = 0; k + 1 < v.size(); ++k) {
        const P p = v[k].first, q = v[k + 1].first;
        const double b = v[k].second;
        const double dx = q.x - p.x, dy = q.y - p.y, chord = std::hypot(dx, dy);
        if (std::abs(b) > 1e-9 && chord > 0 && std::isfinite(chord)) {
            const double sweep = 4 * std::atan(b);
            // The distance from the chord's midpoint to the centre is half the chord times
            // cot(sweep / 2). A positive bulge puts the centre left of p→q. With p = (0, 0), q =
            // (2, 0) and b = 1, the offset is 0, the centre is (1, 0), the radius is 1 and from is
            // π. The sweep is π, running anticlockwise through (1, −1) to q.
            const double offset = chord / 2 * (1 - b * b) / (2 * b);
            const P centre{(p.x + q.x) / 2 - dy / chord * offset, (p.y + q.y) / 2 + dx / chord * offset};
            const double r = std::hypot(p.x - centre.x, p.y - centre.y);
            const double from = std::atan2(p.y - centre.y, p.x - centre.x);
            // Points start at s = 1 because p is already in the line. The last point lands on q up
            // to rounding.
            const int n = std::clamp(int(std::ceil(std::abs(sweep) / (2 * Pi) * SegmentsPerTurn)), 2, SegmentsPerTurn);
            d.Count(size_t(n));
            for (int s = 1; s <= n; ++s) {
                const double a = from + sweep * s / n;
                line.push_back(t({centre.x + r * std::cos(a), centre.y + r * std::sin(a)}));
            }
        } else {
            d.Count(1);
            line.push_back(t(q));
        }
    }
    d.Lines.push_back(std::move(line));
}

// A non-rational B-spline through de Boor's steps over its own knots, or
// clamped uniform ones when the file's do not fit its control points.
void AddSpline(Drawing& d, const Xform& t, const Entity& e)
{
    std::vector<P> control;
    std::vector<double> knots;
    for (const Pair& p : e.Codes) {
        if (p.Code == 10)
            control.push_back({Number(p.Value), 0});
        else if (p.Code == 20 && !control.empty())
            control.back().y = Number(p.Value);
        else if (p.Code == 40)
            knots.push_back(Number(p.Value));
    }
    if (control.size() < 2)
        return;
    const int n = int(control.size());
    const int degree = std::clamp(int(Get(e, 71, 3)), 1, n - 1);
    // Own knots need exactly n + degree + 1 sorted values with a non-empty range. Otherwise, for n
    // = 4 and degree 3, the fallback gives 0,0,0,0,1,1,1,1.
    const bool ownKnots = int(knots.size()) == n + degree + 1 && std::is_sorted(knots.begin(), knots.end()) &&
                          knots[size_t(n)] > knots[size_t(degree)];
    if (!ownKnots) {
        knots.assign(size_t(n + degree + 1), 0);
        for (int k = 0; k < int(knots.size()); ++k)
            knots[size_t(k)] = std::clamp(k - degree, 0, n - degree);
    }
    // The curve is defined on [knots[degree], knots[n]].
    const double u0 = knots[size_t(degree)], u1 = knots[size_t(n)];
    // Sixteen samples per control point, at most 4096. Four points give 64 samples and 65 points.
    const int samples = std::min(n * 16, 4096);
    d.Count(size_t(samples) + 1);
    std::vector<P> line;
    std::vector<P> work(size_t(degree) + 1);
    // The parameter only grows, so the knot span is found where the last left off.
    int span = degree;
    for (int s = 0; s <= samples; ++s) {
        const double u = u0 + (u1 - u0) * s / samples;
        // Span stops at n − 1, so u = u1 uses the last span and control indices stay within
        // 0..n−1.
        while (span < n - 1 && u >= knots[size_t(span) + 1])
            ++span;
        for (int j = 0; j <= degree; ++j)
            work[size_t(j)] = control[size_t(span - degree + j)];
        // Each round blends neighbouring points. After `degree` rounds, work[degree] holds the
        // curve point. Repeated knots make den zero; they are taken as a = 0.
        for (int r = 1; r <= degree; ++r)
            for (int j = degree; j >= r; --j) {
                const size_t i = size_t(span - degree + j);
                const double den = knots[i + size_t(degree) + 1 - size_t(r)] - knots[i];
                const double a = den > 0 ? (u - knots[i]) / den : 0;
                work[size_t(j)] = {(1 - a) * work[size_t(j) - 1].x + a * work[size_t(j)].x,
                                   (1 - a) * work[size_t(j) - 1].y + a * work[size_t(j)].y};
            }
        line.push_back(t(work[size_t(degree)]));
    }
    d.Lines.push_back(std::move(line));
}

// MTEXT formatting codes dropped, paragraph breaks kept as new lines.
std::string PlainText(std::string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '{' || c == '}')
            continue;
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            continue;
        }
        const char k = s[++i];
        if (k == 'P' || k == 'X')
            out += '\n';
        else if (k == '~')
            out += ' ';
        else if (k == '\\' || k == '{' || k == '}')
            out += k;
        else if (k == 'f' || k == 'F' || k == 'H' || k == 'C' || k == 'c' || k == 'A' || k == 'W' || k == 'Q' ||
                 k == 'T' || k == 'S' || k == 'p') {
            const size_t end = s.find(';', i);
            // Stacked "1^2" or "1#2" becomes "1/2".
            if (k == 'S' && end != std::string_view::npos) // stacked text: show it in one line
                for (char ch : s.substr(i + 1, end - i - 1))
                    out += ch == '^' || ch == '#' ? '/' : ch;
            i = end == std::string_view::npos ? s.size() : end;
        }
        // \L \l \O \o \K \k switch underlines and the like: nothing to keep.
    }
    return out;
}

// Empty text, or a height that is not positive (NaN included), adds nothing. Only the corner point
// is transformed. The height is scaled by t.Scale(), and the text stays horizontal.
void AddText(Drawing& d, const Xform& t, P at, double height, std::string text, bool topLeft)
{
    if (text.empty() || !(height > 0))
        return;
    // Single-line text stands on its insertion point; MTEXT hangs from it.
    const P top = topLeft ? at : P{at.x, at.y + height};
    d.Count(1);
    d.Texts.push_back({t(top), height * t.Scale(), std::move(text)});
}

void AddEntities(Drawing& d, const Content& c, const std::vector<Entity>& entities, const Xform& t, int depth);

// Every entity counts as one primitive, even a type drawn as nothing.
void AddEntity(Drawing& d, const Content& c, const Entity& e, const Xform& t, int depth)
{
    d.Count(1);
    const P at{Get(e, 10, 0), Get(e, 20, 0)};
    if (e.Type == "LINE") {
        d.Count(2);
        d.Lines.push_back({t(at), t({Get(e, 11, 0), Get(e, 21, 0)})});
    } else if (e.Type == "CIRCLE") {
        const double r = Get(e, 40, 0);
        AddArc(d, t, at, r, r, 0, 0, 2 * Pi);
    } else if (e.Type == "ARC") {
        const double r = Get(e, 40, 0);
        // ARC angles are in degrees. From 350 to 10, fmod gives −340, which becomes a 20-degree
        // sweep. Equal angles give 0, which becomes a full circle.
        const double from = Get(e, 50, 0), to = Get(e, 51, 360);
        double sweep = std::fmod(to - from, 360.0);
        if (sweep <= 0)
            sweep += 360;
        AddArc(d, t, at, r, r, 0, from * Pi / 180, sweep * Pi / 180);
    } else if (e.Type == "ELLIPSE") {
        // Codes 11/21 give the major axis end relative to the centre, code 40 the minor-to-major
        // ratio, and codes 41/42 the start and end parameters in radians.
        const double mx = Get(e, 11, 0), my = Get(e, 21, 0);
        const double major = std::hypot(mx, my);
        const double from = Get(e, 41, 0), to = Get(e, 42, 2 * Pi);
        double sweep = std::fmod(to - from, 2 * Pi);
        if (sweep <= 1e-12)
            sweep += 2 * Pi;
        AddArc(d, t, at, major, major * Get(e, 40, 1), std::atan2(my, mx), from, sweep);
    } else if (e.Type == "LWPOLYLINE") {
        std::vector<std::pair<P, double>> v;
        for (const Pair& p : e.Codes) {
            if (p.Code == 10)
                v.push_back({{Number(p.Value), 0}, 0});
            else if (p.Code == 20 && !v.empty())
                v.back().first.y = Number(p.Value);
            else if (p.Code == 42 && !v.empty())
                v.back().second = Number(p.Value);
        }
        // Bit 1 of code 70 marks a closed outline.
        AddBulgedPolyline(d, t, std::move(v), int(Get(e, 70, 0)) & 1);
    } else if (e.Type == "POLYLINE") {
        const int flags = int(Get(e, 70, 0));
        if (flags & (16 | 64)) // meshes and face sets are not outlines
            return;
        std::vector<std::pair<P, double>> v;
        for (const Entity& vertex : e.Vertices)
            v.push_back({{Get(vertex, 10, 0), Get(vertex, 20, 0)}, Get(vertex, 42, 0)});
        AddBulgedPolyline(d, t, std::move(v), flags & 1);
    } else if (e.Type == "SPLINE") {
        AddSpline(d, t, e);
    } else if (e.Type == "TEXT") {
        AddText(d, t, at, Get(e, 40, 0), std::string(GetText(e, 1)), false);
    } else if (e.Type == "MTEXT") {
        // MTEXT splits long text into code-3 chunks before the final code-1 chunk; they are joined
        // in that order.
        std::string raw;
        for (const Pair& p : e.Codes)
            if (p.Code == 3)
                raw += p.Value;
        raw += GetText(e, 1);
        AddText(d, t, at, Get(e, 40, 0), PlainText(raw), true);
    } else if (e.Type == "INSERT") {
        const auto block = c.Blocks.find(GetText(e, 2));
        // An unknown block name draws nothing.
        if (block == c.Blocks.end() || depth >= MaxBlockDepth)
            return;
        const double sx = Get(e, 41, 1), sy = Get(e, 42, 1), rot = Get(e, 50, 0) * Pi / 180;
        const double cr = std::cos(rot), sr = std::sin(rot);
        // Block base point to the origin, scaled, turned, moved to the insertion point.
        Xform place{cr * sx, -sr * sy, sr * sx, cr * sy, 0, 0};
        const P base = place({block->second.BaseX, block->second.BaseY});
        place.e = at.x - base.x;
        place.f = at.y - base.y;
        // The insert's placement applies first, then the transform of the entities around it.
        AddEntities(d, c, block->second.Entities, t.Then(place), depth + 1);
    }
}

void AddEntities(Drawing& d, const Content& c, const std::vector<Entity>& entities, const Xform& t, int depth)
{
    for (const Entity& e : entities)
        AddEntity(d, c, e, t, depth);
}

// Allows 0.6 × height per character on the longest line, counting only UTF-8 lead bytes. For
// "ab\nxyz" at height 10 that is 18.
double TextWidth(const Text& t)
{
    size_t longest = 0, current = 0;
    for (char ch : t.Value) {
        current = ch == '\n' ? 0 : current + ((uint8_t(ch) & 0xC0) != 0x80);
        longest = std::max(longest, current);
    }
    return t.Height * 0.6 * double(longest);
}

// Lines sit 1.2 × height apart, both here and when drawn.
size_t TextLines(const Text& t) { return size_t(std::count(t.Value.begin(), t.Value.end(), '\n')) + 1; }

} // namespace

// A zero byte in the first 32 bytes marks a binary file. The picture is drawn on a 32-bit surface
// and returned as 24 bits with an empty mask.
DecodedPicture DecodeDxf(std::span<const uint8_t> data, int longSide)
{
    if (std::find(data.begin(), data.begin() + std::min<size_t>(data.size(), 32), uint8_t(0)) !=
        data.begin() + std::min<size_t>(data.size(), 32))
        throw Error("DXF: binary drawing files cannot be read; save the drawing as ASCII");
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    const Content content = ReadContent(ReadPairs(text));
    Drawing drawing;
    AddEntities(drawing, content, content.Entities, Xform{}, 0);

    // The extent of everything drawn, texts by an estimate of their boxes.
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    auto extend = [&](P p) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    };
    for (const auto& line : drawing.Lines)
        for (P p : line)
            extend(p);
    for (const Text& t : drawing.Texts) {
        extend(t.At);
        // The estimated bottom-right corner of the text box, below its top since y points up.
        extend({t.At.x + TextWidth(t), t.At.y - t.Height * double(TextLines(t)) * 1.2});
    }
    // When no finite point was seen, minX is still HUGE_VAL and the comparison fails.
    if (!(minX <= maxX))
        throw Error("DXF: the drawing holds nothing this program can draw");
    const double spanX = maxX - minX, spanY = maxY - minY, longest = std::max(spanX, spanY);
    if (!std::isfinite(longest))
        throw Error("DXF: the drawing's coordinates are out of range");
    // The longer span maps to longSide − 2 × Margin. A lone point, with span 0, uses scale 1.
    const double scale = longest > 0 ? (longSide - 2 * Margin) / longest : 1;
    // For spans of 200 by 100 at longSide 3000, the scale is 14.8, giving width 3000 and height
    // 1480 + 40 = 1520. With both spans 0, both sides are longSide.
    auto side = [&](double span) { return span >= longest ? longSide : std::max(1, int(std::lround(span * scale))) + 2 * Margin; };
    const int width = side(spanX), height = side(spanY);
    // Checked against 4 bytes per pixel before the 32-bit surface is allocated.
    CheckPictureSize(width, height, uint64_t(width) * uint64_t(height) * 4);

    Dib surface(width, height, 32);
    Canvas canvas(surface);
    canvas.FillRect(Rect{0, 0, width, height}, Rgb(255, 255, 255));
    canvas.pen.Color = Rgb(0, 0, 0);
    canvas.pen.Width = PenWidth;
    // Drawing units to pixels; the drawing's y axis points up.
    auto toPixel = [&](P p) {
        // Clamping keeps the rounded values within int32 range.
        const double x = std::clamp(Margin + (p.x - minX) * scale, -1e6, 1e6);
        const double y = std::clamp(height - Margin - (p.y - minY) * scale, -1e6, 1e6);
        return Point{int32_t(std::lround(x)), int32_t(std::lround(y))};
    };
    for (const auto& line : drawing.Lines) {
        std::vector<Point> points;
        for (P p : line)
            if (std::isfinite(p.x) && std::isfinite(p.y))
                points.push_back(toPixel(p));
        // A one-point line is doubled so Polyline has a segment to draw.
        if (points.size() == 1)
            points.push_back(points.front());
        if (!points.empty()) {
            canvas.Polyline(points);
            // The pen stops short of the last point; put it on.
            canvas.MoveTo(points.back().x, points.back().y);
            canvas.LineTo(points.back().x + 1, points.back().y);
        }
    }
    canvas.font.PixelsPerInch = 72;
    canvas.font.Color = Rgb(0, 0, 0);
    for (const Text& t : drawing.Texts) {
        // Text height in pixels, at most longSide. Below 3 pixels it is skipped.
        const int pixels = int(std::lround(std::min(t.Height * scale, double(longSide))));
        if (pixels < 3 || !std::isfinite(t.At.x) || !std::isfinite(t.At.y))
            continue;
        canvas.font.Size = pixels;
        const Point at = toPixel(t.At);
        size_t start = 0;
        // Runs one line past a trailing '\n', drawing an empty string there.
        for (int lineNo = 0; start <= t.Value.size(); ++lineNo) {
            const size_t end = std::min(t.Value.find('\n', start), t.Value.size());
            canvas.TextOut(at.x, at.y + int(std::lround(lineNo * pixels * 1.2)), std::string_view(t.Value).substr(start, end - start));
            start = end + 1;
        }
    }
    DecodedPicture out;
    // The surface is fully opaque, so Mask stays empty.
    out.Picture = surface.To24Bit();
    return out;
}

} // namespace morvaine::codecs
