// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/ScanDib.h"

#include "platform/Dib.h"
#include "platform/Error.h"
#include "platform/PictureLimits.h"

#include <cstring>
#include <new>

namespace morvaine {

namespace {

struct Block {
    std::vector<uint8_t> bytes; // header, palette, rows
    size_t headerSize = 0;      // info header plus palette
    size_t imageSize = 0;
    size_t stride = 0;
    int32_t height = 0;
};

Block& TheBlock()
{
    static Block block;
    return block;
}

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace

int32_t PixelsPerMetre(TW_FIX32 dotsPerInch)
{
    double dpi = FromFix32(dotsPerInch);
    // A source that does not know its resolution is taken at 300 dots per inch.
    if (dpi <= 0)
        dpi = 300;
    return int32_t(dpi * 100 / 2.54);
}

int CreateDib(int32_t width, int32_t height, int bitsPerPixel, int paletteMode, TW_FIX32 xResolution,
              TW_FIX32 yResolution, const uint8_t* palette)
{
    FreeDib();
    // Only sizes and depths a bitmap can hold; a source that does not know
    // its length (-1) cannot be taken row by row into a fixed block.
    switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        return DibFailed;
    }
    Block& b = TheBlock();
    try {
        CheckPictureSize(width, height, 0, bitsPerPixel);
        const size_t stride = ((size_t(width) * bitsPerPixel + 7) / 8 + 3) & ~size_t(3);
        const size_t imageSize = size_t(height) * stride;
        const int entries = bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
        const size_t headerSize = 40 + 4 * size_t(entries);
        b.bytes.assign(headerSize + imageSize, 0);
        b.headerSize = headerSize;
        b.imageSize = imageSize;
        b.stride = stride;
        b.height = height;

        uint8_t* pal = b.bytes.data() + 40;
        switch (paletteMode) {
        case PaletteBW:
            std::memset(pal + 4, 0xFF, 3);
            break;
        case PaletteGray:
            for (int i = 0; i < entries; ++i)
                std::memset(pal + 4 * i, i, 3);
            break;
        case PaletteGiven:
            if (palette)
                std::memcpy(pal, palette, 4 * size_t(entries));
            break;
        default:
            break;
        }

        uint8_t* h = b.bytes.data();
        Put32(h, 40);
        Put32(h + 4, uint32_t(width));
        Put32(h + 8, uint32_t(height)); // positive: rows bottom-up
        Put16(h + 12, 1);
        Put16(h + 14, uint16_t(bitsPerPixel));
        Put32(h + 16, BI_RGB);
        Put32(h + 20, 0);
        Put32(h + 24, uint32_t(PixelsPerMetre(xResolution)));
        Put32(h + 28, uint32_t(PixelsPerMetre(yResolution)));
        Put32(h + 32, 0);
        Put32(h + 36, 0);
    } catch (const std::bad_alloc&) {
        FreeDib();
        throw Error("Out of memory");
    } catch (...) {
        FreeDib();
        throw;
    }
    return DibOk;
}

int WriteDibRow(int32_t row, const uint8_t* bytes)
{
    Block& b = TheBlock();
    if (b.bytes.empty() || row < 0 || row >= b.height || !bytes)
        return DibFailed;
    // The first row transferred is the top of the picture.
    uint8_t* target = b.bytes.data() + b.headerSize + size_t(b.height - 1 - row) * b.stride;
    std::memcpy(target, bytes, b.stride);
    return DibOk;
}

void FreeDib()
{
    Block& b = TheBlock();
    b.bytes = {};
    b.headerSize = b.imageSize = b.stride = 0;
    b.height = 0;
}

const std::vector<uint8_t>& ScannedDib()
{
    return TheBlock().bytes;
}

std::vector<uint8_t> ScannedBmpFile()
{
    const Block& b = TheBlock();
    if (b.bytes.empty())
        return {};
    std::vector<uint8_t> file(14 + b.bytes.size());
    file[0] = 'B';
    file[1] = 'M';
    Put32(file.data() + 2, uint32_t(14 + b.headerSize + b.imageSize));
    Put32(file.data() + 10, uint32_t(14 + b.headerSize));
    std::memcpy(file.data() + 14, b.bytes.data(), b.bytes.size());
    return file;
}

Point ScannedObjectSize(const Dib& picture)
{
    // Physical size in card units; a picture without resolution is taken at
    // 300 dots per inch like the bitmap callbacks do.
    const double xppm = picture.XPelsPerMeter > 0 ? picture.XPelsPerMeter : PixelsPerMetre({300, 0});
    const double yppm = picture.YPelsPerMeter > 0 ? picture.YPelsPerMeter : PixelsPerMetre({300, 0});
    return {int32_t(picture.Width() / xppm * 10000), int32_t(picture.Height() / yppm * 10000)};
}

} // namespace morvaine
