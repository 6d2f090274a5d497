// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"
#include "codecs/LibraryFormats.h"
#include "platform/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace morvaine::codecs {

namespace {

// Returns the extension with its dot and its ASCII letters upper-cased, or empty when no dot
// follows the last slash: "a/b.tar.gz" gives ".GZ", "dir.v/file" gives empty, and ".profile" gives
// ".PROFILE".
std::string UpperExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = path.substr(dot);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return ext;
}

// The size check comes first, so memcmp never reads past the data; offset lets a signature be
// matched further in, as the Photo CD one at 0x800.
bool StartsWith(std::span<const uint8_t> data, const char* magic, size_t length, size_t offset = 0)
{
    return data.size() >= offset + length && std::memcmp(data.data() + offset, magic, length) == 0;
}

// Assembles four bytes little-endian, then reinterprets them as signed, so a negative BMP height
// comes out negative.
int32_t ReadLe32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// PCX, EPS, Photo CD and DXF by their first bytes; TGA has no signature to
// go by, so it is read by its extension only.
PictureFormat FormatOfOurOwnFromContents(std::span<const uint8_t> data)
{
    // A PCX candidate needs at least 128 bytes and fixed values in its first four bytes.
    if (data.size() >= 128 && data[0] == 0x0A && (data[1] <= 5 && data[1] != 1) && data[2] <= 1 &&
        (data[3] == 1 || data[3] == 2 || data[3] == 4 || data[3] == 8))
        return PictureFormat::Pcx;
    if (StartsWith(data, "%!PS-Adobe-", 11) || StartsWith(data, "\xC5\xD0\xD3\xC6", 4))
        return PictureFormat::Eps;
    if (StartsWith(data, "PCD_IPI", 7, 0x800))
        return PictureFormat::Pcd;
    // DXF needs up to 64 whitespace characters, a "0", up to 64 more, then "SECTION", so "
    // 0\r\nSECTION" matches.
    size_t i = 0;
    while (i < data.size() && i < 64 && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    if (StartsWith(data, "0", 1, i)) {
        size_t j = i + 1;
        while (j < data.size() && j < i + 64 && (data[j] == ' ' || data[j] == '\t' || data[j] == '\r' || data[j] == '\n'))
            ++j;
        if (StartsWith(data, "SECTION", 7, j))
            return PictureFormat::Dxf;
    }
    return PictureFormat::Unknown;
}

} // namespace

// BMP to WebP are tested first, then LibraryFormatFromExtension, and only then the program's own
// readers, so a library format claiming TGA, PCX, EPS, PCD or DXF takes that extension.
PictureFormat FormatFromExtension(const std::string& path)
{
    const std::string ext = UpperExtension(path);
    if (ext == ".BMP")
        return PictureFormat::Bmp;
    if (ext == ".JPG" || ext == ".JPEG")
        return PictureFormat::Jpeg;
    if (ext == ".PNG")
        return PictureFormat::Png;
    if (ext == ".GIF")
        return PictureFormat::Gif;
    if (ext == ".TIF" || ext == ".TIFF")
        return PictureFormat::Tiff;
    if (ext == ".WEBP")
        return PictureFormat::Webp;
    if (const PictureFormat library = LibraryFormatFromExtension(ext); library != PictureFormat::Unknown)
        return library;
    if (ext == ".TGA")
        return PictureFormat::Tga;
    if (ext == ".PCX")
        return PictureFormat::Pcx;
    if (ext == ".EPS")
        return PictureFormat::Eps;
    if (ext == ".PCD")
        return PictureFormat::Pcd;
    if (ext == ".DXF")
        return PictureFormat::Dxf;
    return PictureFormat::Unknown;
}

// Signatures are tried in the same order as extensions: BMP to WebP, then
// LibraryFormatFromContents, then the program's own readers; the first match wins.
PictureFormat FormatFromContents(std::span<const uint8_t> data)
{
    if (StartsWith(data, "BM", 2))
        return PictureFormat::Bmp;
    if (StartsWith(data, "\xFF\xD8\xFF", 3))
        return PictureFormat::Jpeg;
    if (StartsWith(data, "\x89PNG\r\n\x1A\n", 8))
        return PictureFormat::Png;
    if (StartsWith(data, "GIF87a", 6) || StartsWith(data, "GIF89a", 6))
        return PictureFormat::Gif;
    if (StartsWith(data, "II*\0", 4) || StartsWith(data, "MM\0*", 4) || StartsWith(data, "II+\0", 4) || StartsWith(data, "MM\0+", 4))
        return PictureFormat::Tiff;
    if (StartsWith(data, "RIFF", 4) && StartsWith(data, "WEBP", 4, 8))
        return PictureFormat::Webp;
    if (const PictureFormat library = LibraryFormatFromContents(data); library != PictureFormat::Unknown)
        return library;
    return FormatOfOurOwnFromContents(data);
}

DecodedPicture DecodePicture(std::span<const uint8_t> data, PictureFormat format, int tiffPage)
{
    switch (format) {
    case PictureFormat::Bmp:
        return DecodeBmp(data);
    case PictureFormat::Jpeg:
        return DecodeJpeg(data);
    case PictureFormat::Png:
        return DecodePng(data);
    case PictureFormat::Gif:
        return DecodeGif(data);
    case PictureFormat::Tiff:
        return DecodeTiff(data, tiffPage);
    case PictureFormat::Webp:
        return DecodeWebp(data);
    case PictureFormat::Tga:
        return DecodeTga(data);
    case PictureFormat::Pcx:
        return DecodePcx(data);
    case PictureFormat::Eps:
        return DecodeEps(data);
    case PictureFormat::Pcd:
        return DecodePcd(data);
    case PictureFormat::Dxf:
        return DecodeDxf(data);
#if MORVAINE_HAVE_HEIF
    case PictureFormat::Heif:
        return DecodeHeif(data);
#endif
#if MORVAINE_HAVE_JXL
    case PictureFormat::Jxl:
        return DecodeJxl(data);
#endif
#if MORVAINE_HAVE_SVG
    case PictureFormat::Svg:
        return DecodeSvg(data);
#endif
    // Unknown, and any format whose case the build settings left out, fall through to the throw
    // below.
    default:
        break;
    case PictureFormat::Unknown:
        break;
    }
    throw Error("The file is not a picture in a format this program can read.");
}

DecodedPicture DecodeBmp(std::span<const uint8_t> data)
{
    // Bound the size from the headers before the reader allocates anything.
    if (data.size() >= 26) {
        // The 32-bit header size at offset 14 picks the layout: a 12-byte core header stores
        // 16-bit width and height at 18 and 20, the others 32-bit ones at 18 and 22. Inputs under
        // 26 bytes skip this bound and are left to Dib::FromBmp.
        const int32_t headerSize = ReadLe32(data.data() + 14);
        int64_t width = 0, height = 0;
        if (headerSize == 12) {
            width = data[18] | data[19] << 8;
            height = data[20] | data[21] << 8;
        } else {
            width = ReadLe32(data.data() + 18);
            height = ReadLe32(data.data() + 22);
        }
        // A negative height marks a top-down bitmap; only its magnitude counts, and int64_t keeps
        // the negation of the lowest int32 value from overflowing.
        if (height < 0)
            height = -height;
        // The reader's own bitmap comes first, at up to 4 bytes a pixel.
        CheckPictureSize(width, height, width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) * 4 : 0);
    }
    DecodedPicture out;
    out.Picture = Dib::FromBmp(data);
    // Decoded pictures are always 24 bits on a true-colour screen.
    if (out.Picture.BitCount() != 24)
        out.Picture = out.Picture.To24Bit();
    return out;
}

// 24-bit rows are copied as they are. Other depths are expanded into scratch, which must hold
// width entries, and each pixel's three low bytes are written in order.
void RowToBgr(const Dib& picture, int y, uint8_t* out, uint32_t* scratch)
{
    const int width = picture.Width();
    if (picture.BitCount() == 24) {
        std::memcpy(out, picture.Row(y), size_t(width) * 3);
        return;
    }
    picture.ExpandRow(y, 0, width, scratch);
    for (int x = 0; x < width; ++x) {
        const uint32_t p = scratch[x];
        out[3 * x + 0] = uint8_t(p);
        out[3 * x + 1] = uint8_t(p >> 8);
        out[3 * x + 2] = uint8_t(p >> 16);
    }
}

// Commit is reached only after every byte was written; a short write throws before it.
void EncodeBmpFile(const Dib& picture, const std::string& path)
{
    if (picture.Empty())
        throw Error("There is no picture to save.");
    const std::vector<uint8_t> bytes = picture.ToBmp();
    OutputFile out(path);
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.Stream()) != bytes.size())
        throw Error("Cannot write file \"" + path + "\". " + std::strerror(errno));
    out.Commit();
}

void EncodeBmpRows(const RowSource& source, const std::string& path)
{
    if (source.Width <= 0 || source.Height <= 0)
        throw Error("There is no picture to save.");
    const size_t stride = size_t(Dib::StrideFor(source.Width, 24));
    const uint64_t imageSize = uint64_t(stride) * uint64_t(source.Height);
    // The file size field at offset 2 is 32 bits, so the header plus the pixels must fit in it.
    if (imageSize + 54 > 0xFFFFFFFFu)
        throw Error("Cannot write file \"" + path + "\". The picture is too large for a BMP file.");
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(2, uint32_t(54 + imageSize));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(source.Width));
    put32(22, uint32_t(source.Height));
    // One plane at 24 bits a pixel; the 40 at offset 14 is the info header size, and the 54 at
    // offset 10 is where the pixels start.
    header[26] = 1;
    header[28] = 24;
    put32(34, uint32_t(imageSize));
    put32(38, uint32_t(source.XPelsPerMeter));
    put32(42, uint32_t(source.YPelsPerMeter));
    OutputFile out(path);
    std::FILE* file = out.Stream();
    auto write = [&](const void* p, size_t n) {
        if (std::fwrite(p, 1, n, file) != n)
            throw Error("Cannot write file \"" + path + "\". " + std::strerror(errno));
    };
    write(header, sizeof header);
    const uint8_t padding[3] = {};
    const size_t rowBytes = size_t(source.Width) * 3;
    // The positive height at offset 22 makes the file bottom-up, so the last row is written first;
    // each row is padded with zero bytes up to stride.
    for (int y = source.Height - 1; y >= 0; --y) {
        write(source.Row(y), rowBytes);
        write(padding, stride - rowBytes);
    }
    out.Commit();
}

void AlphaRows::MakeMask()
{
    // Called on the first hidden pixel. Every row added before was fully kept, so an all-kept mask
    // is right for them; later rows are cleared bit by bit as they come.
    anyTransparent_ = true;
    // Rows seen so far were opaque: start all white, padding bits left clear.
    const int width = picture_->Width(), height = picture_->Height();
    mask_ = Dib(width, height, 1);
    const int fullBytes = width / 8;
    const int restBits = width % 8;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = mask_.Row(y);
        std::memset(row, 0xFF, size_t(fullBytes));
        // With width 10, fullBytes is 1 and restBits 2: 0xFF00 >> 2 is 0x3FC0, whose low byte 0xC0
        // sets the two leading bits.
        if (restBits)
            row[fullBytes] = uint8_t(0xFF00 >> restBits);
    }
}

namespace {

// One row into 24 bits: kept pixels take their own colour, hidden ones are
// composited over white and handed to hide(x).
template <bool Premultiplied, class Hide>
void KeepOrComposite(const uint8_t* bgra, uint8_t* out, int width, Hide&& hide)
{
    for (int x = 0; x < width; ++x, bgra += 4, out += 3) {
        // Alpha 128 and above keeps the pixel; below it the pixel is hidden. Premultiplied kept
        // colours are divided back by alpha with rounding: colour 100 at alpha 200 gives (25500 +
        // 100) / 200 = 128.
        const unsigned a = bgra[3];
        if (a >= 128) {
            for (int c = 0; c < 3; ++c)
                out[c] = Premultiplied ? uint8_t(std::min(255u, (bgra[c] * 255u + a / 2) / a)) : bgra[c];
            continue;
        }
        // Composited over white, premultiplied colour 50 at alpha 100 gives 50 + 155 = 205;
        // straight colour 0 at alpha 0 gives 255.
        for (int c = 0; c < 3; ++c)
            out[c] = Premultiplied ? uint8_t(std::min(255u, bgra[c] + 255u - a))
                                   : uint8_t((bgra[c] * a + 255u * (255u - a) + 127u) / 255u);
        hide(x);
    }
}

} // namespace

void AlphaRows::AddRow(int y, const uint8_t* bgra, bool premultiplied)
{
    // A cleared mask bit hides a pixel: x 10 clears bit 0x20 of byte 1.
    auto hide = [&](int x) {
        if (!anyTransparent_)
            MakeMask();
        mask_.Row(y)[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    };
    if (premultiplied)
        KeepOrComposite<true>(bgra, picture_->Row(y), picture_->Width(), hide);
    else
        KeepOrComposite<false>(bgra, picture_->Row(y), picture_->Width(), hide);
}

// An empty Dib means no pixel was hidden; otherwise the mask is moved out of the object.
Dib AlphaRows::TakeMask()
{
    return anyTransparent_ ? std::move(mask_) : Dib();
}

int32_t PelsPerMeterFromInch(double perInch)
{
    // 72 per inch gives round(72 / 0.0254) = 2835. Zero, negative and NaN results give 0, and
    // values beyond int32 are capped.
    const double v = std::round(perInch / 0.0254);
    if (!(v > 0))
        return 0;
    return v > double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(v);
}

int32_t PelsPerMeterFromCm(double perCm)
{
    // One per centimetre is 2.54 per inch, which gives 100 per metre.
    return PelsPerMeterFromInch(perCm * 2.54);
}

} // namespace morvaine::codecs
