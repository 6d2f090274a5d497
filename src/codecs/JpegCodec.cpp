// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"
#include "platform/OutputFile.h"
#include "platform/SmallFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg reports fatal errors through error_exit, which by default ends the
// process. Ours records the message and longjmps back to the setjmp in the
// Run* functions below. Those functions hold no objects with destructors, and
// no C++ exception ever passes through libjpeg's frames.

namespace morvaine::codecs {

namespace {

// pub must stay the first member: libjpeg hands back only cinfo->err, and JpegErrorExit casts that
// pointer to the whole struct. jump is set by setjmp in RunDecode or RunEncode, and message holds
// the text the callers read after a failed run.
struct JpegErrors {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default, which ends the process. The text is formatted into errors->message
// before the jump, because the longjmp leaves libjpeg and the Run* function then only returns
// false for its caller to turn into an Error.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    // The library only guesses why a write failed; the system knows.
    if (cinfo->err->msg_code == JERR_FILE_WRITE && errno != 0)
        std::snprintf(errors->message, sizeof errors->message, "%s", std::strerror(errno));
    else
        (*cinfo->err->format_message)(cinfo, errors->message);
    // Lands at the setjmp of the running RunDecode or RunEncode, which then returns 1.
    std::longjmp(errors->jump, 1);
}

// libjpeg passes negative levels for warnings and non-negative ones for traces. Only the
// premature-end warning is made fatal; other warnings are just counted.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    // A file that ends early would come out with a grey lower part; we
    // report it instead. Other warnings and traces stay silent.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        JpegErrorExit(cinfo);
    if (level < 0)
        ++cinfo->err->num_warnings;
}

// Kept empty so nothing is printed to stderr; text is only obtained through format_message in
// JpegErrorExit.
void JpegOutputMessage(j_common_ptr) {}

// The job constructors call this before cinfo.err is set and before any jpeg_create_* call, which
// needs a working error manager.
void InstallErrors(JpegErrors& errors)
{
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegErrorExit;
    errors.pub.emit_message = JpegEmitMessage;
    errors.pub.output_message = JpegOutputMessage;
    errors.message[0] = '\0';
}

// Owns one decompressor across RunDecode and the caller's later reads of orientation, icc and the
// colour space. It cannot be copied, because cinfo.err points into this object's own errors
// member.
struct DecodeJob {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    bool created = false;
    int orientation = 1;
    std::vector<uint8_t> icc;
    DecodeJob()
    {
        std::memset(&cinfo, 0, sizeof cinfo);
        InstallErrors(errors);
        cinfo.err = &errors.pub;
    }
    // created tells whether jpeg_create_decompress was reached, so a job that never ran is not
    // destroyed. The destructor also runs after a longjmp, because RunDecode then simply returns.
    ~DecodeJob()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
    DecodeJob(const DecodeJob&) = delete;
    DecodeJob& operator=(const DecodeJob&) = delete;
};

bool RunDecode(DecodeJob& job, std::span<const uint8_t> data, Dib& picture)
{
    jpeg_decompress_struct& cinfo = job.cinfo;
    // setjmp returns 0 on this first pass. A later JpegErrorExit comes back here with 1, and
    // job.errors.message is already filled.
    if (setjmp(job.errors.jump))
        return false;
    job.created = true;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), (unsigned long)data.size());
    // Markers are kept only if requested before jpeg_read_header: APP1 for the EXIF orientation
    // and APP2 for the ICC chunks that jpeg_read_icc_profile joins together. 0xFFFF keeps a marker
    // of any length.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    // The profile arrives in a malloc'd block owned by the caller, hence the copy followed by
    // free.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccLength)) {
        job.icc.assign(icc, icc + iccLength);
        std::free(icc);
    }

    // Only the first APP1 that starts with the EXIF signature counts; without one, orientation
    // stays 1.
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            job.orientation = ExifOrientation({m->data, m->data_length});
            break;
        }
    // Working memory beside the bitmap: a second bitmap to turn the picture
    // upright, and the whole coefficient image of a progressive file.
    uint64_t extra = job.orientation >= 5 ? uint64_t(cinfo.image_width) * cinfo.image_height * 3 : 0;
    // Example: an upright copy of a 4000 x 3000 picture adds 4000 * 3000 * 3 = 36,000,000 bytes. A
    // progressive component 500 blocks wide and 375 high, with v_samp_factor 2 and 128-byte
    // blocks, adds 500 * 377 * 128 = 24,128,000.
    if (cinfo.progressive_mode || cinfo.buffered_image)
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info& comp = cinfo.comp_info[c];
            extra += uint64_t(comp.width_in_blocks) * (comp.height_in_blocks + comp.v_samp_factor) * sizeof(JBLOCK);
        }
    // Placed after the header, so the size and working memory are known, and before
    // jpeg_start_decompress or the bitmap allocates anything.
    CheckPictureSize(cinfo.image_width, cinfo.image_height, extra);
    cinfo.mem->max_memory_to_use = long(MaxPictureBytes);

    // YCCK is also requested as CMYK; libjpeg does that conversion, and the CMYK branch below
    // folds it into BGR.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);

    picture = Dib(int(cinfo.output_width), int(cinfo.output_height), 24);
    if (cinfo.saw_JFIF_marker && cinfo.X_density && cinfo.Y_density) {
        if (cinfo.density_unit == 1) {
            picture.XPelsPerMeter = PelsPerMeterFromInch(cinfo.X_density);
            picture.YPelsPerMeter = PelsPerMeterFromInch(cinfo.Y_density);
        } else if (cinfo.density_unit == 2) {
            picture.XPelsPerMeter = PelsPerMeterFromCm(cinfo.X_density);
            picture.YPelsPerMeter = PelsPerMeterFromCm(cinfo.Y_density);
        }
    }

    const int height = int(cinfo.output_height);
    if (!cmyk) {
        // Straight into the bitmap's rows: BGR is the bitmap's own order.
        JSAMPROW rows[16];
        // jpeg_read_scanlines may deliver fewer rows than asked for, so each pass rebuilds its
        // batch of up to 16 row pointers from output_scanline.
        while (int(cinfo.output_scanline) < height) {
            const int first = int(cinfo.output_scanline);
            const int count = std::min(16, height - first);
            for (int i = 0; i < count; ++i)
                rows[i] = picture.Row(first + i);
            jpeg_read_scanlines(&cinfo, rows, JDIMENSION(count));
        }
    } else {
        const JDIMENSION width = cinfo.output_width;
        // A single CMYK row taken from libjpeg's image pool, released together with the
        // decompressor.
        JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * 4, 1);
        // Adobe's writers store CMYK inverted.
        const bool inverted = cinfo.saw_Adobe_marker;
        while (int(cinfo.output_scanline) < height) {
            const int y = int(cinfo.output_scanline);
            jpeg_read_scanlines(&cinfo, buffer, 1);
            uint8_t* out = picture.Row(y);
            const uint8_t* in = buffer[0];
            for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
                // Each ink's complement is multiplied by black's complement and rounded. Example:
                // plain in[c] = 0 and in[3] = 0 give v = 255 and k = 255, so (255*255+127)/255 =
                // 255, white; an Adobe file stores that same white as 255s.
                const unsigned k = inverted ? in[3] : 255u - in[3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = inverted ? in[c] : 255u - in[c];
                    // c runs over C, M and Y, whose complements are R, G and B, so writing to 2 -
                    // c gives BGR order.
                    out[2 - c] = uint8_t((v * k + 127) / 255);
                }
            }
        }
    }
    // No jpeg_finish_decompress: a missing end marker after complete pixel
    // data is harmless, and jpeg_destroy_decompress releases everything.
    return true;
}

struct EncodeJob {
    jpeg_compress_struct cinfo;
    JpegErrors errors;
    bool created = false;
    FILE* file = nullptr; // owned by the caller's OutputFile
    std::vector<uint8_t> row;
    std::vector<uint32_t> scratch;
    EncodeJob()
    {
        std::memset(&cinfo, 0, sizeof cinfo);
        InstallErrors(errors);
        cinfo.err = &errors.pub;
    }
    ~EncodeJob()
    {
        if (created)
            jpeg_destroy_compress(&cinfo);
    }
    EncodeJob(const EncodeJob&) = delete;
    EncodeJob& operator=(const EncodeJob&) = delete;
};

// Example: 3780 pels per metre * 0.0254 = 96.012, which rounds to 96. The clamp fits the 16-bit
// JFIF field and keeps at least 1: 10 pels per metre gives 0.254, which rounds to 0 and is stored
// as 1.
uint16_t DotsPerInch(int32_t pelsPerMeter)
{
    const long dpi = std::lround(pelsPerMeter * 0.0254);
    return uint16_t(std::clamp(dpi, 1L, 65535L));
}

bool RunEncode(EncodeJob& job, const RowSource& source, int quality, int smoothing)
{
    jpeg_compress_struct& cinfo = job.cinfo;
    if (setjmp(job.errors.jump))
        return false;
    job.created = true;
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, job.file);
    cinfo.image_width = JDIMENSION(source.Width);
    cinfo.image_height = JDIMENSION(source.Height);
    cinfo.input_components = 3;
    // in_color_space must be set before jpeg_set_defaults, which chooses its settings from it.
    // Everything set afterwards overrides those defaults.
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.smoothing_factor = smoothing;
    // Density is written only when both resolutions are known; otherwise the values from
    // jpeg_set_defaults stay.
    if (source.XPelsPerMeter > 0 && source.YPelsPerMeter > 0) {
        cinfo.density_unit = 1;
        cinfo.X_density = DotsPerInch(source.XPelsPerMeter);
        cinfo.Y_density = DotsPerInch(source.YPelsPerMeter);
    }
    jpeg_start_compress(&cinfo, TRUE);
    const int height = source.Height;
    // libjpeg only reads the rows; its API is not const-correct.
    JSAMPROW rows[1];
    // One row per call. The pointer from source may be reused by its next call, as in
    // EncodeJpegFile, so each row goes to libjpeg before the next is fetched.
    while (int(cinfo.next_scanline) < height) {
        rows[0] = const_cast<uint8_t*>(source.Row(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes the remaining data and the end marker; a write failure here also jumps back to the
    // setjmp above.
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

// The job lives in an inner scope, so libjpeg's memory is released before ApplyOrientation makes
// its upright copy. On failure, the message formatted by JpegErrorExit becomes the thrown Error.
DecodedPicture DecodeJpeg(std::span<const uint8_t> data)
{
    DecodedPicture out;
    int orientation = 1;
    {
        DecodeJob job;
        if (!RunDecode(job, data, out.Picture))
            throw Error(job.errors.message);
        orientation = job.orientation;
        ConvertToSrgb(out.Picture, job.icc);
    }
    ApplyOrientation(out, orientation);
    return out;
}

// True only for data that starts like a JPEG and whose decoded pixels match picture's in their low
// 24 bits at every position. The following all give false: an empty picture, a failed decode, a
// colour space other than grey, YCbCr or RGB, or a different size. Neither orientation nor the ICC
// profile is applied before comparing.
bool JpegDecodesTo(std::span<const uint8_t> data, const Dib& picture)
{
    if (data.size() < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF || picture.Empty())
        return false;
    DecodeJob job;
    Dib plain;
    if (!RunDecode(job, data, plain))
        return false;
    const J_COLOR_SPACE space = job.cinfo.jpeg_color_space;
    if (!(space == JCS_GRAYSCALE || space == JCS_YCbCr || space == JCS_RGB) ||
        plain.Width() != picture.Width() || plain.Height() != picture.Height())
        return false;
    std::vector<uint32_t> a(size_t(plain.Width())), b(size_t(plain.Width()));
    for (int y = 0; y < plain.Height(); ++y) {
        plain.ExpandRow(y, 0, plain.Width(), a.data());
        picture.ExpandRow(y, 0, picture.Width(), b.data());
        // The top byte of each expanded pixel is masked off, so only colour is compared.
        for (size_t x = 0; x < a.size(); ++x)
            if ((a[x] ^ b[x]) & 0xFFFFFF)
                return false;
    }
    return true;
}

// Reads at most MaxPictureBytes of the file and returns those bytes, shared, only when they decode
// to exactly this picture; anything else gives null.
std::shared_ptr<const std::vector<uint8_t>> JpegSourceOf(const std::string& path, const Dib& picture)
{
    const std::optional<std::string> bytes = ReadSmallFile(path, size_t(MaxPictureBytes));
    if (!bytes)
        return nullptr;
    auto data = std::make_shared<std::vector<uint8_t>>(bytes->begin(), bytes->end());
    try {
        if (JpegDecodesTo(*data, picture))
            return data;
    } catch (const Error&) {
        // Too large to decode again: the pixels go in as they are.
    }
    return nullptr;
}

void EncodeJpegFile(const Dib& picture, const std::string& path, int quality, int smoothing)
{
    if (picture.Empty())
        throw Error("There is no picture to save.");
    std::vector<uint8_t> row;
    std::vector<uint32_t> scratch;
    // 24-bit rows are handed over as they are. Other depths are converted by RowToBgr into row,
    // with scratch as its work buffer; both are sized once for the width.
    if (picture.BitCount() != 24) {
        row.resize(size_t(picture.Width()) * 3);
        scratch.resize(size_t(picture.Width()));
    }
    RowSource source{picture.Width(), picture.Height(), picture.XPelsPerMeter, picture.YPelsPerMeter,
                     [&](int y) -> const uint8_t* {
                         if (picture.BitCount() == 24)
                             return picture.Row(y);
                         RowToBgr(picture, y, row.data(), scratch.data());
                         return row.data();
                     }};
    EncodeJpegRows(source, path, quality, smoothing);
}

void EncodeJpegRows(const RowSource& source, const std::string& path, int quality, int smoothing)
{
    if (source.Width <= 0 || source.Height <= 0)
        throw Error("There is no picture to save.");
    EncodeJob job;
    OutputFile out(path);
    job.file = out.Stream();
    // Keeps quality within libjpeg's 1 to 100 and smoothing within 0 to 100.
    const bool ok = RunEncode(job, source, std::clamp(quality, 1, 100), std::clamp(smoothing, 0, 100));
    if (!ok)
        throw Error("Cannot write file \"" + path + "\". " + job.errors.message);
    // Reached only after RunEncode succeeded; on failure the throw above skips it.
    out.Commit();
}

} // namespace morvaine::codecs
