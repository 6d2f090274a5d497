// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

namespace morvaine::codecs {

namespace {

// Turns libwebp's status codes into user messages. Codes not listed get a general message.
std::string WebpMessage(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "WebP: out of memory";
    case VP8_STATUS_INVALID_PARAM: return "WebP: invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "WebP: the picture data is corrupt";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "WebP: the file uses a feature that is not supported";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP: the file is truncated";
    default: return "WebP: the picture cannot be decoded";
    }
}

// Deletes the demuxer on every exit after it has been made, thrown errors included.
struct DemuxCloser {
    WebPDemuxer* demux;
    ~DemuxCloser() { WebPDemuxDelete(demux); }
};

} // namespace

DecodedPicture DecodeWebp(std::span<const uint8_t> data)
{
    const WebPData whole{data.data(), data.size()};
    // The demuxer refuses incomplete or damaged data. WebPGetFeatures is called only to find a
    // more specific reason.
    WebPDemuxer* demux = WebPDemux(&whole);
    if (!demux) {
        WebPBitstreamFeatures features;
        const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
        throw Error(status != VP8_STATUS_OK ? WebpMessage(status) : std::string("WebP: the file is truncated or corrupt"));
    }
    DemuxCloser closer{demux};

    int orientation = 1;
    WebPChunkIterator chunk;
    // Index 1 is the first chunk of that type. Its bytes are read before the iterator is released.
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        orientation = ExifOrientation({chunk.chunk.bytes, chunk.chunk.size});
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    std::vector<uint8_t> icc;
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        icc.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    // The first frame; a still picture is its own single frame.
    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux, 1, &frame))
        throw Error("WebP: the file holds no picture");
    // The fragment points into data, which outlives the decode, so releasing the frame iterator
    // leaves bits usable.
    const WebPData bits = frame.fragment;
    WebPDemuxReleaseIterator(&frame);

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throw Error("WebP: the decoder does not match its headers");
    VP8StatusCode status = WebPGetFeatures(bits.bytes, bits.size, &config.input);
    if (status != VP8_STATUS_OK)
        throw Error(WebpMessage(status));
    const int width = config.input.width, height = config.input.height;
    const bool alpha = config.input.has_alpha != 0;
    // Negative sizes count as 0 here, so the product cannot wrap.
    const uint64_t pixels = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
    CheckPictureSize(width, height, (alpha ? pixels * 4 + pixels / 8 + uint64_t(height) : 0) + (orientation >= 5 ? pixels * 3 : 0));

    DecodedPicture out;
    out.Picture = Dib(width, height, 24);
    std::vector<uint8_t> bgra;
    // The decoder writes into the buffers set below. WebPFreeDecBuffer then frees none of them.
    config.output.is_external_memory = 1;
    if (!alpha) {
        // Straight into the bitmap: flipping makes the decoder write
        // bottom-up, the bitmap's own order.
        config.options.flip = 1;
        config.output.colorspace = MODE_BGR;
        config.output.u.RGBA.rgba = out.Picture.Bits();
        config.output.u.RGBA.stride = out.Picture.Stride();
        config.output.u.RGBA.size = out.Picture.ImageSize();
    } else {
        bgra.resize(size_t(pixels) * 4);
        config.output.colorspace = MODE_BGRA;
        config.output.u.RGBA.rgba = bgra.data();
        // Rows in bgra are packed, top row first, at width * 4 bytes.
        config.output.u.RGBA.stride = width * 4;
        config.output.u.RGBA.size = bgra.size();
    }
    status = WebPDecode(bits.bytes, bits.size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        throw Error(WebpMessage(status));

    if (alpha) {
        // MODE_BGRA: colours not multiplied by alpha.
        AlphaRows rows(out.Picture);
        // With alpha, the decoder writes top-down, so row y of bgra becomes row y of the picture.
        for (int y = 0; y < height; ++y)
            rows.AddRow(y, bgra.data() + size_t(y) * width * 4);
        bgra = {};
        out.Mask = rows.TakeMask();
    }
    // The colours are converted before the turn, and the turn moves the mask together with the
    // picture.
    ConvertToSrgb(out.Picture, icc);
    ApplyOrientation(out, orientation);
    return out;
}

} // namespace morvaine::codecs
