// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/TPMultiImage.h"

#include "codecs/Codecs.h"
#include "platform/ScratchFolder.h"

#include "AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#if defined(__SANITIZE_ADDRESS__)
// Defined under GCC's AddressSanitizer macro or Clang's feature test. The GIF limit test then
// skips the address-space cap, which the sanitizer's own shadow memory would not fit under.
#define MORVAINE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVAINE_ASAN 1
#endif
#endif

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::ReadBytes;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;

namespace {

constexpr ColorRef Red = Rgb(255, 0, 0), Green = Rgb(0, 255, 0), Blue = Rgb(0, 0, 255), White = Rgb(255, 255, 255);

// Every pixel a different colour, so a shifted or mirrored row shows.
Dib Pattern(int w, int h)
{
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, Rgb(uint8_t(x * 37 + y * 11), uint8_t(y * 53 + 7), uint8_t((x ^ y) * 29)));
    return d;
}

// Four flat quadrants: red, green over blue, white; survives lossy coding.
ColorRef Quadrant(int x, int y, int w, int h)
{
    // The split is at w / 2 and h / 2, so for a 64 x 48 picture the right half starts at x = 32
    // and the bottom half at y = 24.
    const bool right = x >= w / 2, bottom = y >= h / 2;
    return bottom ? (right ? White : Blue) : (right ? Green : Red);
}

// Each of the three channels must differ by at most tolerance; lossy formats are checked this way
// instead of for equality.
bool Near(ColorRef a, ColorRef b, int tolerance)
{
    return std::abs(RedOf(a) - RedOf(b)) <= tolerance && std::abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
           std::abs(BlueOf(a) - BlueOf(b)) <= tolerance;
}

// The ASSERTs end only this helper on the first mismatch; the calling test carries on.
void ExpectSamePixels(const Dib& expected, const Dib& actual)
{
    ASSERT_EQ(expected.Width(), actual.Width());
    ASSERT_EQ(expected.Height(), actual.Height());
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x)
            ASSERT_EQ(expected.GetPixel(x, y), actual.GetPixel(x, y)) << "at " << x << "," << y;
}

// A mask pixel counts as kept when it is white; the mask palette is checked as index 0 black and
// index 1 white.
bool Opaque(const Dib& mask, int x, int y) { return mask.GetPixel(x, y) == White; }

std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string Be16(unsigned v) { return {char(v >> 8), char(v & 0xFF)}; }
// Big-endian puts the high half first; the little-endian form below puts the low half first.
std::string Be32(uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }
std::string Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// An EXIF block holding only IFD0 with the orientation tag.
std::string ExifBlock(int orientation, bool bigEndian = false, bool prefix = true)
{
    // The writers are picked once, so the same layout is emitted in either byte order.
    auto u16 = bigEndian ? Be16 : Le16;
    auto u32 = bigEndian ? Be32 : Le32;
    std::string tiff = bigEndian ? std::string("MM") : std::string("II");
    // The TIFF header is the byte-order mark, the magic 42, and the offset 8 to IFD0, which
    // follows the header directly.
    tiff += u16(42) + u32(8);
    tiff += u16(2);                                           // two entries
    // The Make entry is type ASCII with count 4, so "Cam" plus its terminating zero fits inline in
    // the 4-byte value field.
    tiff += u16(0x010F) + u16(2) + u32(4) + std::string("Cam", 4); // Make
    // The orientation entry is a SHORT with count 1; its value fills the first two bytes of the
    // value field, padded with zero. This entry ends at byte 40 of the prefixed block, the
    // boundary the truncation test relies on.
    tiff += u16(0x0112) + u16(3) + u32(1) + u16(unsigned(orientation)) + u16(0);
    tiff += u32(0);
    // Prefixed, the block is 6 + 38 = 44 bytes. JPEG APP1 carries the prefix; PNG eXIf and WebP
    // EXIF hold bare TIFF data.
    return prefix ? std::string("Exif\0\0", 6) + tiff : tiff;
}

// JPEG made with libjpeg directly, optionally carrying an APP1 block.
std::string EncodeJpeg(int w, int h, int components, J_COLOR_SPACE space, const std::vector<uint8_t>& pixels,
                       const std::string& app1 = {})
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The standard error manager ends the process on a libjpeg error, so this helper has no error
    // path of its own.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size after finishing; the buffer is released
    // with free below.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // jpeg_set_defaults reads in_color_space, so the input colour space and component count must
    // be set before it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // A marker has to go between jpeg_start_compress and the first scanline, or libjpeg rejects
    // it.
    if (!app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.data()), unsigned(app1.size()));
    for (int y = 0; y < h; ++y) {
        // Each row is w * components bytes. The const_cast only satisfies JSAMPROW; libjpeg reads
        // the row without changing it.
        JSAMPROW row = const_cast<uint8_t*>(pixels.data() + size_t(y) * w * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

// Quadrant colours as packed RGB bytes, top row first, for the direct libjpeg encoder.
std::vector<uint8_t> QuadrantRgb(int w, int h)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const ColorRef c = Quadrant(x, y, w, h);
            rgb.insert(rgb.end(), {RedOf(c), GreenOf(c), BlueOf(c)});
        }
    return rgb;
}

// RGBA PNG made with libpng directly.
void WritePngRgba(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba, const std::string& exif = {},
                  bool interlace = false)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    // Failing to open makes the ASSERT return from this helper, and the test records the failure.
    ASSERT_TRUE(file);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // eXIf takes raw TIFF data, so callers pass an EXIF block built without the "Exif" prefix.
    if (!exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(exif.size()), reinterpret_cast<png_bytep>(const_cast<char*>(exif.data())));
    png_write_info(png, info);
    // With Adam7, png_set_interlace_handling returns the number of passes. libpng picks each
    // pass's pixels out of full rows, so every full row is written once per pass.
    const int passes = interlace ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y)
            png_write_row(png, rgba.data() + size_t(y) * w * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The giflib output callback appends each chunk to the std::string given as UserData; returning
// length reports the whole chunk as written.
int GifWrite(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(length));
    return length;
}

// A w x h frame at (left, top) on a screen of at least that size.
std::string EncodeGif(int w, int h, const std::vector<GifColorType>& colors, const std::vector<uint8_t>& indices,
                      int transparent, bool interlace, int left = 0, int top = 0, int screenW = 0, int screenH = 0)
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    ColorMapObject* map = GifMakeMapObject(int(colors.size()), colors.data());
    EGifSetGifVersion(gif, true);
    // The screen is widened to hold the frame at its offset, so the defaults of 0 simply give a
    // screen the size of the frame.
    EGifPutScreenDesc(gif, std::max(w + left, screenW), std::max(h + top, screenH), 8, 0, map);
    // A negative transparent index writes no graphics control block, so the file has no
    // transparency.
    if (transparent >= 0) {
        GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, transparent};
        GifByteType block[4];
        EGifGCBToExtension(&gcb, block);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
    }
    EGifPutImageDesc(gif, left, top, w, h, interlace, nullptr);
    std::vector<int> order;
    // GIF interlacing stores rows in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2, then every 2nd from 1. For h = 11 the order is 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9.
    // indices stays in display order, so the reader must undo the shuffle.
    if (interlace) {
        for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = start; y < h; y += step)
                order.push_back(y);
    } else {
        for (int y = 0; y < h; ++y)
            order.push_back(y);
    }
    for (int y : order)
        EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + size_t(y) * w), w);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// One TIFF page. pixels are row-major with width * samples bytes per row; dpi 0 writes no
// resolution tags.
struct TiffPageSpec {
    int width;
    int height;
    int samples;          // 3 RGB, 4 RGBA (unassociated alpha)
    std::vector<uint8_t> pixels;
    float dpi = 0;
    int orientation = ORIENTATION_TOPLEFT;
};

void WriteTiff(const std::string& path, const std::vector<TiffPageSpec>& pages)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(tif);
    for (const TiffPageSpec& p : pages) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(p.width));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(p.height));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(p.samples));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
        // With 4 rows per strip, pages taller than 4 rows are spread over several strips, which
        // the reader has to join.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(4));
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(p.orientation));
        if (p.samples == 4) {
            const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        }
        if (p.dpi > 0) {
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, p.dpi);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, p.dpi);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        }
        for (int y = 0; y < p.height; ++y)
            TIFFWriteScanline(tif, const_cast<uint8_t*>(p.pixels.data() + size_t(y) * p.width * p.samples), uint32_t(y), 0);
        // Each page is closed as its own directory, which is what TiffPage indexes.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
}

// Pixels of a Dib as RGB or RGBA bytes, top row first.
std::vector<uint8_t> RgbBytes(const Dib& d, int alpha = -1)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x) {
            const ColorRef c = d.GetPixel(x, y);
            out.insert(out.end(), {RedOf(c), GreenOf(c), BlueOf(c)});
            if (alpha >= 0)
                out.push_back(uint8_t(alpha));
        }
    return out;
}

std::string EncodeWebpLossless(const Dib& picture)
{
    uint8_t* output = nullptr;
    std::vector<uint8_t> rgb = RgbBytes(picture);
    // The stride is Width * 3 because RgbBytes packs rows without padding.
    const size_t size = WebPEncodeLosslessRGB(rgb.data(), picture.Width(), picture.Height(), picture.Width() * 3, &output);
    std::string out(reinterpret_cast<char*>(output), size);
    WebPFree(output);
    return out;
}

// A RIFF chunk is a tag, the little-endian data size without padding, the data, and a zero pad
// byte when the size is odd.
std::string Chunk(const std::string& tag, const std::string& data)
{
    std::string out = tag + Le32(uint32_t(data.size())) + data;
    if (data.size() % 2)
        out += '\0';
    return out;
}

// Rewraps a simple lossless WebP as an extended one carrying an EXIF chunk.
std::string WebpWithExif(const std::string& simple, int w, int h, const std::string& exif)
{
    // A simple WebP file opens with 12 bytes: "RIFF", its size and "WEBP". Dropping them leaves
    // the bitstream chunk whole.
    const std::string bitstream = simple.substr(12); // the "VP8L" chunk
    std::string vp8x = Le32(0x08);                   // EXIF flag, then 24-bit canvas size - 1
    vp8x.resize(4);
    // The canvas width and height are stored minus one in three little-endian bytes; w = 7 gives
    // 6, 0, 0.
    vp8x += std::string{char((w - 1) & 0xFF), char(((w - 1) >> 8) & 0xFF), char((w - 1) >> 16)};
    vp8x += std::string{char((h - 1) & 0xFF), char(((h - 1) >> 8) & 0xFF), char((h - 1) >> 16)};
    const std::string body = "WEBP" + Chunk("VP8X", vp8x) + bitstream + Chunk("EXIF", exif);
    // The RIFF size counts everything after the size field, which is the "WEBP" tag and all
    // chunks.
    return "RIFF" + Le32(uint32_t(body.size())) + body;
}

uint32_t Crc32(const std::string& bytes)
{
    // The bitwise CRC that PNG chunks carry: start from all ones, fold in each byte low bit first,
    // invert at the end. 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so
    // the polynomial is XORed in without a branch.
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& data)
{
    // A PNG chunk is a big-endian length, the type, the data, and a CRC over type and data but not
    // the length.
    return Be32(uint32_t(data.size())) + type + data + Be32(Crc32(type + data));
}

// A PNG whose header claims w x h; its pixel data is never reached.
std::string PngHeaderOnly(uint32_t w, uint32_t h)
{
    // The IDAT holds a single byte, so only a size check made on the header can refuse such a file
    // before decoding fails.
    return std::string("\x89PNG\r\n\x1A\n", 8) +
           PngChunk("IHDR", Be32(w) + Be32(h) + std::string("\x08\x02\x00\x00\x00", 5)) + PngChunk("IDAT", "x") +
           PngChunk("IEND", "");
}

// Each test gets a fresh scratch folder and TPMultiImage. Save overwrites an existing file of the
// same name, which tests rely on when they reuse "photo.jpg".
class TPMultiImageTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    TPMultiImage image;

    std::string Save(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder / name;
        WriteBytes(path, bytes);
        return path;
    }
};

TEST_F(TPMultiImageTest, PngRoundTripIsLosslessForEveryDepth)
{
    // The 8-bit palette has all 256 entries filled, so every index a pixel can take has a defined
    // colour.
    Dib palette8(7, 5, 8);
    for (int i = 0; i < 256; ++i)
        palette8.Palette()[size_t(i)] = RgbQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            palette8.SetPixel(x, y, uint32_t(x * 31 + y * 7));
    Dib mono(13, 3, 1);
    // Row 1 of the 1-bit picture is set at x = 0, 3, 6, 9 and 12, which crosses byte boundaries in
    // the row.
    for (int x = 0; x < 13; x += 3)
        mono.SetPixel(x, 1, 1);
    Dib rgb555(6, 4, 16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            rgb555.SetPixel(x, y, Rgb(uint8_t(x * 40), uint8_t(y * 80), 200));

    // Each source is taken by value, so setting its resolution changes only the copy.
    for (Dib source : {Pattern(9, 6), palette8, mono, rgb555}) {
        SCOPED_TRACE(source.BitCount());
        source.XPelsPerMeter = 3937;
        source.YPelsPerMeter = 7874;
        image.SetPicture(source);
        image.SaveAsPng(folder / "out.png");
        TPMultiImage loaded;
        loaded.LoadFromFile(folder / "out.png");
        // Whatever the depth written, the PNG loads as 24 bits, so ExpectSamePixels compares
        // colours, not indices.
        EXPECT_EQ(loaded.Picture().BitCount(), 24);
        ExpectSamePixels(source, loaded.Picture());
        EXPECT_TRUE(loaded.Mask().Empty());
        EXPECT_EQ(loaded.Picture().XPelsPerMeter, 3937);
        EXPECT_EQ(loaded.Picture().YPelsPerMeter, 7874);
        EXPECT_EQ(loaded.ImageName(), folder / "out.png");
    }
}

TEST_F(TPMultiImageTest, JpegRoundTripUsesQualitySmoothingAndResolution)
{
    Dib source(64, 48, 24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            source.SetPixel(x, y, Quadrant(x, y, 64, 48));
    source.XPelsPerMeter = 5906; // 150 dpi
    source.YPelsPerMeter = 11811; // 300 dpi
    image.SetPicture(source);
    image.JpegQuality = 95;
    image.JpegSmoothing = 0;
    image.SaveAsJpeg(folder / "q95.jpg");

    TPMultiImage loaded;
    loaded.LoadFromFile(folder / "q95.jpg");
    ASSERT_EQ(loaded.Picture().Width(), 64);
    ASSERT_EQ(loaded.Picture().Height(), 48);
    EXPECT_EQ(loaded.Picture().BitCount(), 24);
    // Each sample sits 8 pixels inside a flat quadrant, away from the colour edges where JPEG
    // blurs.
    for (auto [x, y] : {std::pair{8, 8}, {56, 8}, {8, 40}, {56, 40}})
        EXPECT_TRUE(Near(loaded.Picture().GetPixel(x, y), Quadrant(x, y, 64, 48), 12)) << x << "," << y;
    EXPECT_EQ(loaded.Picture().XPelsPerMeter, 5906);
    EXPECT_EQ(loaded.Picture().YPelsPerMeter, 11811);

    // Quality and smoothing reach the encoder.
    image.SetPicture(Pattern(64, 48));
    image.SaveAsJpeg(folder / "q95-noise.jpg");
    image.JpegQuality = 10;
    image.SaveAsJpeg(folder / "q10.jpg");
    image.JpegSmoothing = 60;
    image.SaveAsJpeg(folder / "q10-smooth.jpg");
    EXPECT_LT(ReadBytes(folder / "q10.jpg").size(), ReadBytes(folder / "q95-noise.jpg").size());
    EXPECT_NE(ReadBytes(folder / "q10.jpg"), ReadBytes(folder / "q10-smooth.jpg"));
}

TEST_F(TPMultiImageTest, JpegOfOtherDepthsAndColourSpaces)
{
    // A palette picture is written as 24 bits.
    Dib palette(16, 16, 4, {RgbQuad::FromColorRef(Red), RgbQuad::FromColorRef(Blue)});
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            palette.SetPixel(x, y, 1);
    image.SetPicture(palette);
    image.JpegQuality = 95;
    image.SaveAsJpeg(folder / "palette.jpg");
    image.LoadFromFile(folder / "palette.jpg");
    EXPECT_TRUE(Near(image.Picture().GetPixel(2, 8), Red, 16));
    EXPECT_TRUE(Near(image.Picture().GetPixel(13, 8), Blue, 16));

    // Grey files come out as grey 24-bit pictures.
    const std::vector<uint8_t> grey(16 * 8, 90);
    // Save returns the path, so the direct libjpeg file is written and loaded in one step.
    image.LoadFromFile(Save("grey.jpg", EncodeJpeg(16, 8, 1, JCS_GRAYSCALE, grey)));
    EXPECT_EQ(image.Picture().BitCount(), 24);
    EXPECT_TRUE(Near(image.Picture().GetPixel(5, 5), Rgb(90, 90, 90), 2));

    // CMYK as Adobe's programs store it (inverted): no cyan, full magenta
    // and yellow, no black is red.
    std::vector<uint8_t> cmyk;
    for (int i = 0; i < 16 * 8; ++i)
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});
    image.LoadFromFile(Save("cmyk.jpg", EncodeJpeg(16, 8, 4, JCS_CMYK, cmyk)));
    EXPECT_TRUE(Near(image.Picture().GetPixel(5, 5), Red, 8));
}

TEST_F(TPMultiImageTest, ExifOrientationTurnsJpegUpright)
{
    // Stored 64 x 32: red, green over blue, white. Expected colours at the
    // displayed top-left, top-right and bottom-left quadrants.
    struct Case {
        int orientation;
        int width, height;
        ColorRef topLeft, topRight, bottomLeft;
    };
    // Stored: red top-left, green top-right, blue bottom-left, white bottom-right. Orientation 6,
    // for example, turns it a quarter clockwise: displayed top-left is stored bottom-left (blue),
    // top-right is stored top-left (red), bottom-left is stored bottom-right (white). Orientations
    // 5 to 8 swap width and height.
    const Case cases[] = {
        {1, 64, 32, Red, Green, Blue},  {2, 64, 32, Green, Red, White}, {3, 64, 32, White, Blue, Green},
        {4, 64, 32, Blue, White, Red},  {5, 32, 64, Red, Blue, Green},  {6, 32, 64, Blue, Red, White},
        {7, 32, 64, White, Green, Blue}, {8, 32, 64, Green, White, Red},
    };
    const std::vector<uint8_t> rgb = QuadrantRgb(64, 32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // Even orientations use a big-endian EXIF block, so both byte orders are exercised.
        image.LoadFromFile(Save("photo.jpg", EncodeJpeg(64, 32, 3, JCS_RGB, rgb, ExifBlock(c.orientation, c.orientation % 2 == 0))));
        const Dib& p = image.Picture();
        ASSERT_EQ(p.Width(), c.width);
        ASSERT_EQ(p.Height(), c.height);
        // Quarter points fall in the middle of each displayed quadrant; tolerance 40 absorbs JPEG
        // error there.
        EXPECT_TRUE(Near(p.GetPixel(c.width / 4, c.height / 4), c.topLeft, 40));
        EXPECT_TRUE(Near(p.GetPixel(3 * c.width / 4, c.height / 4), c.topRight, 40));
        EXPECT_TRUE(Near(p.GetPixel(c.width / 4, 3 * c.height / 4), c.bottomLeft, 40));
    }
}

TEST_F(TPMultiImageTest, AJpegStandsForItsPictureOnlyWhenReadAsItIs)
{
    const std::vector<uint8_t> rgb = QuadrantRgb(64, 32);
    std::vector<uint8_t> grey(16 * 8, 90), cmyk;
    for (int i = 0; i < 16 * 8; ++i)
        cmyk.insert(cmyk.end(), {255, 0, 0, 255});
    const struct {
        const char* name;
        std::string bytes;
        // Kept only when the picture is the file decoded without any turning, mirroring or colour
        // conversion.
        bool kept; // the file's bytes may stand for the picture read from it
    } cases[] = {
        {"colour", EncodeJpeg(64, 32, 3, JCS_RGB, rgb), true},
        {"grey", EncodeJpeg(16, 8, 1, JCS_GRAYSCALE, grey), true},
        {"upright as stored", EncodeJpeg(64, 32, 3, JCS_RGB, rgb, ExifBlock(1)), true},
        {"mirrored on reading", EncodeJpeg(64, 32, 3, JCS_RGB, rgb, ExifBlock(2)), false},
        {"turned on reading", EncodeJpeg(64, 32, 3, JCS_RGB, rgb, ExifBlock(6)), false},
        {"CMYK", EncodeJpeg(16, 8, 4, JCS_CMYK, cmyk), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Save("photo.jpg", c.bytes);
        image.LoadFromFile(path);
        // Besides the path, JpegSourceOf takes the picture, and answers with the file's own bytes
        // only when that picture is what the file decodes to.
        const auto source = codecs::JpegSourceOf(path, image.Picture());
        EXPECT_EQ(source != nullptr, c.kept);
        if (source) {
            EXPECT_EQ(std::string(source->begin(), source->end()), c.bytes);
        }
        // Another picture of the same size is not what the file holds.
        Dib other = image.Picture();
        // One changed pixel in a picture of the same size must be enough to refuse, so the check
        // looks at pixels and not only at dimensions.
        other.SetPixel(0, 0, other.GetPixel(0, 0) ^ 0x404040);
        EXPECT_EQ(codecs::JpegSourceOf(path, other), nullptr);
    }
    const std::string png = Save("photo.png", "");
    // Save creates the file empty and the PNG writer then fills it. A PNG path gives no source
    // even for a picture of its size.
    codecs::EncodePngFile(Dib(4, 4, 24), Dib(), png);
    EXPECT_EQ(codecs::JpegSourceOf(png, Dib(4, 4, 24)), nullptr);
}

TEST(ExifOrientation, ReadsTheTagAndRejectsDamagedBlocks)
{
    auto orientation = [](const std::string& block) {
        // ExifOrientation gets a pointer and size over the block, and answers 1 whenever the tag
        // cannot be read.
        return codecs::ExifOrientation({reinterpret_cast<const uint8_t*>(block.data()), block.size()});
    };
    EXPECT_EQ(orientation(ExifBlock(6)), 6);
    EXPECT_EQ(orientation(ExifBlock(8, true)), 8);
    EXPECT_EQ(orientation(ExifBlock(3, false, false)), 3); // PNG and WebP: no "Exif" prefix
    EXPECT_EQ(orientation(ExifBlock(9)), 1);               // out of range
    // Every truncation: the tag is read once its whole entry is there.
    const std::string good = ExifBlock(6);
    // good is 44 bytes and the orientation entry ends at byte 40, so cuts of 40 to 43 bytes still
    // read 6 and anything shorter reads 1.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_EQ(orientation(good.substr(0, size)), size >= good.size() - 4 ? 6 : 1) << size;
    std::string farOffset = good;
    // Byte 10 is the low byte of the little-endian IFD offset (6-byte prefix plus 4 header bytes);
    // 0x7F = 127 lies past the 44-byte block.
    farOffset[10] = '\x7F'; // IFD offset past the end
    EXPECT_EQ(orientation(farOffset), 1);
    std::string manyEntries = good;
    // Bytes 14 and 15 hold the entry count right after the 8-byte header; 0xFFFF entries cannot
    // fit in the block.
    manyEntries[14] = '\xFF'; // entry count beyond the block
    manyEntries[15] = '\xFF';
    EXPECT_EQ(orientation(manyEntries), 6); // found before running off the end
    std::string wrongType = good;
    // Offset 30 is the type field of the second entry: prefix 6, header 8, count 2, first entry
    // 12, tag 2.
    wrongType[6 + 8 + 2 + 12 + 2] = 4; // LONG in place of SHORT
    EXPECT_EQ(orientation(wrongType), 1);
}

TEST_F(TPMultiImageTest, TransparentPngGivesMaskAndOwnColoursWhereItShows)
{
    // Alpha 0, 127, 128, 255 across; black pixels so a blend would show.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (int a : {0, 127, 128, 255})
            rgba.insert(rgba.end(), {0, 0, 0, uint8_t(a)});
    WritePngRgba(folder / "alpha.png", 4, 2, rgba);
    image.LoadFromFile(folder / "alpha.png");
    const Dib& p = image.Picture();
    EXPECT_EQ(p.GetPixel(0, 0), White);
    // Alpha 127 is below half, so the pixel is hidden and composited over white: (0 * 127 + 255 *
    // 128 + 127) / 255 = 128 on each channel.
    EXPECT_EQ(p.GetPixel(1, 0), Rgb(128, 128, 128));
    // Alpha 128 and above is kept, so these pixels show their own black and not a blend.
    EXPECT_EQ(p.GetPixel(2, 1), Rgb(0, 0, 0));
    EXPECT_EQ(p.GetPixel(3, 1), Rgb(0, 0, 0));
    const Dib& mask = image.Mask();
    ASSERT_EQ(mask.BitCount(), 1);
    ASSERT_EQ(mask.Width(), 4);
    EXPECT_EQ(mask.Palette()[0], RgbQuad::FromColorRef(0));
    EXPECT_EQ(mask.Palette()[1], RgbQuad::FromColorRef(White));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Opaque(mask, x, y), x >= 2) << x;

    // Saved as PNG the mask comes back as the alpha channel; what it hides
    // comes back white.
    image.SaveAsPng(folder / "again.png");
    TPMultiImage again;
    again.LoadFromFile(folder / "again.png");
    ExpectSamePixels(image.Mask(), again.Mask());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(again.Picture().GetPixel(x, y), x >= 2 ? image.Picture().GetPixel(x, y) : White) << x;

    // An alpha channel that is everywhere at least half opaque needs no mask.
    for (size_t i = 3; i < rgba.size(); i += 4)
        rgba[i] = 200;
    WritePngRgba(folder / "solid.png", 4, 2, rgba);
    image.LoadFromFile(folder / "solid.png");
    EXPECT_TRUE(image.Mask().Empty());
}

// Clip art's soft edge: pixels the mask keeps show their own colour (no pale
// fringe on a dark card), pixels it hides are composited over white as they
// show once the mask is erased. The same in every format with an alpha channel.
TEST_F(TPMultiImageTest, HalfTransparentPixelsTheMaskKeepsShowTheirOwnColour)
{
    const int alphas[] = {0, 64, 127, 128, 200, 255};
    const int w = 6, h = 3;
    const std::array<uint8_t, 3> rgb = {40, 80, 160}; // a dark blue
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int a : alphas)
            rgba.insert(rgba.end(), {rgb[0], rgb[1], rgb[2], uint8_t(a)});
    auto overWhite = [&](int a) {
        // The same rounding the reader is expected to use. For a = 64 the blue channel gives (160
        // * 64 + 255 * 191 + 127) / 255 = 231.
        auto blend = [a](int c) { return uint8_t((c * a + 255 * (255 - a) + 127) / 255); };
        return Rgb(blend(rgb[0]), blend(rgb[1]), blend(rgb[2]));
    };

    WritePngRgba(folder / "edge.png", w, h, rgba);
    WritePngRgba(folder / "edge-interlaced.png", w, h, rgba, {}, true);
    WriteTiff(folder / "edge.tif", {{w, h, 4, rgba}});
    uint8_t* webp = nullptr;
    // The WebP is encoded straight from the RGBA bytes, so its alpha matches the PNG and TIFF
    // files exactly.
    const size_t webpSize = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &webp);
    Save("edge.webp", std::string(reinterpret_cast<char*>(webp), webpSize));
    WebPFree(webp);
    struct Case {
        const char* file;
        int tolerance; // libtiff hands out premultiplied colours, rounded
    };
    for (const Case& c : {Case{"edge.png", 0}, Case{"edge-interlaced.png", 0}, Case{"edge.webp", 0}, Case{"edge.tif", 1}}) {
        SCOPED_TRACE(c.file);
        image.LoadFromFile(folder / c.file);
        ASSERT_EQ(image.Picture().Width(), w);
        ASSERT_FALSE(image.Mask().Empty());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int a = alphas[x];
                // The mask threshold: 128 and above is kept, 127 and below is hidden.
                const bool kept = a >= 128;
                EXPECT_EQ(Opaque(image.Mask(), x, y), kept) << a;
                const ColorRef want = kept ? Rgb(rgb[0], rgb[1], rgb[2]) : overWhite(a);
                EXPECT_TRUE(Near(image.Picture().GetPixel(x, y), want, c.tolerance))
                    << "alpha " << a << ": " << std::hex << image.Picture().GetPixel(x, y) << " for " << want;
            }
    }
}

TEST_F(TPMultiImageTest, PngExifTurnsPictureAndMaskTogether)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            rgba.insert(rgba.end(), {uint8_t(x * 100), uint8_t(y * 100), 0, uint8_t(x == 0 && y == 0 ? 0 : 255)});
    // Orientation 6 turns the 3 x 2 picture into 2 x 3: stored (x, y) goes to (1 - y, x), so
    // stored (0, 0) lands at (1, 0) and stored (2, 1) at (0, 2).
    WritePngRgba(folder / "turned.png", 3, 2, rgba, ExifBlock(6, false, false));
    image.LoadFromFile(folder / "turned.png");
    ASSERT_EQ(image.Picture().Width(), 2);
    ASSERT_EQ(image.Picture().Height(), 3);
    // The stored top-left pixel (the transparent one) is now top-right.
    EXPECT_EQ(image.Picture().GetPixel(1, 0), White);
    EXPECT_FALSE(Opaque(image.Mask(), 1, 0));
    EXPECT_TRUE(Opaque(image.Mask(), 0, 0));
    EXPECT_EQ(image.Picture().GetPixel(0, 2), Rgb(200, 100, 0)); // stored bottom-right
}

TEST_F(TPMultiImageTest, GifFirstFrameWithTransparentIndex)
{
    const std::vector<GifColorType> colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    const int w = 5, h = 11;
    std::vector<uint8_t> indices(size_t(w * h));
    for (int i = 0; i < w * h; ++i)
        indices[size_t(i)] = uint8_t((i * 7 + i / w) % 4);
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace);
        image.LoadFromFile(Save("pic.gif", EncodeGif(w, h, colors, indices, 2, interlace)));
        ASSERT_EQ(image.Picture().Width(), w);
        ASSERT_EQ(image.Picture().Height(), h);
        ASSERT_FALSE(image.Mask().Empty());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int index = indices[size_t(y * w + x)];
                const GifColorType c = colors[size_t(index)];
                // Transparent index 2 shows as white and hidden; every other index shows its
                // palette colour and is kept.
                EXPECT_EQ(image.Picture().GetPixel(x, y), index == 2 ? White : Rgb(c.Red, c.Green, c.Blue));
                EXPECT_EQ(Opaque(image.Mask(), x, y), index != 2);
            }
    }
    image.LoadFromFile(Save("opaque.gif", EncodeGif(w, h, colors, indices, -1, false)));
    EXPECT_TRUE(image.Mask().Empty());

    // A first frame smaller than the screen: the rest is transparent white.
    image.LoadFromFile(Save("inset.gif", EncodeGif(2, 1, colors, {0, 1}, -1, false, 3, 2, 6, 4)));
    ASSERT_EQ(image.Picture().Width(), 6);
    ASSERT_EQ(image.Picture().Height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inFrame = y == 2 && (x == 3 || x == 4);
            EXPECT_EQ(Opaque(image.Mask(), x, y), inFrame) << x << "," << y;
            EXPECT_EQ(image.Picture().GetPixel(x, y), !inFrame ? White : x == 3 ? Red : Green);
        }
}

TEST_F(TPMultiImageTest, TiffPagesResolutionAlphaAndOrientation)
{
    const Dib first = Pattern(6, 5), second = Pattern(3, 9);
    std::vector<uint8_t> rgba;
    for (int x = 0; x < 4; ++x)
        rgba.insert(rgba.end(), {200, 100, 0, uint8_t(x * 85)});
    // Three pages: 6 x 5 at 300 dpi, 3 x 9 with no resolution, and a 4 x 1 RGBA strip with alphas
    // 0, 85, 170 and 255.
    WriteTiff(folder / "pages.tif", {{6, 5, 3, RgbBytes(first), 300.0f}, {3, 9, 3, RgbBytes(second)}, {4, 1, 4, rgba}});

    image.LoadFromFile(folder / "pages.tif");
    ExpectSamePixels(first, image.Picture());
    // 300 dots per inch divided by 0.0254 metres per inch is 11811.02, stored as 11811.
    EXPECT_EQ(image.Picture().XPelsPerMeter, 11811);
    EXPECT_EQ(image.Picture().YPelsPerMeter, 11811);
    // TiffPage counts from zero and is read on the next LoadFromFile.
    image.TiffPage = 1;
    image.LoadFromFile(folder / "pages.tif");
    ExpectSamePixels(second, image.Picture());

    // Past the last page: the last page. It has unassociated alpha.
    image.TiffPage = 7;
    image.LoadFromFile(folder / "pages.tif");
    ASSERT_EQ(image.Picture().Width(), 4);
    EXPECT_EQ(image.Picture().GetPixel(0, 0), White);
    // Alpha 85 is hidden and composited over white: red (200 * 85 + 255 * 170 + 127) / 255 = 237,
    // green 203, blue 170. Tolerance 1 covers libtiff's premultiplied rounding.
    EXPECT_TRUE(Near(image.Picture().GetPixel(1, 0), Rgb(237, 203, 170), 1));
    EXPECT_TRUE(Near(image.Picture().GetPixel(2, 0), Rgb(200, 100, 0), 1));
    EXPECT_EQ(image.Picture().GetPixel(3, 0), Rgb(200, 100, 0));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Opaque(image.Mask(), x, 0), x >= 2);

    image.TiffPage = 0;
    // Right-top turns the 6 x 5 page into 5 x 6; stored (0, 0) lands at (4, 0) and stored (5, 4)
    // at (0, 5).
    WriteTiff(folder / "turned.tiff", {{6, 5, 3, RgbBytes(first), 0, ORIENTATION_RIGHTTOP}});
    image.LoadFromFile(folder / "turned.tiff");
    ASSERT_EQ(image.Picture().Width(), 5);
    ASSERT_EQ(image.Picture().Height(), 6);
    EXPECT_EQ(image.Picture().GetPixel(4, 0), first.GetPixel(0, 0));
    EXPECT_EQ(image.Picture().GetPixel(0, 5), first.GetPixel(5, 4));
    EXPECT_EQ(image.Picture().XPelsPerMeter, 0);
}

TEST_F(TPMultiImageTest, WebpLosslessAlphaAndExif)
{
    const Dib source = Pattern(7, 4);
    const std::string simple = EncodeWebpLossless(source);
    image.LoadFromFile(Save("pic.webp", simple));
    ExpectSamePixels(source, image.Picture());
    EXPECT_TRUE(image.Mask().Empty());

    // Orientation 8 turns the picture a quarter counter-clockwise, so 7 x 4 becomes 4 x 7.
    image.LoadFromFile(Save("turned.webp", WebpWithExif(simple, 7, 4, ExifBlock(8))));
    ASSERT_EQ(image.Picture().Width(), 4);
    ASSERT_EQ(image.Picture().Height(), 7);
    EXPECT_EQ(image.Picture().GetPixel(0, 6), source.GetPixel(0, 0)); // top-left went to bottom-left

    std::vector<uint8_t> rgba = RgbBytes(source, 255);
    // Byte 3 is pixel 0's alpha and byte 7 pixel 1's; 0 and 100 are both below 128, so both are
    // hidden.
    rgba[3] = 0;
    rgba[7] = 100;
    uint8_t* output = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(rgba.data(), 7, 4, 7 * 4, &output);
    image.LoadFromFile(Save("alpha.webp", std::string(reinterpret_cast<char*>(output), size)));
    WebPFree(output);
    EXPECT_EQ(image.Picture().GetPixel(0, 0), White);
    ASSERT_FALSE(image.Mask().Empty());
    EXPECT_FALSE(Opaque(image.Mask(), 0, 0));
    EXPECT_FALSE(Opaque(image.Mask(), 1, 0));
    EXPECT_TRUE(Opaque(image.Mask(), 2, 0));
    EXPECT_EQ(image.Picture().GetPixel(2, 0), source.GetPixel(2, 0));
}

TEST_F(TPMultiImageTest, BmpComesOutAt24BitsWithItsResolution)
{
    Dib palette(5, 3, 8);
    for (int i = 0; i < 256; ++i)
        palette.Palette()[size_t(i)] = RgbQuad{uint8_t(i), 0, uint8_t(255 - i), 0};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            palette.SetPixel(x, y, uint32_t(x * 50 + y));
    palette.XPelsPerMeter = 2835;
    palette.YPelsPerMeter = 2835;
    // Written with an upper-case extension.
    palette.SaveToFile(folder / "pic.BMP");
    image.LoadFromFile(folder / "pic.BMP");
    EXPECT_EQ(image.Picture().BitCount(), 24);
    ExpectSamePixels(palette, image.Picture());
    EXPECT_EQ(image.Picture().XPelsPerMeter, 2835);
}

TEST_F(TPMultiImageTest, ExtensionPicksTheReaderElseContentsDo)
{
    image.SetPicture(Pattern(4, 4));
    image.SaveAsPng(folder / "pic.png");
    const std::string png = ReadBytes(folder / "pic.png");

    TPMultiImage other;
    // Neither an unknown extension nor a missing one names a reader, so the file contents pick
    // one.
    other.LoadFromFile(Save("picture.dat", png));
    ExpectSamePixels(Pattern(4, 4), other.Picture());
    other.LoadFromFile(Save("noextension", png));
    EXPECT_EQ(other.Picture().Width(), 4);

    // A known extension that disagrees with the contents is an error, not a fallback.
    EXPECT_THROW(other.LoadFromFile(Save("wrong.jpg", png)), Error);
    try {
        other.LoadFromFile(Save("text.dat", "hello, world"));
        FAIL();
    } catch (const Error& e) {
        // The error message has to name the file that could not be read.
        EXPECT_NE(std::string(e.what()).find("text.dat"), std::string::npos) << e.what();
    }
    EXPECT_THROW(other.LoadFromFile(folder / "missing.png"), Error);
}

TEST_F(TPMultiImageTest, ImageNameLoadsAndEmptyNameClears)
{
    image.SetPicture(Pattern(3, 2));
    image.SaveAsPng(folder / "a.png");
    image.Clear();
    EXPECT_TRUE(image.Picture().Empty());
    // Setting a name loads the file, so the picture comes back after Clear.
    image.SetImageName(folder / "a.png");
    EXPECT_EQ(image.ImageName(), folder / "a.png");
    EXPECT_EQ(image.Picture().Width(), 3);
    // An empty name clears the picture, the mask and the name, without reading anything.
    image.SetImageName("");
    EXPECT_TRUE(image.Picture().Empty());
    EXPECT_TRUE(image.Mask().Empty());
    EXPECT_EQ(image.ImageName(), "");
    // With nothing to write, saving throws before any file is created.
    EXPECT_THROW(image.SaveAsJpeg(folder / "nothing.jpg"), Error);
    EXPECT_FALSE(std::ifstream(folder / "nothing.jpg").good());

    image.SetPicture(Pattern(3, 2));
    EXPECT_THROW(image.SaveAsJpeg(folder / "no-such-folder/x.jpg"), Error);
    EXPECT_THROW(image.SaveAsPng(folder / "no-such-folder/x.png"), Error);
}

// One valid file of each format, big enough that cutting it in half cuts
// into the pixel data.
std::vector<std::pair<std::string, std::string>> ValidFiles(const ScratchFolder& folder)
{
    const Dib picture = Pattern(64, 48);
    TPMultiImage writer;
    writer.SetPicture(picture);
    writer.JpegQuality = 90;
    writer.SaveAsJpeg(folder / "valid.jpg");
    writer.SaveAsPng(folder / "valid.png");
    WriteTiff(folder / "valid.tif", {{64, 48, 3, RgbBytes(picture)}});
    std::vector<uint8_t> indices(64 * 48);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = uint8_t((i * 2654435761u) >> 24);
    std::vector<GifColorType> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    const auto bmp = picture.ToBmp();
    return {
        {"jpg", ReadBytes(folder / "valid.jpg")},
        {"png", ReadBytes(folder / "valid.png")},
        {"tif", ReadBytes(folder / "valid.tif")},
        {"gif", EncodeGif(64, 48, colors, indices, -1, false)},
        {"webp", EncodeWebpLossless(picture)},
        {"bmp", std::string(bmp.begin(), bmp.end())},
    };
}

TEST_F(TPMultiImageTest, DamagedFilesRaiseAndKeepThePreviousPicture)
{
    const Dib previous = Pattern(2, 2);
    image.SetPicture(previous);
    image.SaveAsPng(folder / "previous.png");
    // Loaded from a file so ImageName is set; every failed load below must leave both the picture
    // and the name as they are.
    image.LoadFromFile(folder / "previous.png");

    for (const auto& [ext, bytes] : ValidFiles(folder)) {
        SCOPED_TRACE(ext);
        TPMultiImage check;
        ASSERT_NO_THROW(check.LoadFromFile(Save("ok." + ext, bytes)));
        std::string crcBroken = bytes;
        // Only PNG is given this damage, because its chunks carry CRCs that must catch one changed
        // byte.
        crcBroken[bytes.size() / 2] ^= 0x55;
        std::vector<std::string> damaged = {
            bytes.substr(0, bytes.size() / 2),
            bytes.substr(0, 40),
            bytes.substr(0, ext == "webp" ? 12 : 4) + std::string(300, '\0'),
        };
        if (ext == "png")
            damaged.push_back(crcBroken);
        for (const std::string& bad : damaged) {
            EXPECT_THROW(image.LoadFromFile(Save("bad." + ext, bad)), Error) << bad.size();
            ExpectSamePixels(previous, image.Picture());
            EXPECT_EQ(image.ImageName(), folder / "previous.png");
        }
    }
}

TEST_F(TPMultiImageTest, OversizedPicturesAreRefusedBeforeDecoding)
{
    // A JPEG whose frame header is patched to another size.
    auto jpegOfSize = [](unsigned w, unsigned h) {
        std::string jpeg = EncodeJpeg(8, 8, 3, JCS_RGB, QuadrantRgb(8, 8));
        // In the baseline frame header, the two length bytes and the precision byte are followed
        // by height and then width, from offset 5.
        const size_t sof = jpeg.find("\xFF\xC0");
        jpeg.replace(sof + 5, 4, Be16(h) + Be16(w));
        return jpeg;
    };
    // A BMP header with no pixels behind it.
    auto bmpOfSize = [](uint32_t w, uint32_t h) {
        // A 14-byte file header and a 40-byte info header, with the pixel offset at 54 and nothing
        // after it.
        return "BM" + Le32(54) + Le32(0) + Le32(54) + Le32(40) + Le32(w) + Le32(h) + Le16(1) + Le16(24) +
               std::string(24, '\0');
    };
    // A GIF screen and frame of the given size with no pixels.
    auto gifOfSize = [](unsigned w, unsigned h) {
        return "GIF89a" + Le16(w) + Le16(h) + std::string("\x80\x00\x00", 3) + std::string(6, '\0') + "\x2C" + Le16(0) +
               Le16(0) + Le16(w) + Le16(h) + std::string("\x00\x02\x00\x3B", 4);
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Each side above 30000 is refused on its own. The huge cases keep both sides within that
    // bound, so only the memory limit can refuse them.
    const Case cases[] = {
        {"wide.png", PngHeaderOnly(40000, 10), "30000"},
        {"huge.png", PngHeaderOnly(20000, 20000), "1 GiB"},
        {"tall.jpg", jpegOfSize(8, 40000), "30000"},
        {"huge.jpg", jpegOfSize(19000, 19000), "1 GiB"},
        {"wide.bmp", bmpOfSize(40000, 10), "30000"},
        {"huge.bmp", bmpOfSize(20000, 20000), "1 GiB"},
        {"wide.gif", gifOfSize(40000, 10), "30000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            image.LoadFromFile(Save(c.name, c.bytes));
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }

    // TIFF through libtiff: a strip of zeros behind a 40000-pixel width.
    {
        TIFF* tif = TIFFOpen((folder / "wide.tif").c_str(), "w");
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(40000));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(2));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(2));
        // 40000 pixels by 2 rows at one byte each is 80000 bytes, one full strip.
        std::vector<uint8_t> zeros(80000);
        TIFFWriteEncodedStrip(tif, 0, zeros.data(), tmsize_t(zeros.size()));
        TIFFClose(tif);
    }
    try {
        image.LoadFromFile(folder / "wide.tif");
        ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("30000"), std::string::npos) << e.what();
    }
}

// A few bytes can declare a GIF screen of any size around one pixel of
// frame. The screen and the frame meet the limits every picture with
// transparency meets, before anything of their size is made.
TEST_F(TPMultiImageTest, GifScreenAndFrameMeetThePictureLimits)
{
    const char* data = std::getenv("MORVAINE_TEST_DATA");
    ASSERT_TRUE(data);
    // The file is under 64 bytes yet declares a 9479 x 19778 screen around a single pixel.
    const std::string huge = std::string(data) + "/gif-huge-screen-one-pixel.gif"; // 9479 x 19778
    ASSERT_LT(ReadBytes(huge).size(), 64u);
    std::string message;
    bool raised = false;
    {
#ifndef MORVAINE_ASAN
        // Room for the reader's small buffers, not for a picture of that screen.
        AddressSpaceLimit limit(64u << 20);
        ASSERT_TRUE(limit.Active());
#endif
        try {
            image.LoadFromFile(huge);
        } catch (const Error& e) {
            raised = true;
            message = e.what();
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(message, "Cannot read file \"" + huge +
                           "\". The picture is 9479 x 19778 pixels and would need more than 1 GiB of memory; it "
                           "cannot be loaded.");
    // No earlier picture was set, so after the failure the picture stays empty.
    EXPECT_TRUE(image.Picture().Empty());

    // The frame is a picture too: wider than any picture may be, it is
    // refused though the screen would cut it.
    const std::vector<GifColorType> colors = {{255, 0, 0}, {0, 0, 255}};
    std::string wide = EncodeGif(2, 1, colors, {0, 1}, -1, false); // screen 2 x 1
    const size_t desc = wide.find('\x2C');
    ASSERT_NE(desc, std::string::npos);
    // The image descriptor holds left, top and width after its 0x2C separator, so the width starts
    // 5 bytes in.
    wide.replace(desc + 5, 2, Le16(40000)); // frame width
    try {
        image.LoadFromFile(Save("wide-frame.gif", wide));
        ADD_FAILURE() << "loaded";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("40000 x 1 pixels"), std::string::npos) << e.what();
    }

    // A transparent GIF of a sensible size still loads.
    image.LoadFromFile(Save("inset.gif", EncodeGif(2, 1, colors, {0, 1}, 1, false, 300, 200, 1200, 900)));
    EXPECT_EQ(image.Picture().Width(), 1200);
    EXPECT_EQ(image.Picture().GetPixel(300, 200), Red);
    EXPECT_FALSE(Opaque(image.Mask(), 301, 200));
}

TEST_F(TPMultiImageTest, GifFrameBeyondItsScreenIsClippedAndReadBeforeAnythingIsMade)
{
    // Found by fuzzing: a 1 x 1 screen whose frame claims 18000 x 18000
    // pixels and holds one. It once cost a gigabyte before failing.
    const char* data = std::getenv("MORVAINE_TEST_DATA");
    ASSERT_TRUE(data);
    EXPECT_THROW(image.LoadFromFile(std::string(data) + "/gif-frame-beyond-screen.gif"), Error);

    // A frame that does hold its pixels is cut to the screen.
    const std::vector<GifColorType> colors = {{255, 0, 0}, {0, 0, 255}};
    std::string gif = EncodeGif(4, 3, colors, {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0}, -1, false);
    // Bytes 6 and 8 are the low bytes of the little-endian screen width and height after the
    // 6-byte signature.
    gif[6] = 2; // screen width
    gif[8] = 2; // screen height
    image.LoadFromFile(Save("clipped.gif", gif));
    ASSERT_EQ(image.Picture().Width(), 2);
    ASSERT_EQ(image.Picture().Height(), 2);
    // Clipped to 2 x 2: row 0 starts with index 0 (red) and row 1 with index 1 (blue).
    EXPECT_EQ(image.Picture().GetPixel(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(image.Picture().GetPixel(0, 1), Rgb(0, 0, 255));
    // The clipped frame covers the whole screen and has no transparent index, so nothing is
    // hidden.
    EXPECT_TRUE(image.Mask().Empty());
}

} // namespace

// Every writer goes through a temporary file beside the target: the old file
// is replaced only by a complete new one, keeps its permissions, and nothing
// is left behind.
TEST_F(TPMultiImageTest, WritersReplaceTheTargetInOneStep)
{
    Dib picture = Pattern(9, 6);
    picture.XPelsPerMeter = picture.YPelsPerMeter = 5905;
    image.SetPicture(picture);
    const std::vector<std::pair<std::string, std::function<void(const std::string&)>>> writers = {
        {"out.jpg", [&](const std::string& p) { image.SaveAsJpeg(p); }},
        {"out.png", [&](const std::string& p) { image.SaveAsPng(p); }},
        {"out.bmp", [&](const std::string& p) { codecs::EncodeBmpFile(picture, p); }},
    };
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // Each target first holds other bytes with mode 0640, which a writer must replace without
        // changing the mode.
        const std::string path = Save(name, "old contents");
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        write(path);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        TPMultiImage loaded;
        loaded.LoadFromFile(path);
        EXPECT_EQ(loaded.Picture().Width(), 9);
        // 150 per inch; JPEG keeps whole dots per inch, which read back as 5906.
        EXPECT_NEAR(loaded.Picture().XPelsPerMeter, 5905, 1);
    }
    const std::string bmp = ReadBytes(folder / "out.bmp");
    const std::vector<uint8_t> expected = picture.ToBmp();
    EXPECT_EQ(bmp, std::string(expected.begin(), expected.end()));

    // A folder that is not there: a clear error, no file.
    EXPECT_EQ(ErrorOf([&] { codecs::EncodeBmpFile(picture, folder / "absent/out.bmp"); }).rfind("Cannot create file", 0),
              0u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the three targets remain: no temporary files and no "absent" folder are left in the
    // scratch folder.
    EXPECT_EQ(names, (std::vector<std::string>{"out.bmp", "out.jpg", "out.png"}));
}
