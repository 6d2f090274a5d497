// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#if MORVAINE_HAVE_HEIF

#include <libheif/heif.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace morvaine::codecs {

namespace {

// Deleters for std::unique_ptr, so each libheif object is released on every path out of
// DecodeHeif, including when Check throws partway through.
struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// Turns any libheif error into Error, using the library's message or a fixed text when that
// message is null or empty.
void Check(const heif_error& error)
{
    if (error.code != heif_error_Ok)
        throw Error(std::string("HEIF: ") + (error.message && *error.message ? error.message : "the file cannot be read"));
}

} // namespace

// Decodes the primary image to interleaved RGB or RGBA, converts each row to BGRA, then either
// hands it to AlphaRows or copies it into the 24-bit bitmap, and finally converts the colours to
// sRGB when a profile says how.
DecodedPicture DecodeHeif(std::span<const uint8_t> data)
{
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        throw Error("HEIF: out of memory");
    // Hands MaxPictureSide to the library as its size limit before anything is read.
    heif_context_set_maximum_image_size_limit(context.get(), MaxPictureSide);
    // Without copy: the context reads from `data` in place, so the caller's bytes must outlive the
    // context, which they do because the context is freed when this function returns.
    Check(heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr));
    heif_image_handle* rawHandle = nullptr;
    Check(heif_context_get_primary_image_handle(context.get(), &rawHandle));
    std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);

    // The size as shown (after any quarter turn); the decoder needs its
    // planes and a 16-bit interleaved copy beside our bitmap.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    // std::max keeps a negative size from becoming a huge unsigned number; a 1000 x 1000 picture
    // is checked against 14,000,000 bytes.
    CheckPictureSize(width, height, uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * 14);

    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    // Deep pictures are decoded to 16-bit little-endian samples and scaled down below; 8-bit ones
    // are taken byte for byte.
    const bool deep = bits > 8;
    const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    heif_image* rawImage = nullptr;
    Check(heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, options.get()));
    std::unique_ptr<heif_image, ImageFree> image(rawImage);
    // The loops below index the plane by the handle's width and height, so a decoded image of any
    // other size is refused first.
    if (heif_image_get_width(image.get(), heif_channel_interleaved) != width ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != height)
        throw Error("HEIF: the decoded picture does not have its stated size");
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (!plane)
        throw Error("HEIF: the picture has no pixels");
    // 10 and 12 bits come to 8 with rounding.
    const int range = deep ? heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) : 8;
    // For a 10-bit range this is 1023; the clamp keeps the shift between 1 and 16.
    const uint32_t max = (uint32_t(1) << std::clamp(range, 1, 16)) - 1;
    const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle.get());

    DecodedPicture out;
    out.Picture = Dib(width, height, 24);
    AlphaRows alphaRows(out.Picture);
    const int channels = alpha ? 4 : 3;
    std::vector<uint8_t> bgra(size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = plane + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x) {
            // Alpha stays 255 when there are only three channels.
            uint8_t rgba[4] = {0, 0, 0, 255};
            for (int c = 0; c < channels; ++c) {
                if (deep) {
                    // Samples above the stated range are capped at max. With rounding, 512 of 1023
                    // gives (512 * 255 + 511) / 1023 = 128.
                    const uint32_t v = std::min<uint32_t>(max, uint32_t(src[2 * (x * channels + c)]) |
                                                                   uint32_t(src[2 * (x * channels + c) + 1]) << 8);
                    rgba[c] = uint8_t((v * 255 + max / 2) / max);
                } else {
                    rgba[c] = src[x * channels + c];
                }
            }
            // Red and blue are swapped into the BGRA order that the bitmap rows and AlphaRows
            // take.
            uint8_t* p = bgra.data() + 4 * size_t(x);
            p[0] = rgba[2];
            p[1] = rgba[1];
            p[2] = rgba[0];
            p[3] = rgba[3];
        }
        if (alpha) {
            // AlphaRows is told whether the colours are premultiplied by alpha.
            alphaRows.AddRow(y, bgra.data(), premultiplied);
        } else {
            // Without alpha, the first three bytes of each BGRA pixel go straight into the 24-bit
            // row.
            uint8_t* row = out.Picture.Row(y);
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = bgra[4 * size_t(x) + size_t(c)];
        }
    }
    out.Mask = alphaRows.TakeMask();

    // An ICC profile (prof or rICC) is used when present; the nclx numbers are consulted only when
    // there is none.
    if (heif_image_handle_get_color_profile_type(handle.get()) == heif_color_profile_type_prof ||
        heif_image_handle_get_color_profile_type(handle.get()) == heif_color_profile_type_rICC) {
        // A profile of size zero leaves the picture as decoded.
        std::vector<uint8_t> icc(heif_image_handle_get_raw_color_profile_size(handle.get()));
        if (!icc.empty() && heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code == heif_error_Ok)
            ConvertToSrgb(out.Picture, icc);
    } else if (heif_color_profile_nclx* nclx = nullptr;
               heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code == heif_error_Ok && nclx) {
        // Primaries stated by number (Display P3 is 12). Curves of SDR video
        // and sRGB are shown alike; PQ and HLG (HDR) are left as they are.
        const auto t = nclx->transfer_characteristics;
        // Only these transfer curves lead to a conversion of primaries; any other curve leaves the
        // colours untouched.
        if (t == heif_transfer_characteristic_ITU_R_BT_709_5 || t == heif_transfer_characteristic_ITU_R_BT_601_6 ||
            t == heif_transfer_characteristic_IEC_61966_2_1 || t == heif_transfer_characteristic_ITU_R_BT_2020_2_10bit ||
            t == heif_transfer_characteristic_ITU_R_BT_2020_2_12bit) {
            const double xy[8] = {nclx->color_primary_red_x,   nclx->color_primary_red_y,
                                  nclx->color_primary_green_x, nclx->color_primary_green_y,
                                  nclx->color_primary_blue_x,  nclx->color_primary_blue_y,
                                  nclx->color_primary_white_x, nclx->color_primary_white_y};
            ConvertPrimariesToSrgb(out.Picture, xy);
        }
        // The nclx profile is freed here, on the one branch that obtained it.
        heif_nclx_color_profile_free(nclx);
    }
    return out;
}

} // namespace morvaine::codecs

#endif
