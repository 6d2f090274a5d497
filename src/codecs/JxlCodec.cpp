// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#if MORVAINE_HAVE_JXL

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>
#include <jxl/thread_parallel_runner.h>
#include <jxl/thread_parallel_runner_cxx.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace morvaine::codecs {

namespace {

// Only RGB with a D65 white point, sRGB primaries and the sRGB transfer curve counts. Any other
// encoding goes through an ICC profile instead.
bool IsSrgb(const JxlColorEncoding& e)
{
    return e.color_space == JXL_COLOR_SPACE_RGB && e.white_point == JXL_WHITE_POINT_D65 &&
           e.primaries == JXL_PRIMARIES_SRGB && e.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

} // namespace

// Runs libjxl's event loop over the whole input. Basic info gives the size and memory check, the
// colour event gives an ICC profile unless the pixels are sRGB, and the buffer request gets an
// RGBA vector. The loop stops at the first full frame. The RGBA pixels are then packed into a
// 24-bit bitmap plus a mask from AlphaRows and converted to sRGB.
DecodedPicture DecodeJxl(std::span<const uint8_t> data)
{
    JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    // Two cores are common; the library spreads a large picture over them.
    JxlThreadParallelRunnerPtr runner =
        JxlThreadParallelRunnerMake(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    if (!decoder || !runner)
        throw Error("JPEG XL: out of memory");
    auto fail = [](const char* what) { return Error(std::string("JPEG XL: ") + what); };
    if (JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(decoder.get(), JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS)
        throw fail("the decoder cannot be set up");
    // Colours as stored, not multiplied by alpha: AlphaRows decides.
    JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE);
    // All input is given and closed at once, so NEED_MORE_INPUT can only mean the file ends early.
    JxlDecoderSetInput(decoder.get(), data.data(), data.size());
    JxlDecoderCloseInput(decoder.get());

    // Four 8-bit channels in RGBA order with no row alignment, so rows lie width * 4 bytes apart.
    const JxlPixelFormat format = {4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info{};
    std::vector<uint8_t> rgba;
    std::vector<uint8_t> icc;
    int width = 0, height = 0;
    bool done = false;
    while (!done) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                throw fail("the header cannot be read");
            // The stored size; orientations 5 to 8 swap the sides.
            const bool swap = info.orientation >= JXL_ORIENT_TRANSPOSE;
            // Capped at 1 << 30 so the int stays positive; CheckPictureSize then judges it.
            // Example: 1000 x 1000 reserves 20,000,000 bytes.
            width = int(std::min<uint32_t>(swap ? info.ysize : info.xsize, 1u << 30));
            height = int(std::min<uint32_t>(swap ? info.xsize : info.ysize, 1u << 30));
            // Our RGBA copy plus the decoder's floating-point planes.
            CheckPictureSize(width, height, uint64_t(width) * uint64_t(height) * 20);
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            // Pixels come in the picture's own colours; sRGB needs nothing.
            JxlColorEncoding encoding{};
            if (JxlDecoderGetColorAsEncodedProfile(decoder.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
                    JXL_DEC_SUCCESS &&
                IsSrgb(encoding))
                break;
            size_t size = 0;
            if (JxlDecoderGetICCProfileSize(decoder.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA, &size) ==
                    JXL_DEC_SUCCESS &&
                size > 0 && size < (size_t(1) << 24)) {
                icc.resize(size);
                if (JxlDecoderGetColorAsICCProfile(decoder.get(), &format, JXL_COLOR_PROFILE_TARGET_DATA, icc.data(),
                                                   size) != JXL_DEC_SUCCESS)
                    icc.clear();
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t size = 0;
            // The buffer must equal width * height * 4 from the basic info, which also confirms
            // the swapped sides.
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) != JXL_DEC_SUCCESS ||
                size != size_t(width) * size_t(height) * 4)
                throw fail("the picture does not have its stated size");
            rgba.resize(size);
            if (JxlDecoderSetImageOutBuffer(decoder.get(), &format, rgba.data(), size) != JXL_DEC_SUCCESS)
                throw fail("the picture cannot be decoded");
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is the picture; animations stop there.
            done = true;
            break;
        case JXL_DEC_SUCCESS:
            // Success without any buffer request means no frame was ever decoded.
            if (rgba.empty())
                throw fail("the file holds no picture");
            done = true;
            break;
        case JXL_DEC_NEED_MORE_INPUT:
            throw fail("the file is truncated");
        default:
            throw fail("the file is damaged");
        }
    }

    DecodedPicture out;
    out.Picture = Dib(width, height, 24);
    AlphaRows alphaRows(out.Picture);
    std::vector<uint8_t> bgra(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = rgba.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bgra.data() + 4 * size_t(x);
            p[0] = src[4 * x + 2];
            p[1] = src[4 * x + 1];
            p[2] = src[4 * x + 0];
            // Without an alpha channel, every pixel is given 255 as its alpha.
            p[3] = info.alpha_bits ? src[4 * x + 3] : 255;
        }
        alphaRows.AddRow(y, bgra.data());
    }
    out.Mask = alphaRows.TakeMask();
    ConvertToSrgb(out.Picture, icc);
    return out;
}

} // namespace morvaine::codecs

#endif
