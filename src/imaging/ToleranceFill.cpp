// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ToleranceFill.h"

#include "platform/Error.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace morvaine {

namespace {

// The region test works on bits laid out like the mask's rows (most
// significant bit first), eight pixels a byte: a colour bit per pixel, made
// once per row when the fill first reaches it, and the mask bit.
class FillRegion {
public:
    FillRegion(const Dib& picture, Dib& mask, ColorRef seed, int tolerance, bool fillOne)
        : picture_(picture), width_(picture.Width()), height_(picture.Height()), stride_(size_t(mask.Stride())),
          mask_(mask.Bits()), fillOne_(fillOne), colour_(stride_ * size_t(height_)), ready_(size_t(height_))
    {
        const int channel[3] = {BlueOf(seed), GreenOf(seed), RedOf(seed)};
        for (int i = 0; i < 3; ++i) {
            low_[i] = uint8_t(std::max(0, channel[i] - tolerance));
            span_[i] = uint8_t(std::min(255, channel[i] + tolerance) - low_[i]);
        }
    }

    bool Open(int x, int y) { return (OpenByte(y, size_t(x) >> 3) << (x & 7)) & 0x80; }

    // The leftmost and rightmost pixels of the open run through x, x itself
    // taken as open.
    int ExtendLeft(int y, int x)
    {
        while (x > 0) {
            if ((x & 7) == 0 && x >= 8 && OpenByte(y, size_t(x >> 3) - 1) == 0xFF) {
                x -= 8;
                continue;
            }
            if (!Open(x - 1, y))
                break;
            --x;
        }
        return x;
    }
    int ExtendRight(int y, int x)
    {
        while (x < width_ - 1) {
            const int next = x + 1;
            if ((next & 7) == 0 && next + 8 <= width_ && OpenByte(y, size_t(next >> 3)) == 0xFF) {
                x += 8;
                continue;
            }
            if (!Open(next, y))
                break;
            x = next;
        }
        return x;
    }

    void Paint(int y, int xl, int xr)
    {
        uint8_t* row = MaskRow(y);
        for (int x = xl; x <= xr;) {
            if ((x & 7) == 0 && x + 7 <= xr) {
                const int bytes = (xr + 1 - x) >> 3;
                std::memset(row + (x >> 3), fillOne_ ? 0xFF : 0x00, size_t(bytes));
                x += bytes * 8;
                continue;
            }
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            row[x >> 3] = fillOne_ ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
            ++x;
        }
    }

    int Height() const { return height_; }

    // The first open pixel in [x, xr] of row y, or xr + 1.
    int NextOpen(int y, int x, int xr)
    {
        while (x <= xr) {
            if ((x & 7) == 0 && OpenByte(y, size_t(x >> 3)) == 0) {
                x += 8;
                continue;
            }
            if (Open(x, y))
                return x;
            ++x;
        }
        return xr + 1;
    }

private:
    const Dib& picture_;
    int width_, height_;
    size_t stride_;
    uint8_t* mask_;
    bool fillOne_;
    uint8_t low_[3], span_[3];
    std::vector<uint8_t> colour_;
    std::vector<bool> ready_;

    uint8_t* MaskRow(int y) { return mask_ + size_t(height_ - 1 - y) * stride_; }

    uint8_t OpenByte(int y, size_t index)
    {
        const uint8_t m = MaskRow(y)[index];
        return ColourRow(y)[index] & (fillOne_ ? uint8_t(~m) : m);
    }

    const uint8_t* ColourRow(int y)
    {
        uint8_t* bits = colour_.data() + size_t(y) * stride_;
        if (ready_[size_t(y)])
            return bits;
        ready_[size_t(y)] = true;
        const uint8_t* p = picture_.Row(y);
        const uint8_t lb = low_[0], lg = low_[1], lr = low_[2];
        const uint8_t sb = span_[0], sg = span_[1], sr = span_[2];
        int x = 0;
        for (size_t i = 0; x < width_; ++i) {
            uint8_t byte = 0;
            for (int k = 0; k < 8; ++k, ++x, p += 3) {
                if (x >= width_)
                    break; // padding bits stay closed
                const bool in = uint8_t(p[0] - lb) <= sb && uint8_t(p[1] - lg) <= sg && uint8_t(p[2] - lr) <= sr;
                byte = uint8_t(byte | (in << (7 - k)));
            }
            bits[i] = byte;
        }
        return bits;
    }
};

struct Span {
    int xl, xr, y;
};

} // namespace

void ToleranceFill(const Dib& picture, Dib& mask, int px, int py, int tolerance, ColorRef fill)
{
    if (mask.BitCount() != 1 || mask.Width() != picture.Width() || mask.Height() != picture.Height())
        throw Error("The mask does not fit the picture.");
    if (px < 0 || py < 0 || px >= picture.Width() || py >= picture.Height())
        return;
    // The colour test reads 24-bit rows; other depths are converted once.
    Dib converted;
    const Dib& source = picture.BitCount() == 24 ? picture : (converted = picture.To24Bit());
    // Which mask index means the fill colour: the table decides, not the bit.
    const auto& table = mask.Palette();
    const bool whiteIsOne = table.size() < 2 || table[1].ToColorRef() == 0xFFFFFF || table[0].ToColorRef() != 0xFFFFFF;
    const bool fillOne = (fill == 0xFFFFFF) == whiteIsOne;

    FillRegion region(source, mask, source.GetPixel(px, py), std::clamp(tolerance, 0, 127), fillOne);
    std::vector<Span> pending;
    const int xl = region.ExtendLeft(py, px), xr = region.ExtendRight(py, px);
    region.Paint(py, xl, xr);
    pending.push_back({xl, xr, py});
    // A run is painted as soon as it is found, so no run is listed twice.
    while (!pending.empty()) {
        const Span s = pending.back();
        pending.pop_back();
        for (const int ny : {s.y + 1, s.y - 1}) {
            if (ny < 0 || ny >= region.Height())
                continue;
            for (int x = region.NextOpen(ny, s.xl, s.xr); x <= s.xr; x = region.NextOpen(ny, x, s.xr)) {
                const int a = region.ExtendLeft(ny, x), b = region.ExtendRight(ny, x);
                region.Paint(ny, a, b);
                pending.push_back({a, b, ny});
                x = b + 2;
            }
        }
    }
}

} // namespace morvaine
