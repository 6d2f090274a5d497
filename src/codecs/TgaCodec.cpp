// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace morvaine::codecs {

namespace {

// Reads a 16-bit little-endian value, the byte order of every TGA field.
unsigned Le16(const uint8_t* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

[[noreturn]] void Truncated() { throw Error("TGA: the file is truncated"); }

// One pixel of 15/16, 24 or 32 bits as blue, green, red, alpha.
void ToBgra(const uint8_t* p, int bits, bool alpha, uint8_t* out)
{
    // 5-bit channels become 8-bit by repeating their top bits. Examples: 31 gives 248 | 7 = 255,
    // and 16 gives 128 | 4 = 132. Only 16-bit pixels with alpha use bit 15, as full or no opacity.
    // The default case is 32-bit.
    switch (bits) {
    case 15:
    case 16: {
        const unsigned v = Le16(p);
        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        out[0] = uint8_t(b << 3 | b >> 2);
        out[1] = uint8_t(g << 3 | g >> 2);
        out[2] = uint8_t(r << 3 | r >> 2);
        out[3] = alpha && bits == 16 ? ((v & 0x8000) ? 255 : 0) : 255;
        break;
    }
    case 24:
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
        break;
    default:
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = alpha ? p[3] : 255;
        break;
    }
}

} // namespace

// Checks the 18-byte header and builds a BGRA colour map if there is one. It then decodes raw or
// RLE pixels in file order into one BGRA buffer, reorders them by the origin bits into the bitmap,
// and collects the mask.
DecodedPicture DecodeTga(std::span<const uint8_t> data)
{
    if (data.size() < 18)
        Truncated();
    const uint8_t* h = data.data();
    const int idLength = h[0], mapType = h[1], type = h[2];
    const unsigned mapFirst = Le16(h + 3), mapLength = Le16(h + 5);
    const int mapBits = h[7];
    const int width = int(Le16(h + 12)), height = int(Le16(h + 14));
    const int bits = h[16], descriptor = h[17];
    // Only whether the descriptor's low four bits are nonzero is used.
    const int alphaBits = descriptor & 15;
    const bool rightToLeft = descriptor & 0x10, topDown = descriptor & 0x20;

    const int kind = type & 7; // 1 colour-mapped, 2 true colour, 3 grey
    const bool rle = type & 8;
    // type & ~11 allows only bits 1, 2 and 8, so the accepted types are 1–3 and 9–11. Example:
    // type 10 is RLE true colour, with kind 2 and rle set.
    if ((type & ~11) != 0 || kind < 1 || kind > 3)
        throw Error("TGA: the file is not a TGA picture of a kind this program reads");
    if (mapType > 1 || (kind == 1 && mapType != 1))
        throw Error("TGA: the colour map is invalid");
    const bool bitsOk = kind == 1 ? (bits == 8 || bits == 16) : kind == 2 ? (bits == 15 || bits == 16 || bits == 24 || bits == 32)
                                                                          : (bits == 8 || bits == 16);
    if (!bitsOk)
        throw Error("TGA: " + std::to_string(bits) + " bits per pixel are not supported");
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
        throw Error("TGA: the colour map has an unsupported entry size");

    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    // The BGRA rows and the mask are made beside the bitmap.
    CheckPictureSize(width, height, pixels * 4 + pixels / 8 + uint64_t(height) * 4);

    // Alpha comes from 32-bit pixels, the top bit of 16-bit ones and grey
    // pairs, when the descriptor says they carry it.
    const int entryBits = kind == 1 ? mapBits : bits;
    // A 24-bit or 15-bit entry has no alpha, whatever the descriptor says.
    const bool alpha = alphaBits > 0 && (entryBits == 32 || entryBits == 16);

    size_t pos = 18 + size_t(idLength);
    std::vector<uint8_t> map; // BGRA per entry
    if (mapType == 1) {
        // Entry sizes round up to whole bytes: 15 bits take 2 bytes.
        const size_t entryBytes = size_t(mapBits + 7) / 8;
        if (data.size() < pos + entryBytes * mapLength)
            Truncated();
        if (kind == 1) {
            // The map is indexed directly by the file's colour index. Entries below mapFirst stay
            // zero, and convert refuses any index that points at them.
            map.resize(size_t(mapFirst + mapLength) * 4);
            for (unsigned i = 0; i < mapLength; ++i)
                ToBgra(data.data() + pos + i * entryBytes, mapBits, alpha, map.data() + (mapFirst + i) * 4);
        }
        pos += entryBytes * mapLength;
    }

    const int bytesPerPixel = (bits + 7) / 8;
    // The fewest bytes the pixels can take: a short file is refused before
    // its picture is made. A packet holds at most 128 pixels.
    const uint64_t least = rle ? (pixels + 127) / 128 * uint64_t(1 + bytesPerPixel) : pixels * uint64_t(bytesPerPixel);
    // std::min keeps the subtraction from wrapping when the header and map reach past the end of
    // the data.
    if (data.size() - std::min(data.size(), pos) < least)
        Truncated();
    std::vector<uint8_t> bgra(size_t(pixels) * 4);
    // Pixels in file order into bgra, one file pixel at a time.
    auto convert = [&](const uint8_t* p, uint8_t* out) {
        if (kind == 1) {
            const unsigned index = bits == 8 ? p[0] : Le16(p);
            if (index >= map.size() / 4 || index < mapFirst)
                throw Error("TGA: a pixel refers to a colour the map does not hold");
            std::memcpy(out, map.data() + size_t(index) * 4, 4);
        } else if (kind == 3) {
            out[0] = out[1] = out[2] = p[0];
            // A 16-bit grey pixel with alpha carries its alpha in the second byte.
            out[3] = bits == 16 && alpha ? p[1] : 255;
        } else {
            ToBgra(p, bits, alpha, out);
        }
    };
    const size_t total = size_t(pixels);
    if (!rle) {
        // Dividing the remaining bytes, rather than multiplying the pixel count, keeps the test
        // from overflowing.
        if ((data.size() - pos) / size_t(bytesPerPixel) < total)
            Truncated();
        for (size_t i = 0; i < total; ++i)
            convert(data.data() + pos + i * size_t(bytesPerPixel), bgra.data() + i * 4);
    } else {
        size_t i = 0;
        while (i < total) {
            if (pos >= data.size())
                Truncated();
            const int header = data[pos++];
            // The low seven bits hold the count minus one, so 1 to 128 pixels. A packet that runs
            // past the last pixel is cut short.
            const size_t count = std::min(total - i, size_t(header & 0x7F) + 1);
            // A set top bit marks a run: one pixel value repeated count times. Otherwise count
            // separate pixels follow.
            if (header & 0x80) {
                if (data.size() - pos < size_t(bytesPerPixel))
                    Truncated();
                uint8_t px[4];
                convert(data.data() + pos, px);
                pos += size_t(bytesPerPixel);
                for (size_t k = 0; k < count; ++k, ++i)
                    std::memcpy(bgra.data() + i * 4, px, 4);
            } else {
                if ((data.size() - pos) / size_t(bytesPerPixel) < count)
                    Truncated();
                for (size_t k = 0; k < count; ++k, ++i, pos += size_t(bytesPerPixel))
                    convert(data.data() + pos, bgra.data() + i * 4);
            }
        }
    }

    // The origin bits: rows are stored bottom-up unless bit 5 says top-down,
    // left to right unless bit 4 says otherwise.
    DecodedPicture out;
    out.Picture = Dib(width, height, 24);
    AlphaRows rows(out.Picture);
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up by default, so output row 0 takes the last stored row unless
        // topDown is set.
        const uint8_t* src = bgra.data() + size_t(topDown ? y : height - 1 - y) * size_t(width) * 4;
        if (rightToLeft)
            for (int x = 0; x < width; ++x)
                std::memcpy(row.data() + size_t(x) * 4, src + size_t(width - 1 - x) * 4, 4);
        else
            std::memcpy(row.data(), src, row.size());
        rows.AddRow(y, row.data());
    }
    out.Mask = rows.TakeMask();
    return out;
}

} // namespace morvaine::codecs
