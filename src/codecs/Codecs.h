// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"
#include "platform/PictureLimits.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>

// The format readers and writers behind TPMultiImage. Every reader takes the
// whole file in memory, checks the picture's size before it allocates, and
// raises Error with the codec's own message on bad data.
namespace morvaine::codecs {

enum class PictureFormat {
    Unknown, Bmp, Jpeg, Png, Gif, Tiff, Webp, Tga, Pcx, Eps, Pcd, Dxf,
    // Read only when their library was there at build time.
    Heif, Jxl, Svg,
};

// ".JPG", ".jpeg", ... -> format; Unknown for anything we do not map.
PictureFormat FormatFromExtension(const std::string& path);
// Types a file from its first bytes.
PictureFormat FormatFromContents(std::span<const uint8_t> data);

// A decoded picture: 24 bits, plus a 1-bit mask (white where the picture is
// at least half opaque) that is empty when nothing shows through. Where the
// mask shows the picture, pixels have their own colour; where it hides it,
// they are composited over white (see AlphaRows).
struct DecodedPicture {
    Dib Picture;
    Dib Mask;
};

using morvaine::CheckPictureSize;
using morvaine::MaxPictureBytes;
using morvaine::MaxPictureSide;

DecodedPicture DecodePicture(std::span<const uint8_t> data, PictureFormat format, int tiffPage = 0);

DecodedPicture DecodeBmp(std::span<const uint8_t> data);
DecodedPicture DecodeJpeg(std::span<const uint8_t> data);
DecodedPicture DecodePng(std::span<const uint8_t> data);
// Whether `data` is a JPEG file (grey or colour, not CMYK) whose plain
// decoding, with no colour profile applied and no turn, gives exactly
// `picture`'s pixels: a reader of JPEG data then sees that very picture.
bool JpegDecodesTo(std::span<const uint8_t> data, const Dib& picture);
// The bytes of the file at `path` when JpegDecodesTo holds for them, for
// writers that keep the original JPEG data (PDF); null otherwise.
std::shared_ptr<const std::vector<uint8_t>> JpegSourceOf(const std::string& path, const Dib& picture);
DecodedPicture DecodeGif(std::span<const uint8_t> data);
DecodedPicture DecodeTiff(std::span<const uint8_t> data, int page);
DecodedPicture DecodeWebp(std::span<const uint8_t> data);
// HEIC/HEIF and AVIF: the primary picture, turned and mirrored as stored.
DecodedPicture DecodeHeif(std::span<const uint8_t> data);
DecodedPicture DecodeJxl(std::span<const uint8_t> data);
// Drawn at 300 ppi at the drawing's own size, the longer side at most
// SvgMaxSide pixels.
DecodedPicture DecodeSvg(std::span<const uint8_t> data);
inline constexpr int SvgMaxSide = 4000;
// The pixel size of a drawing of cssWidth x cssHeight CSS pixels (96 to the
// inch) at 300 ppi, both sides scaled down together so the longer one is at
// most SvgMaxSide; PixelsPerInch is the resolution that gives.
struct SvgPixelSize {
    int Width = 0;
    int Height = 0;
    double PixelsPerInch = 0;
};
SvgPixelSize SvgSizeAt300Ppi(double cssWidth, double cssHeight);

// Converts a 24-bit picture from the colours an ICC profile describes to
// sRGB (perceptual). False, and the picture untouched, for an empty or
// unusable profile, a profile that is not RGB, one that leaves colours as
// they are (sRGB itself), or a build without colour management.
bool ConvertToSrgb(Dib& picture, std::span<const uint8_t> icc);
// The same for colours given by primaries and white point (CIE x, y of red,
// green, blue and white) on the sRGB curve, as HEIF and AVIF state them
// without a profile.
bool ConvertPrimariesToSrgb(Dib& picture, const double (&xy)[8]);
DecodedPicture DecodeTga(std::span<const uint8_t> data);
DecodedPicture DecodePcx(std::span<const uint8_t> data);
// Photo CD: Base is 768 x 512, Base/4 384 x 256, Base/16 192 x 128.
enum class PcdImage { Base16, Base4, Base };
DecodedPicture DecodePcd(std::span<const uint8_t> data, PcdImage image = PcdImage::Base);
// ASCII drawing exchange files, drawn black on white, the longer side
// DxfLongSide pixels (less for the fuzz target, which wants speed).
constexpr int DxfLongSide = 3000;
DecodedPicture DecodeDxf(std::span<const uint8_t> data, int longSide = DxfLongSide);
// Encapsulated PostScript, rendered at 300 ppi by Ghostscript in a child
// process (see EpsCodec.cpp for its limits).
DecodedPicture DecodeEps(std::span<const uint8_t> data);
// How long Ghostscript may work on one picture before it and everything it
// started are stopped; 60 seconds unless changed.
void SetGhostscriptTimeout(int seconds);

// Writers take any depth; pictures other than 24 bits are converted row by row.
void EncodeJpegFile(const Dib& picture, const std::string& path, int quality, int smoothing);
// A non-empty mask of the picture's size becomes the alpha channel.
void EncodePngFile(const Dib& picture, const Dib& mask, const std::string& path);

// A picture handed over row by row as 24-bit BGR (Width * 3 bytes): Row(y)
// is asked for each row once, in the order the file stores them, and its
// result is read before the next call. Lets a picture be written while it is
// drawn, without holding it whole.
struct RowSource {
    int Width = 0;
    int Height = 0;
    int32_t XPelsPerMeter = 0;
    int32_t YPelsPerMeter = 0;
    std::function<const uint8_t*(int y)> Row;
};
// Top row first.
void EncodeJpegRows(const RowSource& source, const std::string& path, int quality, int smoothing);
// Top row first; no alpha channel.
void EncodePngRows(const RowSource& source, const std::string& path);
// A 24-bit BMP file, bottom row first, byte for byte what a 24-bit Dib of
// those rows would write.
void EncodeBmpRows(const RowSource& source, const std::string& path);

// Converts one row of any Dib to 24-bit BGR (width * 3 bytes).
void RowToBgr(const Dib& picture, int y, uint8_t* out, uint32_t* scratch);
// The picture as a BMP file (our Dib writer, its resolution fields included),
// written through an OutputFile.
void EncodeBmpFile(const Dib& picture, const std::string& path);

// Every reader of a picture with transparency hands its rows here, so all
// formats agree on what a half-transparent pixel becomes. A pixel at least
// half opaque is kept by the mask and keeps its own colour (un-premultiplied),
// so clip art shows no pale fringe on a dark card; a pixel the mask hides is
// composited over white, which is how it shows once the mask is erased.
class AlphaRows {
public:
    AlphaRows() = default;
    // Fills the rows of `picture`, a 24-bit bitmap already made.
    explicit AlphaRows(Dib& picture) : picture_(&picture) {}
    // Row y (top-down), blue, green, red and alpha per pixel; `premultiplied`
    // when the colours were multiplied by alpha already.
    void AddRow(int y, const uint8_t* bgra, bool premultiplied = false);
    // The mask, or an empty Dib when every pixel was at least half opaque.
    Dib TakeMask();

private:
    Dib* picture_ = nullptr;
    bool anyTransparent_ = false;
    Dib mask_;
    void MakeMask();
};

// EXIF orientation (1..8) from a TIFF-structured EXIF block, with or without
// the "Exif\0\0" prefix of JPEG's APP1; 1 when absent or unreadable.
int ExifOrientation(std::span<const uint8_t> exif);
// Turns a decoded picture (and its mask) upright for an EXIF orientation.
void ApplyOrientation(DecodedPicture& picture, int orientation);
Dib Oriented(const Dib& dib, int orientation);

// Pixels per metre from a count per inch or per centimetre.
int32_t PelsPerMeterFromInch(double perInch);
int32_t PelsPerMeterFromCm(double perCm);

} // namespace morvaine::codecs
