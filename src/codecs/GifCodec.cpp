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
    CheckPictureSize(width, height, uint64_t(width) * uint64_t(height) / 8 + visible + uint64_t(height) * sizeof(int));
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

    const bool covers = x0 == 0 && y0 == 0 && x1 == w && y1 == h;
    const bool hasMask = !covers || (transparent >= 0 && transparent < colors->ColorCount);
    DecodedPicture out;
    out.Picture = Dib::Uninitialized(w, h, 24);
    MaskBuilder mask(w, h);
    std::vector<uint8_t> alpha(hasMask ? size_t(w) : 0);
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = out.Picture.Row(y);
        // Outside the first frame nothing is drawn yet: white, transparent.
        if (!covers)
            std::memset(dst, 0xFF, size_t(w) * 3);
        std::fill(alpha.begin(), alpha.end(), uint8_t(0));
        if (slot[size_t(y)] >= 0) {
            const GifPixelType* indices = frame.data() + size_t(slot[size_t(y)]) * frameWidth;
            dst += size_t(x0) * 3;
            for (size_t x = 0; x < frameWidth; ++x, dst += 3) {
                const int index = indices[x];
                if (index == transparent) {
                    dst[0] = dst[1] = dst[2] = 0xFF;
                    continue;
                }
                // An index past the table's end shows black.
                const GifColorType c = index < colors->ColorCount ? colors->Colors[index] : GifColorType{0, 0, 0};
                dst[0] = c.Blue;
                dst[1] = c.Green;
                dst[2] = c.Red;
                if (hasMask)
                    alpha[size_t(x0) + x] = 255;
            }
        }
        if (hasMask)
            mask.AddRow(y, alpha.data(), 1);
    }
    out.Mask = mask.Take();
    return out;
}

} // namespace morvaine::codecs
