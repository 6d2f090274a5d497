// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tiffio.h>

namespace morvaine::codecs {

namespace {

// The client handle for libtiff. position may lie past the end after a seek, in which case reads
// return nothing. message keeps the first error.
struct TiffInput {
    std::span<const uint8_t> data;
    uint64_t position = 0;
    // A plain buffer: the handler runs inside libtiff and must not throw.
    char message[512] = "";
};

// Returns 0 at or past the end, and a short count near it, so libtiff sees the end of the data
// instead of reading beyond it.
tmsize_t TiffRead(thandle_t handle, void* out, tmsize_t length)
{
    auto* input = static_cast<TiffInput*>(handle);
    if (length <= 0 || input->position >= input->data.size())
        return 0;
    const size_t count = std::min<uint64_t>(uint64_t(length), input->data.size() - input->position);
    std::memcpy(out, input->data.data() + input->position, count);
    input->position += count;
    return tmsize_t(count);
}

// Writing is refused because the file is opened for reading only.
tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }

// SEEK_SET leaves base at 0. An offset that would overflow returns -1 and leaves position as it
// was. An offset past the end is allowed and just makes later reads return 0.
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* input = static_cast<TiffInput*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = input->position;
    else if (whence == SEEK_END)
        base = input->data.size();
    if (offset > UINT64_MAX - base)
        return toff_t(-1);
    input->position = base + offset;
    return input->position;
}

// Nothing is closed here because the bytes belong to the caller.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffInput*>(handle)->data.size(); }
// Returning 0 refuses mapping, so every byte comes through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// Keeps the first error as "TIFF: " plus text cut to 399 characters, and ignores later ones.
int TiffErrorHandler(TIFF*, void* user, const char*, const char* format, va_list args)
{
    auto* input = static_cast<TiffInput*>(user);
    // The first error is the cause; later ones follow from it. The module
    // is a libtiff function name, of no use to the user.
    if (!input->message[0]) {
        char text[400];
        std::vsnprintf(text, sizeof text, format, args);
        std::snprintf(input->message, sizeof input->message, "TIFF: %s", text);
    }
    return 1;
}

int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closes the TIFF before freeing its options, on normal return and on throw alike.
struct TiffCloser {
    TIFF* tif = nullptr;
    TIFFOpenOptions* options = nullptr;
    ~TiffCloser()
    {
        if (tif)
            TIFFClose(tif);
        if (options)
            TIFFOpenOptionsFree(options);
    }
};

} // namespace

DecodedPicture DecodeTiff(std::span<const uint8_t> data, int page)
{
    TiffInput input{data};
    TiffCloser closer;
    // Prefers the first error libtiff reported, and falls back to the given text when there was
    // none.
    auto fail = [&](const char* fallback) -> Error { return Error(input.message[0] ? input.message : fallback); };

    closer.options = TIFFOpenOptionsAlloc();
    if (!closer.options)
        throw Error("TIFF: out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(closer.options, TiffErrorHandler, &input);
    TIFFOpenOptionsSetWarningHandlerExtR(closer.options, TiffWarningHandler, nullptr);
    // libtiff refuses any single allocation larger than a picture may take.
    TIFFOpenOptionsSetMaxSingleMemAlloc(closer.options, tmsize_t(MaxPictureBytes));
    // "m": read through our procedures, never map.
    closer.tif = TIFFClientOpenExt("picture", "rm", &input, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                   TiffUnmap, closer.options);
    if (!closer.tif)
        throw fail("TIFF: not a readable TIFF file");
    TIFF* tif = closer.tif;

    // The page asked for, clamped to the pages the file has.
    const int pages = int(std::min<tdir_t>(TIFFNumberOfDirectories(tif), 65535));
    const int wanted = std::clamp(page, 0, std::max(pages - 1, 0));
    if (wanted > 0 && !TIFFSetDirectory(tif, tdir_t(wanted)))
        throw fail("TIFF: cannot read the page");

    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    // The RGBA raster, the mask, and a second bitmap for turning it upright
    // (the raster is gone by then).
    const uint64_t pixels = uint64_t(width) * height;
    CheckPictureSize(width, height, pixels * 4 + pixels / 8 + height);

    char message[1024] = "";
    // Refuses files whose colour layout the RGBA reader cannot convert, with libtiff's own reason.
    if (!TIFFRGBAImageOK(tif, message))
        throw Error(std::string("TIFF: ") + message);
    TIFFRGBAImage image;
    // The 1 stops the conversion at the first error.
    if (!TIFFRGBAImageBegin(&image, tif, 1, message))
        throw Error(std::string("TIFF: ") + message);
    // Rows in the order stored: the orientation is applied afterwards, the
    // same way as for the other formats (TIFF and EXIF share the tag).
    image.req_orientation = image.orientation;
    std::vector<uint32_t> raster;
    bool ok = false;
    // resize can throw bad_alloc, and the RGBA reader must be ended before that leaves the
    // function.
    try {
        raster.resize(size_t(pixels));
        ok = TIFFRGBAImageGet(&image, raster.data(), width, height) != 0;
    } catch (...) {
        TIFFRGBAImageEnd(&image);
        throw;
    }
    // The alpha flag is read before TIFFRGBAImageEnd releases the reader.
    const bool alpha = image.alpha != 0;
    TIFFRGBAImageEnd(&image);
    if (!ok)
        throw fail("TIFF: the picture data cannot be read");

    DecodedPicture out;
    out.Picture = Dib(int(width), int(height), 24);
    AlphaRows rows(out.Picture);
    std::vector<uint8_t> bgra(alpha ? size_t(width) * 4 : 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* src = raster.data() + size_t(y) * width;
        if (alpha) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = src[x];
                uint8_t* q = bgra.data() + size_t(x) * 4;
                q[0] = uint8_t(TIFFGetB(p));
                q[1] = uint8_t(TIFFGetG(p));
                q[2] = uint8_t(TIFFGetR(p));
                q[3] = uint8_t(TIFFGetA(p));
            }
            // libtiff hands out premultiplied colours, whatever the file held.
            rows.AddRow(int(y), bgra.data(), true);
            continue;
        }
        // Opaque rows go straight into the bitmap, with channels swapped to blue first.
        uint8_t* dst = out.Picture.Row(int(y));
        for (uint32_t x = 0; x < width; ++x, dst += 3) {
            const uint32_t p = src[x];
            dst[0] = uint8_t(TIFFGetB(p));
            dst[1] = uint8_t(TIFFGetG(p));
            dst[2] = uint8_t(TIFFGetR(p));
        }
    }
    // The raster is released before the sRGB conversion and the turn, which may allocate a second
    // bitmap.
    raster = {};
    out.Mask = rows.TakeMask();

    float xRes = 0, yRes = 0;
    uint16_t unit = RESUNIT_INCH;
    // Both resolution tags are needed. With no unit, or an unknown one, the bitmap's resolution
    // stays unset.
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes)) {
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        if (unit == RESUNIT_INCH) {
            out.Picture.XPelsPerMeter = PelsPerMeterFromInch(xRes);
            out.Picture.YPelsPerMeter = PelsPerMeterFromInch(yRes);
        } else if (unit == RESUNIT_CENTIMETER) {
            out.Picture.XPelsPerMeter = PelsPerMeterFromCm(xRes);
            out.Picture.YPelsPerMeter = PelsPerMeterFromCm(yRes);
        }
    }
    uint32_t iccLength = 0;
    const uint8_t* icc = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccLength, &icc) && icc)
        ConvertToSrgb(out.Picture, {icc, iccLength});
    // The orientation read at the start is applied last, after the mask exists, so the mask turns
    // with the picture.
    ApplyOrientation(out, orientation);
    return out;
}

} // namespace morvaine::codecs
