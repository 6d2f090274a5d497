// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>

namespace morvaine::codecs {

namespace {

struct GifInput {
    std::span<const uint8_t> data;
    size_t position = 0;
};

int GifRead(GifFileType* gif, GifByteType* out, int length)
{
    auto* input = static_cast<GifInput*>(gif->UserData);
    const size_t count = std::min(size_t(length < 0 ? 0 : length), input->data.size() - input->position);
    std::memcpy(out, input->data.data() + input->position, count);
    input->position += count;
    return int(count);
}

std::string GifMessage(int code)
{
    const char* text = GifErrorString(code);
    return std::string("GIF: ") + (text ? text : "unknown error");
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser()
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

} // namespace

DecodedPicture DecodeGif(std::span<const uint8_t> data)
{
    GifInput input{data};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, GifRead, &error);
    if (!gif)
        throw Error(GifMessage(error));
    GifCloser closer{gif};
    auto check = [&](int result) {
        if (result == GIF_ERROR)
            throw Error(GifMessage(gif->Error));
    };

    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        check(DGifGetRecordType(gif, &type));
        if (type == TERMINATE_RECORD_TYPE)
            throw Error("GIF: the file holds no picture");
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            check(DGifGetExtension(gif, &code, &block));
            GraphicsControlBlock gcb;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
                transparent = gcb.TransparentColor;
            while (block)
                check(DGifGetExtensionNext(gif, &block));
            continue;
        }
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
    }

    // First frame only.
    check(DGifGetImageDesc(gif));
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!colors || colors->ColorCount <= 0)
        throw Error("GIF: the picture has no colour table");
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0)
        throw Error("GIF: invalid picture size");
    // The logical screen is the picture; what of the frame lies outside it is
    // dropped. Only a file that gives no screen takes the frame's extent.
    int64_t width = gif->SWidth, height = gif->SHeight;
    if (width <= 0 || height <= 0) {
        width = int64_t(desc.Left) + desc.Width;
        height = int64_t(desc.Top) + desc.Height;
    }
    const int64_t x0 = std::min<int64_t>(desc.Left, width), x1 = std::min<int64_t>(int64_t(desc.Left) + desc.Width, width);
    const int64_t y0 = std::min<int64_t>(desc.Top, height), y1 = std::min<int64_t>(int64_t(desc.Top) + desc.Height, height);
    const uint64_t visible = uint64_t(x1 - x0) * uint64_t(y1 - y0);
    const bool covers = x0 == 0 && y0 == 0 && x1 == width && y1 == height;
    const bool hasMask = !covers || (transparent >= 0 && transparent < colors->ColorCount);
    // The frame is a picture of its own (one byte a pixel) and meets the same
    // limits, also where the screen cuts it.
    CheckPictureSize(desc.Width, desc.Height, 0, 8);
    // The screen is checked as every picture with transparency is: beside
    // the bitmap and the mask, a 32-bit image of it (what the other readers
    // decode through and what showing it with its transparency takes).
    // A few bytes of file can declare a screen of any size with one pixel
    // of frame in it: such a file is refused here, before anything is made.
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    CheckPictureSize(width, height,
                     visible + uint64_t(height) * sizeof(int) + (hasMask ? pixels / 8 + pixels * 4 : 0));
    const int w = int(width), h = int(height);

    // The whole frame is read before anything of the picture's size is made:
    // a few bytes of file can claim a huge picture they hold no data for.
    std::vector<GifPixelType> line(size_t(desc.Width));
    std::vector<GifPixelType> frame;   // visible part, rows in the order they arrive
    std::vector<int> slot(size_t(h), -1); // picture row -> row of `frame`
    const size_t frameWidth = size_t(x1 - x0);
    int stored = 0;
    static constexpr int interlacedStart[] = {0, 4, 2, 1};
    static constexpr int interlacedStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? interlacedStart[pass] : 0;
        const int step = desc.Interlace ? interlacedStep[pass] : 1;
        for (int row = start; row < desc.Height; row += step) {
            check(DGifGetLine(gif, line.data(), desc.Width));
            const int64_t y = int64_t(desc.Top) + row;
            if (y >= h || frameWidth == 0)
                continue;
            frame.insert(frame.end(), line.begin(), line.begin() + std::ptrdiff_t(frameWidth));
            slot[size_t(y)] = stored++;
        }
    }

    DecodedPicture out;
    out.Picture = Dib::Uninitialized(w, h, 24);
    auto colour = [&](int index) {
        // An index past the table's end shows black.
        return index < colors->ColorCount ? colors->Colors[index] : GifColorType{0, 0, 0};
    };
    if (!hasMask) {
        for (int y = 0; y < h; ++y) {
            const GifPixelType* indices = frame.data() + size_t(slot[size_t(y)]) * frameWidth;
            uint8_t* dst = out.Picture.Row(y);
            for (size_t x = 0; x < frameWidth; ++x, dst += 3) {
                const GifColorType c = colour(indices[x]);
                dst[0] = c.Blue;
                dst[1] = c.Green;
                dst[2] = c.Red;
            }
        }
        return out;
    }
    // Transparent pixels, and the screen outside the first frame where
    // nothing is drawn yet, are fully transparent.
    AlphaRows rows(out.Picture);
    std::vector<uint8_t> bgra(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(bgra.begin(), bgra.end(), uint8_t(0));
        if (slot[size_t(y)] >= 0) {
            const GifPixelType* indices = frame.data() + size_t(slot[size_t(y)]) * frameWidth;
            uint8_t* dst = bgra.data() + size_t(x0) * 4;
            for (size_t x = 0; x < frameWidth; ++x, dst += 4) {
                const int index = indices[x];
                const GifColorType c = colour(index);
                dst[0] = c.Blue;
                dst[1] = c.Green;
                dst[2] = c.Red;
                dst[3] = index == transparent ? 0 : 255;
            }
        }
        rows.AddRow(y, bgra.data());
    }
    out.Mask = rows.TakeMask();
    return out;
}

} // namespace morvaine::codecs
