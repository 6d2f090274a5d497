// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Canvas.h"

#include "platform/FontEngine.h"
#include "platform/Parallel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace morvaine {

namespace {

// Surface pixels keep blue in the low byte, green in the next and red in the third. This top byte
// marks a pixel as opaque.
constexpr uint32_t Opaque = 0xFF000000u;

// How one axis of a stretch maps destination indices to source indices, for
// the visible destination span only.
struct AxisMap {
    enum Kind { Nearest, Box, Linear } kind = Nearest;
    std::vector<int32_t> start;  // first source index
    std::vector<int32_t> extra;  // Box: count; Linear: weight of start + 1 (0..256)
    // Sum is the divisor one column or row contributes: the Box count, 256 for Linear's
    // fixed-point weights, or 1 for Nearest.
    uint32_t Sum(size_t i) const { return kind == Box ? uint32_t(extra[i]) : kind == Linear ? 256u : 1u; }
    uint32_t MaxSum() const
    {
        // MaxSum bounds the sums StretchRows can build, and StretchRows uses it to choose 32- or
        // 64-bit accumulators.
        return kind == Box ? uint32_t(*std::max_element(extra.begin(), extra.end())) : kind == Linear ? 256u : 1u;
    }
    // minSrc and maxSrc let RowSource expand only the source columns the visible span reads.
    int32_t minSrc = 0, maxSrc = 0; // inclusive source range touched

    // dest: full destination length; first/count: the visible part of it.
    AxisMap(int64_t dest, int64_t src, int64_t first, int64_t count, StretchMode mode)
    {
        // Halftone averages only when shrinking, and Smooth also interpolates when enlarging.
        // Equal sizes and all other modes pick source pixels directly.
        if (mode == StretchMode::Halftone || mode == StretchMode::Smooth) {
            if (src > dest)
                kind = Box;
            else if (src < dest && mode == StretchMode::Smooth)
                kind = Linear;
        }
        start.resize(count);
        if (kind != Nearest)
            extra.resize(count);
        for (int64_t i = 0; i < count; ++i) {
            const int64_t d = first + i;
            switch (kind) {
            case Nearest:
                // Nearest takes the source pixel under each destination pixel's centre, floor((d +
                // 0.5) * src / dest). Shrinking 4 to 2: d = 0 gives 1, and d = 1 gives 3.
                start[i] = int32_t((2 * d + 1) * src / (2 * dest));
                break;
            case Box: {
                // Box covers source pixels [d*src/dest, (d+1)*src/dest), at least one. Shrinking 5
                // to 2: d = 0 gives start 0 with count 2, and d = 1 gives start 2 with count 3.
                const int64_t a = d * src / dest, b = (d + 1) * src / dest;
                start[i] = int32_t(a);
                extra[i] = int32_t(std::max<int64_t>(1, b - a));
                break;
            }
            case Linear: {
                // Pixel centres: source = (d + 0.5) * src / dest - 0.5, in 1/256 units.
                int64_t pos = (2 * d + 1) * src * 256 / (2 * dest) - 128;
                // Destination pixels left of the first source centre clamp to source 0 with weight
                // 0. Enlarging 2 to 4, d = 0 gives 64 - 128 < 0, hence 0. d = 1 gives 192 - 128 =
                // 64: source 0, with weight 64 on source 1.
                if (pos < 0)
                    pos = 0;
                int64_t i0 = pos >> 8, f = pos & 255;
                // At or past the last source pixel the weight drops to 0, so start + 1 is not read
                // beyond src - 1. In the same example d = 3 gives pos 320 and i0 = 1 = src - 1, so
                // f becomes 0.
                if (i0 >= src - 1) {
                    i0 = src - 1;
                    f = 0;
                }
                start[i] = int32_t(i0);
                extra[i] = int32_t(f);
                break;
            }
            }
        }
        // Each kind's start grows with d, so the first and last entries bound the source range.
        minSrc = start.empty() ? 0 : start.front();
        maxSrc = start.empty() ? 0 : start.back();
        if (kind == Box && !start.empty())
            maxSrc = start.back() + extra.back() - 1;
        // Linear reads start + 1 only when its weight is non-zero, and never past src - 1.
        if (kind == Linear && !start.empty() && extra.back() > 0)
            maxSrc = std::min<int32_t>(int32_t(src - 1), start.back() + 1);
    }
};

// Reads source rows as 32-bit pixels or, for 24- and 32-bit pictures, in place.
class RowSource {
public:
    RowSource(const Dib& dib, const std::vector<RgbQuad>* palette, int32_t minX, int32_t maxX)
        : dib_(dib), palette_(palette), minX_(minX)
    {
        // 24-bit rows and 32-bit pixel formats are read in place. Every other format is expanded
        // into buffer_ one row at a time, covering only columns minX..maxX as four-byte pixels.
        direct_ = dib.BitCount() == 24 || dib.Format() == PixelFormat::Bits32;
        bpp_ = dib.BitCount() == 24 ? 3 : 4;
        if (!direct_)
            buffer_.resize(size_t(maxX - minX + 1));
    }
    int Bpp() const { return bpp_; }
    int BitCount() const { return dib_.BitCount(); }
    bool Direct() const { return direct_; }
    const uint8_t* RawRow(int y) const { return dib_.Row(y); }
    // The colour table as opaque surface pixels (unused entries black).
    std::vector<uint32_t> PaletteTable() const
    {
        std::vector<uint32_t> table(256, Opaque);
        const std::vector<RgbQuad>& pal = palette_ ? *palette_ : dib_.Palette();
        for (size_t i = 0; i < pal.size() && i < 256; ++i)
            table[i] = (uint32_t(pal[i].Red) << 16) | (uint32_t(pal[i].Green) << 8) | pal[i].Blue | Opaque;
        return table;
    }
    // Pointer such that pixel x starts at p + x * Bpp() (bytes blue, green, red).
    const uint8_t* Row(int y)
    {
        if (direct_)
            return dib_.Row(y);
        // Consecutive requests for the same row reuse the expansion instead of decoding it again.
        if (y != cached_) {
            dib_.ExpandRow(y, minX_, int(buffer_.size()), buffer_.data(), palette_);
            cached_ = y;
        }
        // The pointer is moved back by minX pixels so callers index with absolute source x; only x
        // from minX to maxX lies in the buffer.
        return reinterpret_cast<const uint8_t*>(buffer_.data()) - size_t(minX_) * 4;
    }

private:
    const Dib& dib_;
    const std::vector<RgbQuad>* palette_;
    int32_t minX_;
    bool direct_;
    int bpp_;
    int cached_ = -1;
    std::vector<uint32_t> buffer_;
};

// Nearest-neighbour gather of one row.
template <int Bpp>
void GatherRow(const uint8_t* src, const int32_t* xmap, int n, uint32_t* out)
{
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = src + size_t(xmap[i]) * Bpp;
        // Four-byte pixels are copied as one word and forced opaque whatever their fourth byte
        // held. Three-byte pixels are assembled from blue, green and red.
        if constexpr (Bpp == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            out[i] = v | Opaque;
        } else {
            out[i] = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | Opaque;
        }
    }
}

// Nearest-neighbour gather of one row of a palette picture.
template <int Bits>
void GatherIndexedRow(const uint8_t* src, const int32_t* xmap, int n, const uint32_t* table, uint32_t* out)
{
    for (int i = 0; i < n; ++i) {
        const uint32_t x = uint32_t(xmap[i]);
        uint32_t index;
        // Indices come straight from the packed row. A 4-bit pixel with even x sits in the high
        // nibble, and a 1-bit pixel with x = 0 sits in the top bit.
        if constexpr (Bits == 8)
            index = src[x];
        else if constexpr (Bits == 4)
            index = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
        else
            index = (src[x >> 3] >> (7 - (x & 7))) & 1;
        out[i] = table[index];
    }
}

// Horizontal pass: weighted channel sums (blue, green, red) per visible
// column, stored into out or, with Add, added to it.
template <int Bpp, bool Add, typename T, typename E>
void HorizontalRow(const E* src, const AxisMap& xm, T* out)
{
    // T is the accumulator type and E the element type: bytes of a source row, or the 16-bit
    // column sums of a Box shrink.
    const int n = int(xm.start.size());
    const int32_t* st = xm.start.data();
    auto put = [out](int i, uint32_t b, uint32_t g, uint32_t r) {
        if constexpr (Add) {
            out[3 * i] += b;
            out[3 * i + 1] += g;
            out[3 * i + 2] += r;
        } else {
            out[3 * i] = b;
            out[3 * i + 1] = g;
            out[3 * i + 2] = r;
        }
    };
    switch (xm.kind) {
    case AxisMap::Nearest:
        for (int i = 0; i < n; ++i) {
            const E* p = src + size_t(st[i]) * Bpp;
            put(i, p[0], p[1], p[2]);
        }
        break;
    case AxisMap::Box: {
        const int32_t* cnt = xm.extra.data();
        for (int i = 0; i < n; ++i) {
            const E* p = src + size_t(st[i]) * Bpp;
            // Each channel is a raw sum of c neighbouring pixels; Finish later divides it by c
            // times the vertical weight.
            uint32_t b = p[0], g = p[1], r = p[2];
            const int c = cnt[i];
            // Most shrinks take two or three source pixels per column.
            if (c == 2) {
                b += p[Bpp];
                g += p[Bpp + 1];
                r += p[Bpp + 2];
            } else {
                for (int k = 1; k < c; ++k) {
                    p += Bpp;
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
            }
            put(i, b, g, r);
        }
        break;
    }
    case AxisMap::Linear: {
        const int32_t* w = xm.extra.data();
        for (int i = 0; i < n; ++i) {
            const E* p = src + size_t(st[i]) * Bpp;
            const uint32_t w1 = uint32_t(w[i]), w0 = 256 - w1;
            // The result is scaled by 256 because w0 + w1 = 256, and a zero weight is shifted left
            // 8 bits to match without reading p[Bpp]. For example, bytes 10 and 30 with w1 = 64
            // give 10*192 + 30*64 = 3840 = 15 * 256.
            if (w1 == 0)
                put(i, uint32_t(p[0]) << 8, uint32_t(p[1]) << 8, uint32_t(p[2]) << 8);
            else
                put(i, p[0] * w0 + p[Bpp] * w1, p[1] * w0 + p[Bpp + 1] * w1, p[2] * w0 + p[Bpp + 2] * w1);
            // (sums of up to 257 rows of bytes stay below 2^16 and 256 x that below 2^32)
        }
        break;
    }
    }
}

// Produces the stretched pixels of one destination row at a time, for the
// visible columns. Each instance belongs to one thread.
class StretchRows {
public:
    StretchRows(const Dib& src, const std::vector<RgbQuad>* palette, const AxisMap& xm, const AxisMap& ym)
        : xm_(xm), ym_(ym), source_(src, palette, xm.minSrc, xm.maxSrc), n_(int(xm.start.size()))
    {
        // When both axes pick pixels directly, rows are gathered with no sums. Palette pictures of
        // 1, 4 or 8 bits then read their indices straight from the raw row through table_.
        nearest_ = xm.kind == AxisMap::Nearest && ym.kind == AxisMap::Nearest;
        if (nearest_) {
            if (src.BitCount() <= 8)
                table_ = source_.PaletteTable();
            return;
        }
        // Sums stay in 32 bits unless a destination pixel gathers a huge area.
        wide_ = uint64_t(xm.MaxSum()) * ym.MaxSum() * 255 >= (uint64_t(1) << 32);
        const size_t len = size_t(3) * n_;
        h0_.resize(len);
        h1_.resize(len);
        if (wide_)
            acc64_.resize(len);
        else
            acc32_.resize(len);
        // columns_ holds one 16-bit vertical sum per source byte. 257 rows of 255 reach exactly
        // 65,535, hence the 257-row limit.
        if (ym.kind == AxisMap::Box && ym.MaxSum() <= 257 && !wide_)
            columns_.resize(size_t(xm.maxSrc - xm.minSrc + 1) * source_.Bpp());
    }

    // Row i of the visible span (index into ym.start) into out[0 .. n).
    void Produce(int i, uint32_t* out)
    {
        // sy is the first source row of destination row i: the nearest row, the first row of a
        // Box, or the upper row of a Linear pair.
        const int32_t sy = ym_.start[size_t(i)];
        if (nearest_) {
            if (!table_.empty()) {
                const uint8_t* raw = source_.RawRow(sy);
                switch (source_.BitCount()) {
                case 1: GatherIndexedRow<1>(raw, xm_.start.data(), n_, table_.data(), out); break;
                case 4: GatherIndexedRow<4>(raw, xm_.start.data(), n_, table_.data(), out); break;
                default: GatherIndexedRow<8>(raw, xm_.start.data(), n_, table_.data(), out); break;
                }
                return;
            }
            // Deeper pictures come through RowSource: 24-bit rows at three bytes per pixel,
            // everything else at four.
            const uint8_t* row = source_.Row(sy);
            if (source_.Bpp() == 3)
                GatherRow<3>(row, xm_.start.data(), n_, out);
            else
                GatherRow<4>(row, xm_.start.data(), n_, out);
            return;
        }
        const uint32_t ysum = ym_.Sum(size_t(i));
        switch (ym_.kind) {
        case AxisMap::Nearest:
            // With Nearest rows, one horizontal pass over the chosen source row is divided only by
            // the column weights, since ysum is 1.
            Finish(H(sy, -1), ysum, out);
            break;
        case AxisMap::Box: {
            const int count = ym_.extra[size_t(i)];
            // This path needs two or more rows and the columns_ buffer the constructor set up.
            // Otherwise rows are summed after their horizontal passes, in 64 bits when wide_ is
            // set.
            if (count >= 2 && !columns_.empty()) {
                // Sum the rows first: a byte-wise add over whole rows that the
                // compiler vectorises; then one horizontal pass per output row.
                const size_t len = columns_.size(), skip = size_t(xm_.minSrc) * source_.Bpp();
                const uint8_t* row = source_.Row(sy) + skip;
                for (size_t j = 0; j < len; ++j)
                    columns_[j] = row[j];
                for (int k = 1; k < count; ++k) {
                    row = source_.Row(sy + k) + skip;
                    for (size_t j = 0; j < len; ++j)
                        columns_[j] = uint16_t(columns_[j] + row[j]);
                }
                // base is shifted back like RowSource's rows, so HorizontalRow can index it with
                // the absolute offsets in xm_.start.
                const uint16_t* base = columns_.data() - skip;
                if (source_.Bpp() == 3)
                    HorizontalRow<3, false>(base, xm_, acc32_.data());
                else
                    HorizontalRow<4, false>(base, xm_, acc32_.data());
                Finish(acc32_.data(), ysum, out);
            } else if (wide_) {
                // The 64-bit path clears and then adds every row. The 32-bit path stores the first
                // row and adds the rest, which saves the clear.
                std::fill(acc64_.begin(), acc64_.end(), 0);
                for (int k = 0; k < count; ++k)
                    Horizontal<true>(sy + k, acc64_.data());
                Finish(acc64_.data(), ysum, out);
            } else {
                Horizontal<false>(sy, acc32_.data());
                for (int k = 1; k < count; ++k)
                    Horizontal<true>(sy + k, acc32_.data());
                Finish(acc32_.data(), ysum, out);
            }
            break;
        }
        case AxisMap::Linear: {
            const uint32_t w1 = uint32_t(ym_.extra[size_t(i)]), w0 = 256 - w1;
            const uint32_t* a = H(sy, -1);
            if (w1 == 0) {
                Finish(a, 1, out); // the row falls on a source row: no vertical weight
            } else if (wide_) {
                // Passing sy as keep stops the fetch of sy + 1 from evicting row sy, which a still
                // points into.
                const uint32_t* b = H(sy + 1, sy);
                for (size_t j = 0; j < acc64_.size(); ++j)
                    acc64_[j] = uint64_t(a[j]) * w0 + uint64_t(b[j]) * w1;
                Finish(acc64_.data(), ysum, out);
            } else {
                const uint32_t* b = H(sy + 1, sy);
                for (size_t j = 0; j < acc32_.size(); ++j)
                    acc32_[j] = a[j] * w0 + b[j] * w1;
                Finish(acc32_.data(), ysum, out);
            }
            break;
        }
        }
    }

private:
    const AxisMap& xm_;
    const AxisMap& ym_;
    RowSource source_;
    int n_;
    bool nearest_;
    bool wide_ = false;
    std::vector<uint32_t> h0_, h1_, acc32_;
    std::vector<uint32_t> table_; // nearest gathers from palette pictures
    std::vector<uint16_t> columns_; // vertical sums of a shrink, per source byte
    std::vector<uint64_t> acc64_;
    // The source rows whose horizontal passes h0_ and h1_ hold; -1 marks an empty slot.
    int32_t cachedRow_[2] = {-1, -1};

    template <bool Add, typename T>
    void Horizontal(int sy, T* out)
    {
        const uint8_t* row = source_.Row(sy);
        if (source_.Bpp() == 3)
            HorizontalRow<3, Add>(row, xm_, out);
        else
            HorizontalRow<4, Add>(row, xm_, out);
    }

    // Cached horizontal rows for interpolation: neighbouring destination rows
    // share their two source rows. `keep` names a row that must stay cached.
    const uint32_t* H(int sy, int keep)
    {
        // A hit returns the stored pass. A miss overwrites slot 0 unless slot 0 holds keep,
        // otherwise slot 1. Enlarging moves down one source row at a time, so successive
        // destination rows mostly reuse one of the two.
        for (int s = 0; s < 2; ++s)
            if (cachedRow_[s] == sy)
                return s == 0 ? h0_.data() : h1_.data();
        const int s = cachedRow_[0] != keep ? 0 : 1;
        Horizontal<false>(sy, s == 0 ? h0_.data() : h1_.data());
        cachedRow_[s] = sy;
        return s == 0 ? h0_.data() : h1_.data();
    }

    // Divides the sums by their weights, rounding to nearest, as a multiply
    // by a reciprocal: ceil(2^32 / divisor) for 32-bit sums, ceil(2^64 /
    // divisor) for wide ones. Either is exact for flat colour.
    template <typename T>
    void Finish(const T* acc, uint32_t ysum, uint32_t* out)
    {
        const Reciprocals& r = ReciprocalsFor(ysum);
        const uint64_t* recip = r.recip.data();
        const uint64_t* half = r.half.data();
        for (int x = 0; x < n_; ++x) {
            const uint64_t m = recip[x], h = half[x];
            const T* a = acc + 3 * x;
            if constexpr (sizeof(T) == 4) {
                // v is at most 255 times the divisor, so (v + h) * m stays near 255 * 2^32, within
                // 64 bits. For divisor 3 and sum 8: m = 1431655766 and h = 1, and (9 * m) >> 32 =
                // 3, which is 8/3 rounded.
                auto q = [m, h](uint64_t v) { return uint32_t(((v + h) * m) >> 32); };
                out[x] = q(a[0]) | (q(a[1]) << 8) | (q(a[2]) << 16) | Opaque;
            } else {
                auto q = [m, h](uint64_t v) {
                    // m is 0 only for a divisor of 1, where the sum is already the value.
                    // Otherwise the 128-bit product keeps the full (v + h) * m before the shift.
                    return m ? uint32_t((unsigned __int128)(v + h) * m >> 64) : uint32_t(v);
                };
                out[x] = q(a[0]) | (q(a[1]) << 8) | (q(a[2]) << 16) | Opaque;
            }
        }
    }

    // Per-column reciprocals for one vertical weight; a shrink alternates
    // between a few such weights, so a handful are kept.
    struct Reciprocals {
        uint32_t ysum = 0;
        std::vector<uint64_t> recip, half;
    };
    // The slots are reused round-robin. A shrink's row counts alternate between a few values, such
    // as 2 and 3 for 5 to 2, and each gets its own slot.
    Reciprocals recips_[4];
    int nextRecip_ = 0;

    const Reciprocals& ReciprocalsFor(uint32_t ysum)
    {
        // ysum is at least 1 for every kind, so an unused slot, whose ysum is 0, never matches.
        for (const Reciprocals& r : recips_)
            if (r.ysum == ysum)
                return r;
        Reciprocals& r = recips_[nextRecip_];
        nextRecip_ = (nextRecip_ + 1) % 4;
        r.ysum = ysum;
        r.recip.resize(size_t(n_));
        r.half.resize(size_t(n_));
        for (int x = 0; x < n_; ++x) {
            const uint64_t div = uint64_t(xm_.Sum(size_t(x))) * ysum;
            if (wide_)
                r.recip[size_t(x)] = div == 1 ? 0 : ~uint64_t(0) / div + 1;
            else
                r.recip[size_t(x)] = ((uint64_t(1) << 32) + div - 1) / div;
            // half is added before the multiply to round to nearest. For divisor 4 and sum 6, (6 +
            // 2) / 4 gives 2.
            r.half[size_t(x)] = div / 2;
        }
        return r;
    }
};

inline void ApplyRop(Rop rop, const uint32_t* src, uint32_t* dst, int n)
{
    switch (rop) {
    case Rop::SrcCopy: std::memcpy(dst, src, size_t(n) * 4); break;
    case Rop::SrcInvert:
        // SrcInvert masks off the source's top byte, so the XOR keeps the destination's; SrcAnd
        // and SrcPaint combine all 32 bits.
        for (int i = 0; i < n; ++i)
            dst[i] ^= src[i] & ~Opaque;
        break;
    case Rop::SrcAnd:
        for (int i = 0; i < n; ++i)
            dst[i] &= src[i];
        break;
    case Rop::SrcPaint:
        for (int i = 0; i < n; ++i)
            dst[i] |= src[i];
        break;
    }
}

// Work below this many destination pixels stays on the calling thread.
constexpr int64_t ParallelThreshold = 1 << 16;

} // namespace

Canvas::Canvas(uint32_t* pixels, int width, int height, ptrdiff_t strideBytes)
    : base_(reinterpret_cast<uint8_t*>(pixels)), stride_(strideBytes), width_(width), height_(height)
{
    // The clip starts as the whole surface.
    ResetClip();
}

Canvas::Canvas(Dib& dib)
{
    if (dib.BitCount() != 32 || dib.Empty())
        throw Error("A canvas needs a 32-bit bitmap");
    width_ = dib.Width();
    height_ = dib.Height();
    // Row(0) is the top row and later rows lie lower in memory, hence the negative stride.
    base_ = dib.Row(0);
    stride_ = -ptrdiff_t(dib.Stride());
    ResetClip();
}

void Canvas::SetClipRect(const Rect& clip)
{
    // Clips are cut to the surface, so any row or column inside clip_ can be indexed through
    // Scanline.
    clip_ = clip.Intersect(Rect{0, 0, width_, height_});
}

void Canvas::ResetClip()
{
    clip_ = Rect{0, 0, width_, height_};
}

ColorRef Canvas::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0xFFFFFFFF;
    // The opaque byte is dropped before the conversion; positions off the surface return
    // 0xFFFFFFFF instead.
    return PixelToColorRef(Scanline(y)[x] & ~Opaque);
}

void Canvas::FillRect(const Rect& r, ColorRef color)
{
    const Rect c = r.Intersect(clip_);
    if (c.IsEmpty())
        return;
    const uint32_t px = ColorRefToPixel(color) | Opaque;
    for (int y = c.Top; y < c.Bottom; ++y)
        std::fill_n(Scanline(y) + c.Left, c.Width(), px);
}

void Canvas::Plot(int x, int y, uint32_t px, bool xorMode)
{
    if (x < clip_.Left || x >= clip_.Right || y < clip_.Top || y >= clip_.Bottom)
        return;
    uint32_t& d = Scanline(y)[x];
    // Xor mode flips only the colour bits and keeps the destination's top byte; the other mode
    // writes an opaque pixel.
    d = xorMode ? (d ^ (px & ~Opaque)) : (px | Opaque);
}

void Canvas::MoveTo(int x, int y)
{
    pos_ = {x, y};
}

void Canvas::LineTo(int x, int y)
{
    // Bresenham from the current position, the end point excluded.
    int x0 = pos_.x, y0 = pos_.y;
    // dy is kept negative for the all-octant form, where err = dx + dy steers both axes. From
    // (0,0) to (3,1), dx = 3, dy = -1 and err = 2, and the pixels (0,0), (1,0) and (2,1) are
    // plotted.
    const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    const uint32_t px = ColorRefToPixel(pen.Color);
    const bool xorMode = pen.Mode == PenMode::Xor;
    const int w = std::max(1, pen.Width);
    // lo centres a wide pen's square on the line: width 3 covers offsets -1..1, and width 4 covers
    // -1..2.
    const int lo = -(w - 1) / 2;
    for (int step = 0; !(x0 == x && y0 == y); ++step) {
        // Any style other than Solid draws every other step, one pixel on and one off.
        if (pen.Style == PenStyle::Solid || (step & 1) == 0) {
            if (w == 1) {
                Plot(x0, y0, px, xorMode);
            } else {
                for (int oy = 0; oy < w; ++oy)
                    for (int ox = 0; ox < w; ++ox)
                        Plot(x0 + lo + ox, y0 + lo + oy, px, xorMode);
            }
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    // The end point becomes the current position, so a following LineTo draws it as its first
    // pixel.
    pos_ = {x, y};
}

void Canvas::Polyline(std::span<const Point> points)
{
    if (points.empty())
        return;
    // The current position is restored afterwards, so Polyline does not move it; its last point
    // stays unplotted, as LineTo leaves end points out.
    const Point saved = pos_;
    MoveTo(points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i)
        LineTo(points[i].x, points[i].y);
    pos_ = saved;
}

void Canvas::StretchBlt(const Rect& dest, const Dib& src, Rop rop, const std::vector<RgbQuad>* palette)
{
    // This overload uses the canvas's stretchMode member.
    StretchBlt(dest, src, rop, stretchMode, palette);
}

void Canvas::StretchBlt(const Rect& dest, const Dib& src, Rop rop, StretchMode mode, const std::vector<RgbQuad>* palette)
{
    if (src.Empty() || dest.IsEmpty())
        return;
    const Rect vis = dest.Intersect(clip_);
    if (vis.IsEmpty())
        return;
    // Each map covers only the visible span. Its first index is the clipped rectangle's offset
    // inside dest, so clipping does not shift the sampling.
    const AxisMap xm(dest.Width(), src.Width(), vis.Left - dest.Left, vis.Width(), mode);
    const AxisMap ym(dest.Height(), src.Height(), vis.Top - dest.Top, vis.Height(), mode);
    // Only SrcCopy may copy a repeated row; the other operations combine with each row's own old
    // content, so every row is produced and applied itself.
    const bool repeatRows = ym.kind == AxisMap::Nearest && rop == Rop::SrcCopy;
    auto work = [&](int begin, int end) {
        // Each band builds its own StretchRows, as its caches and buffers belong to one thread.
        StretchRows rows(src, palette, xm, ym);
        std::vector<uint32_t> line(size_t(vis.Width()));
        for (int i = begin; i < end; ++i) {
            uint32_t* dst = Scanline(vis.Top + i) + vis.Left;
            // Enlarged rows repeat: copy the one just drawn.
            if (repeatRows && i > begin && ym.start[size_t(i)] == ym.start[size_t(i - 1)]) {
                std::memcpy(dst, Scanline(vis.Top + i - 1) + vis.Left, size_t(vis.Width()) * 4);
                continue;
            }
            if (rop == Rop::SrcCopy) {
                // With SrcCopy, rows are produced straight into the surface without the line
                // buffer.
                rows.Produce(i, dst);
            } else {
                rows.Produce(i, line.data());
                ApplyRop(rop, line.data(), dst, vis.Width());
            }
        }
    };
    // Box shrinks read the whole source, so its area counts too. 100 x 100 visible pixels alone
    // (10,000) stay below 65,536. With a 300 x 300 source shrunk by Box, the cost is 100,000, so
    // the work runs in parallel.
    const int64_t cost = int64_t(vis.Width()) * vis.Height() +
                         (xm.kind == AxisMap::Box || ym.kind == AxisMap::Box ? int64_t(src.Width()) * src.Height() : 0);
    ParallelRows(vis.Height(), cost >= ParallelThreshold, work);
}

void Canvas::MaskedStretchBlt(const Rect& dest, const Dib& picture, StretchMode pictureMode, const Dib& mask,
                              StretchMode maskMode)
{
    if (picture.Empty() || dest.IsEmpty())
        return;
    // With no mask the picture is simply copied in the picture's mode.
    if (mask.Empty()) {
        StretchBlt(dest, picture, Rop::SrcCopy, pictureMode);
        return;
    }
    const Rect vis = dest.Intersect(clip_);
    if (vis.IsEmpty())
        return;
    // The mask is drawn with its two entries exchanged: white where it hides.
    std::vector<RgbQuad> swapped = mask.Palette();
    // Only a 1-bit mask gets the exchanged palette, resized to exactly two entries; other masks
    // keep their own colours.
    if (mask.BitCount() == 1) {
        swapped.resize(2);
        std::swap(swapped[0], swapped[1]);
    }
    const std::vector<RgbQuad>* maskPalette = mask.BitCount() == 1 ? &swapped : nullptr;
    const AxisMap pxm(dest.Width(), picture.Width(), vis.Left - dest.Left, vis.Width(), pictureMode);
    const AxisMap pym(dest.Height(), picture.Height(), vis.Top - dest.Top, vis.Height(), pictureMode);
    const AxisMap mxm(dest.Width(), mask.Width(), vis.Left - dest.Left, vis.Width(), maskMode);
    const AxisMap mym(dest.Height(), mask.Height(), vis.Top - dest.Top, vis.Height(), maskMode);
    auto work = [&](int begin, int end) {
        // Picture and mask have separate maps and modes, so they may differ in size and are each
        // stretched onto dest on their own.
        StretchRows pic(picture, nullptr, pxm, pym);
        StretchRows msk(mask, maskPalette, mxm, mym);
        std::vector<uint32_t> p(size_t(vis.Width())), m(size_t(vis.Width()));
        for (int i = begin; i < end; ++i) {
            uint32_t* dst = Scanline(vis.Top + i) + vis.Left;
            pic.Produce(i, p.data());
            msk.Produce(i, m.data());
            for (int x = 0; x < vis.Width(); ++x)
                dst[x] = (((dst[x] ^ p[x]) & m[x]) ^ p[x]) | Opaque;
        }
    };
    // The mask doubles the per-pixel work, and the picture's area is counted whatever the modes.
    const int64_t cost = int64_t(vis.Width()) * vis.Height() * 2 + int64_t(picture.Width()) * picture.Height();
    ParallelRows(vis.Height(), cost >= ParallelThreshold, work);
}

void Canvas::BlendCoverage(int x, int y, const uint8_t* coverage, int width, int height, ptrdiff_t stride,
                           ColorRef color)
{
    const Rect c = Rect{x, y, x + width, y + height}.Intersect(clip_);
    if (c.IsEmpty())
        return;
    const uint32_t cb = BlueOf(color), cg = GreenOf(color), cr = RedOf(color);
    const uint32_t full = ColorRefToPixel(color) | Opaque;
    for (int py = c.Top; py < c.Bottom; ++py) {
        // cov starts at the clipped corner, offset by how far the clip cut into the coverage
        // rectangle on each side.
        const uint8_t* cov = coverage + (py - y) * stride + (c.Left - x);
        uint32_t* d = Scanline(py) + c.Left;
        const int n = c.Width();
        for (int px = 0; px < n; ++px) {
            // Large text is mostly empty or solid: take those eight at a time.
            if (px + 8 <= n) {
                // Eight coverage bytes are tested as one word: all zero leaves the pixels, and all
                // 0xFF fills them. px += 7 plus the loop's ++px moves on by eight.
                uint64_t run;
                std::memcpy(&run, cov + px, 8);
                if (run == 0) {
                    px += 7;
                    continue;
                }
                if (run == ~uint64_t(0)) {
                    std::fill_n(d + px, 8, full);
                    px += 7;
                    continue;
                }
            }
            const uint32_t a = cov[px];
            if (a == 0)
                continue;
            if (a == 255) {
                d[px] = full;
                continue;
            }
            const uint32_t v = d[px], ia = 255 - a;
            // Each channel blends as (dst * (255 - a) + colour * a + 127) / 255, rounded to
            // nearest. With a = 128, drawing 255 over 0 gives (32640 + 127) / 255 = 128.
            const uint32_t b = ((v & 0xFF) * ia + cb * a + 127) / 255;
            const uint32_t g = (((v >> 8) & 0xFF) * ia + cg * a + 127) / 255;
            const uint32_t r = (((v >> 16) & 0xFF) * ia + cr * a + 127) / 255;
            d[px] = b | (g << 8) | (r << 16) | Opaque;
        }
    }
}

void Canvas::BlendCoverage(int x, int y, const Dib& coverage, ColorRef color)
{
    // Coverage that is empty or not 8 bits per pixel is ignored without drawing.
    if (coverage.Empty() || coverage.BitCount() != 8)
        return;
    // Bottom-up rows: start at the top row and walk backwards.
    BlendCoverage(x, y, coverage.Row(0), coverage.Width(), coverage.Height(), -ptrdiff_t(coverage.Stride()), color);
}

} // namespace morvaine
