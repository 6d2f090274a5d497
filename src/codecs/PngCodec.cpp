// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"
#include "platform/OutputFile.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>

// libpng reports errors by longjmp to the setjmp in the Run* functions below;
// they hold no objects with destructors (everything lives in the job), and no
// C++ exception passes through libpng's frames.

namespace morvaine::codecs {

namespace {

// Shared head of the read and write jobs. Each job passes its own address to libpng as the error
// pointer, so PngError writes the text here, and the caller reads it once the Run* function has
// returned false. Text longer than 255 characters is cut short by snprintf.
struct PngJob {
    char message[256] = "";
};

// Installed as libpng's error function by png_create_*_struct. It prefixes the text with "PNG: "
// and then jumps back to the setjmp in the running Run* function, which then returns false. It
// must not return normally.
[[noreturn]] void PngError(png_structp png, png_const_charp text)
{
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "PNG: %s", text);
    png_longjmp(png, 1);
}

// Warnings are dropped, so a file libpng can still read gives no message.
void PngWarning(png_structp, png_const_charp) {}

// All the state of one decode lives here, so a longjmp out of RunRead skips no destructors. The
// data/position pair is PngRead's cursor. An orientation of 1 means upright unless an eXIf chunk
// says otherwise. The icc bytes outlive RunRead so that DecodePng can convert to sRGB afterwards.
struct ReadJob : PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const uint8_t> data;
    size_t position = 0;
    int orientation = 1;
    std::vector<uint8_t> icc;
    std::vector<uint8_t> work;
    std::vector<png_bytep> rows;
    AlphaRows alpha;
    ~ReadJob() { png_destroy_read_struct(&png, &info, nullptr); }
};

// libpng's read callback copies the next length bytes from the span and moves the cursor on. The
// test uses the remaining count rather than position + length, so it cannot overflow. Position
// never passes the span's size. Example: size 100, position 90, length 16 gives 16 > 10, so the
// file is reported as truncated.
void PngRead(png_structp png, png_bytep out, size_t length)
{
    auto* job = static_cast<ReadJob*>(png_get_io_ptr(png));
    if (length > job->data.size() - job->position)
        png_error(png, "the file is truncated");
    std::memcpy(out, job->data.data() + job->position, length);
    job->position += length;
}

// Fills picture as a 24-bit bitmap, and collects any alpha into job.alpha. It returns false after
// a libpng error, with the text left in job.message.
bool RunRead(ReadJob& job, Dib& picture)
{
    png_structp png = job.png;
    png_infop info = job.info;
    // A nonzero return means PngError has jumped back here. This has to be set before the first
    // libpng call that can fail.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &job, PngRead);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

    // These transforms make every row 8-bit with 3 or 4 channels. Palettes, low-bit grey and tRNS
    // are expanded, the last one to an alpha channel. 16-bit samples are scaled down, grey becomes
    // RGB, and png_set_bgr puts blue first to match the bitmap.
    png_set_expand(png);
    png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    // passes is 1 for a plain file and 7 for Adam7. With interlace handling on, png_read_image
    // runs all the passes itself.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const bool alpha = png_get_channels(png, info) == 4;

    png_bytep exif = nullptr;
    png_uint_32 exifLength = 0;
    // Without an eXIf chunk, the orientation stays 1.
    if (png_get_eXIf_1(png, info, &exifLength, &exif) && exif)
        job.orientation = ExifOrientation({exif, exifLength});
    png_charp iccName = nullptr;
    png_bytep icc = nullptr;
    png_uint_32 iccLength = 0;
    int compression = 0;
    // The profile is copied out of libpng's info structure into the job, which DecodePng reads
    // after RunRead has returned.
    if (png_get_iCCP(png, info, &iccName, &compression, &icc, &iccLength) && icc)
        job.icc.assign(icc, icc + iccLength);

    // Beside the bitmap: the mask, a second bitmap for turning it upright,
    // and for interlaced pictures with alpha the whole BGRA image.
    const uint64_t pixels = uint64_t(width) * height;
    // Orientations 5 to 8 swap the axes and need a second 24-bit bitmap, at 3 bytes a pixel.
    // Example: 1000x800, non-interlaced with alpha and orientation 6 gives 2,400,000 + 100,000 +
    // 800 + 4,000 = 2,504,800 bytes.
    uint64_t extra = job.orientation >= 5 ? pixels * 3 : 0;
    if (alpha)
        extra += pixels / 8 + height + (passes > 1 ? pixels * 4 : width * 4);
    CheckPictureSize(width, height, extra);

    picture = Dib(int(width), int(height), 24);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // Only a resolution given in pixels per metre is kept. Values above INT32_MAX are dropped
    // because the bitmap's fields are int32_t.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX <= INT32_MAX && resY <= INT32_MAX) {
        picture.XPelsPerMeter = int32_t(resX);
        picture.YPelsPerMeter = int32_t(resY);
    }

    const int h = int(height);
    // Without alpha, libpng writes straight into the bitmap's rows, which are already BGR.
    if (!alpha) {
        job.rows.resize(height);
        for (int y = 0; y < h; ++y)
            job.rows[size_t(y)] = picture.Row(y);
        png_read_image(png, job.rows.data());
        return true;
    }
    job.alpha = AlphaRows(picture);
    // A non-interlaced picture with alpha needs only one BGRA row at a time, which AddRow turns
    // into bitmap pixels and mask bits.
    if (passes == 1) {
        job.work.resize(size_t(width) * 4);
        for (int y = 0; y < h; ++y) {
            png_read_row(png, job.work.data(), nullptr);
            job.alpha.AddRow(y, job.work.data());
        }
        return true;
    }
    // An interlaced picture revisits rows on each pass, so the whole BGRA image is held until the
    // last pass is done.
    job.work.resize(size_t(pixels) * 4);
    job.rows.resize(height);
    for (int y = 0; y < h; ++y)
        job.rows[size_t(y)] = job.work.data() + size_t(y) * width * 4;
    png_read_image(png, job.rows.data());
    for (int y = 0; y < h; ++y)
        job.alpha.AddRow(y, job.rows[size_t(y)]);
    return true;
}

// Write state. EncodePngFile sizes bgr, bgra and scratch before RunWrite, so nothing is allocated
// while the setjmp is active. RunWriteRows uses none of the three.
struct WriteJob : PngJob {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE* file = nullptr; // owned by the caller's OutputFile
    std::vector<uint8_t> bgr;
    std::vector<uint8_t> bgra;
    std::vector<uint32_t> scratch;
    ~WriteJob()
    {
        png_destroy_write_struct(&png, &info);
    }
};

// libpng's own writer says only "Write Error"; this one names the system's
// reason (a full disk, a file size limit).
void WriteData(png_structp png, png_bytep data, size_t length)
{
    auto* job = static_cast<WriteJob*>(png_get_io_ptr(png));
    // errno is cleared so that a short write with no errno set reports EIO, not a stale earlier
    // error.
    errno = 0;
    if (std::fwrite(data, 1, length, job->file) != length)
        png_error(png, std::strerror(errno ? errno : EIO));
}

// A flush function has to be given: with a null one, libpng installs its default flush, which
// treats the io pointer as a FILE*, but here that pointer is the job.
void FlushNothing(png_structp) {} // the OutputFile flushes at its commit

// Writes 8-bit RGB, or RGBA when alpha is set, non-interlaced. Returns false after a libpng error.
bool RunWrite(WriteJob& job, const Dib& picture, const Dib& mask, bool alpha)
{
    png_structp png = job.png;
    png_infop info = job.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int w = picture.Width(), h = picture.Height();
    png_set_write_fn(png, &job, WriteData, FlushNothing);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.XPelsPerMeter > 0 && picture.YPelsPerMeter > 0)
        png_set_pHYs(png, info, png_uint_32(picture.XPelsPerMeter), png_uint_32(picture.YPelsPerMeter), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // png_set_bgr is set after the header, so libpng takes every row blue first and swaps it to
    // RGB in the file.
    png_set_bgr(png);
    for (int y = 0; y < h; ++y) {
        // A 24-bit bitmap row is already 8-bit BGR and goes out as it is. Other bit depths are
        // converted through RowToBgr, which uses the scratch buffer.
        if (!alpha && picture.BitCount() == 24) {
            png_write_row(png, picture.Row(y));
            continue;
        }
        RowToBgr(picture, y, job.bgr.data(), job.scratch.data());
        if (!alpha) {
            png_write_row(png, job.bgr.data());
            continue;
        }
        const uint8_t* bgr = job.bgr.data();
        const uint8_t* maskRow = mask.Row(y);
        uint8_t* out = job.bgra.data();
        for (int x = 0; x < w; ++x, bgr += 3, out += 4) {
            out[0] = bgr[0];
            out[1] = bgr[1];
            out[2] = bgr[2];
            // Mask bits run from the most significant bit first. Example: x = 10 reads byte 1 and
            // tests 0x80 >> 2 = 0x20. A set bit gives full opacity (255) and a clear bit gives 0.
            out[3] = (maskRow[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        }
        png_write_row(png, job.bgra.data());
    }
    png_write_end(png, nullptr);
    return true;
}

// Writes 8-bit RGB only. Each source row must hold Width * 3 bytes, blue first, because of
// png_set_bgr.
bool RunWriteRows(WriteJob& job, const RowSource& source)
{
    png_structp png = job.png;
    png_infop info = job.info;
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &job, WriteData, FlushNothing);
    png_set_IHDR(png, info, png_uint_32(source.Width), png_uint_32(source.Height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (source.XPelsPerMeter > 0 && source.YPelsPerMeter > 0)
        png_set_pHYs(png, info, png_uint_32(source.XPelsPerMeter), png_uint_32(source.YPelsPerMeter),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < source.Height; ++y)
        png_write_row(png, source.Row(y));
    png_write_end(png, nullptr);
    return true;
}

} // namespace

// Commit is reached only when every row has been written. A libpng failure throws first, with the
// file's path and job.message in the text.
void EncodePngRows(const RowSource& source, const std::string& path)
{
    if (source.Width <= 0 || source.Height <= 0)
        throw Error("There is no picture to save.");
    WriteJob job;
    // The job's address becomes the error pointer that PngError reads.
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
    if (job.png)
        job.info = png_create_info_struct(job.png);
    if (!job.png || !job.info)
        throw Error("PNG: out of memory");
    OutputFile out(path);
    job.file = out.Stream();
    if (!RunWriteRows(job, source))
        throw Error("Cannot write file \"" + path + "\". " + job.message);
    out.Commit();
}

// After reading, the mask is taken first, then the colours are converted to sRGB, then the
// orientation is applied, so that the turn moves the mask together with the picture.
DecodedPicture DecodePng(std::span<const uint8_t> data)
{
    DecodedPicture out;
    ReadJob job;
    job.data = data;
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
    if (job.png)
        job.info = png_create_info_struct(job.png);
    if (!job.png || !job.info)
        throw Error("PNG: out of memory");
    if (!RunRead(job, out.Picture))
        throw Error(job.message);
    out.Mask = job.alpha.TakeMask();
    ConvertToSrgb(out.Picture, job.icc);
    ApplyOrientation(out, job.orientation);
    return out;
}

// Checks that the mask is 1-bit and matches the picture's size, and sizes every row buffer, before
// any libpng call.
void EncodePngFile(const Dib& picture, const Dib& mask, const std::string& path)
{
    if (picture.Empty())
        throw Error("There is no picture to save.");
    WriteJob job;
    const bool alpha = !mask.Empty();
    if (alpha && (mask.Width() != picture.Width() || mask.Height() != picture.Height() || mask.BitCount() != 1))
        throw Error("The mask does not fit the picture.");
    // bgr holds one converted row at 3 bytes a pixel. bgra, at 4 bytes a pixel, is needed only
    // with a mask. scratch holds one uint32_t per pixel for RowToBgr.
    job.bgr.resize(size_t(picture.Width()) * 3);
    if (alpha)
        job.bgra.resize(size_t(picture.Width()) * 4);
    job.scratch.resize(size_t(picture.Width()));
    job.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, PngError, PngWarning);
    if (job.png)
        job.info = png_create_info_struct(job.png);
    if (!job.png || !job.info)
        throw Error("PNG: out of memory");
    OutputFile out(path);
    job.file = out.Stream();
    const bool ok = RunWrite(job, picture, mask, alpha);
    if (!ok)
        throw Error("Cannot write file \"" + path + "\". " + job.message);
    out.Commit();
}

} // namespace morvaine::codecs
