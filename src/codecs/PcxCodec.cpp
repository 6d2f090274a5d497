// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace morvaine::codecs {

namespace {

unsigned Le16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

[[noreturn]] void Truncated() { throw Error("PCX: the file is truncated"); }

// The run-length stream: a byte with its two top bits set repeats the next
// byte by its low six bits. Runs may go on across line ends.
class RleReader {
public:
    RleReader(std::span<const uint8_t> data, bool compressed) : data_(data), compressed_(compressed) {}

    void ReadLine(uint8_t* out, size_t length)
    {
        size_t done = 0;
        while (done < length) {
            if (run_ > 0) {
                const size_t n = std::min(run_, length - done);
                std::memset(out + done, value_, n);
                run_ -= n;
                done += n;
                continue;
            }
            if (pos_ >= data_.size())
                Truncated();
            const uint8_t b = data_[pos_++];
            if (compressed_ && (b & 0xC0) == 0xC0) {
                if (pos_ >= data_.size())
                    Truncated();
                run_ = b & 0x3F;
                value_ = data_[pos_++];
            } else {
                out[done++] = b;
            }
        }
    }

private:
    std::span<const uint8_t> data_;
    bool compressed_;
    size_t pos_ = 128;
    size_t run_ = 0;
    uint8_t value_ = 0;
};

} // namespace

DecodedPicture DecodePcx(std::span<const uint8_t> data)
{
    if (data.size() < 128)
        Truncated();
    const uint8_t* h = data.data();
    if (h[0] != 0x0A || h[2] > 1)
        throw Error("PCX: the file is not a PCX picture");
    const int bits = h[3];
    const int64_t width = int64_t(Le16(h + 8)) - int64_t(Le16(h + 4)) + 1;
    const int64_t height = int64_t(Le16(h + 10)) - int64_t(Le16(h + 6)) + 1;
    const int planes = h[65];
    const size_t bytesPerLine = Le16(h + 66);

    // The kinds in use: 1 bit in 1 to 4 planes, 2 and 4 bits in one plane,
    // 8 bits in one (palette), three (RGB) or four (RGBA) planes.
    const bool known = (bits == 1 && planes >= 1 && planes <= 4) || ((bits == 2 || bits == 4) && planes == 1) ||
                       (bits == 8 && (planes == 1 || planes == 3 || planes == 4));
    if (!known)
        throw Error("PCX: " + std::to_string(bits) + " bits in " + std::to_string(planes) +
                    " planes are not supported");
    CheckPictureSize(width, height, uint64_t(bytesPerLine) * uint64_t(planes) + uint64_t(width) * 4 +
                                        (planes == 4 ? uint64_t(width) * uint64_t(height) / 8 + uint64_t(height) * 4 : 0));
    if (bytesPerLine < size_t((width * bits + 7) / 8))
        throw Error("PCX: the line length is shorter than the picture's width");

    // The palette: 16 colours in the header; 256 at the end behind 0x0C for
    // one 8-bit plane, grey when it is missing.
    std::vector<uint8_t> palette(256 * 3);
    if (bits == 8 && planes == 1) {
        if (data.size() >= 128 + 769 && data[data.size() - 769] == 0x0C)
            std::memcpy(palette.data(), data.data() + data.size() - 768, 768);
        else
            for (int i = 0; i < 256; ++i)
                palette[size_t(i) * 3] = palette[size_t(i) * 3 + 1] = palette[size_t(i) * 3 + 2] = uint8_t(i);
    } else {
        std::memcpy(palette.data(), h + 16, 48);
        // One-bit pictures whose header leaves the palette empty are black and white.
        if (bits == 1 && planes == 1 && std::all_of(h + 16, h + 22, [](uint8_t v) { return v == 0; }))
            std::memset(palette.data() + 3, 0xFF, 3);
    }

    // The fewest bytes the lines can take, two for every run of 63, so a
    // short file is refused before its picture is made.
    const uint64_t lineBytes = uint64_t(bytesPerLine) * uint64_t(planes) * uint64_t(height);
    if (data.size() - 128 < (h[2] == 1 ? (lineBytes + 62) / 63 * 2 : lineBytes))
        Truncated();

    DecodedPicture out;
    out.Picture = Dib(int(width), int(height), 24);
    const int w = int(width);
    const int16_t dpiX = int16_t(Le16(h + 12)), dpiY = int16_t(Le16(h + 14));
    if (dpiX > 0 && dpiY > 0) {
        out.Picture.XPelsPerMeter = PelsPerMeterFromInch(dpiX);
        out.Picture.YPelsPerMeter = PelsPerMeterFromInch(dpiY);
    }
    RleReader reader(data, h[2] == 1);
    std::vector<uint8_t> line(bytesPerLine * size_t(planes));
    std::vector<uint8_t> bgra(planes == 4 ? size_t(w) * 4 : 0);
    AlphaRows alpha(out.Picture);
    for (int y = 0; y < int(height); ++y) {
        reader.ReadLine(line.data(), line.size());
        uint8_t* row = out.Picture.Row(y);
        if (bits == 8 && planes >= 3) {
            const uint8_t* r = line.data();
            const uint8_t* g = r + bytesPerLine;
            const uint8_t* b = g + bytesPerLine;
            if (planes == 3) {
                for (int x = 0; x < w; ++x)
                    row[3 * x] = b[x], row[3 * x + 1] = g[x], row[3 * x + 2] = r[x];
            } else {
                const uint8_t* a = b + bytesPerLine;
                for (int x = 0; x < w; ++x)
                    bgra[4 * size_t(x)] = b[x], bgra[4 * size_t(x) + 1] = g[x], bgra[4 * size_t(x) + 2] = r[x],
                                      bgra[4 * size_t(x) + 3] = a[x];
                alpha.AddRow(y, bgra.data());
            }
            continue;
        }
        for (int x = 0; x < w; ++x) {
            unsigned index = 0;
            if (bits == 8) {
                index = line[size_t(x)];
            } else if (bits == 1) {
                // Plane p gives bit p of the colour index.
                for (int p = 0; p < planes; ++p)
                    index |= unsigned((line[size_t(p) * bytesPerLine + size_t(x >> 3)] >> (7 - (x & 7))) & 1) << p;
            } else {
                const int perByte = 8 / bits;
                const uint8_t byte = line[size_t(x / perByte)];
                index = (byte >> (8 - bits * (x % perByte + 1))) & ((1u << bits) - 1);
            }
            const uint8_t* c = palette.data() + size_t(index) * 3;
            row[3 * x] = c[2], row[3 * x + 1] = c[1], row[3 * x + 2] = c[0];
        }
    }
    out.Mask = alpha.TakeMask();
    return out;
}

} // namespace morvaine::codecs
