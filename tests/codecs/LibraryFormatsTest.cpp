// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures read through optional libraries (HEIF/AVIF, JPEG XL, SVG) and
// colour profiles. Fixtures are made here by Debian's own encoders from
// pictures our PNG writer wrote; a test whose tool is not installed skips.
#include "codecs/LibraryFormats.h"
#include "codecs/TPMultiImage.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#if MORVAINE_HAVE_LCMS
#include <lcms2.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

using namespace morvaine;
using morvaine::test::ReadBytes;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;

namespace {

constexpr ColorRef Red = Rgb(255, 0, 0), Green = Rgb(0, 255, 0), Blue = Rgb(0, 0, 255), White = Rgb(255, 255, 255);
constexpr int W = 96, H = 64;

bool Have(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

bool RunTool(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Four flat quadrants with a 16 x 16 hole at the top left. The brown one
// has values that 10 bits hold only between two 8-bit steps.
constexpr ColorRef Brown = Rgb(200, 100, 50);
ColorRef Quadrant(int x, int y)
{
    const bool right = x >= W / 2, bottom = y >= H / 2;
    return bottom ? (right ? Brown : Blue) : (right ? Green : Red);
}

void WriteQuadrantPng(const std::string& path)
{
    Dib picture(W, H, 24);
    Dib mask(W, H, 1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            picture.SetPixel(x, y, Quadrant(x, y));
            mask.SetPixel(x, y, x < 16 && y < 16 ? Rgb(0, 0, 0) : White);
        }
    codecs::EncodePngFile(picture, mask, path);
}

bool Near(ColorRef a, ColorRef b, int tolerance)
{
    return std::abs(RedOf(a) - RedOf(b)) <= tolerance && std::abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
           std::abs(BlueOf(a) - BlueOf(b)) <= tolerance;
}

std::string Hex(ColorRef c)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d,%d,%d", RedOf(c), GreenOf(c), BlueOf(c));
    return text;
}

bool Shown(const Dib& mask, int x, int y) { return mask.Empty() || mask.GetPixel(x, y) == White; }

class LibraryFormatsTest : public ::testing::Test {
protected:
    ScratchFolder folder;
};

struct EncoderCase {
    const char* name;
    const char* tool;
    // {in} and {out} stand for the source PNG and the file made.
    const char* command;
    bool deep; // from a 16-bit source
    int tolerance;
};

std::string Expand(std::string command, const std::string& in, const std::string& out)
{
    command.replace(command.find("{in}"), 4, in);
    command.replace(command.find("{out}"), 5, out);
    return command;
}

const std::vector<EncoderCase> Encoders = {
#if MORVAINE_HAVE_HEIF
    {"heic", "heif-enc", "heif-enc -q 90 {in} -o {out}", false, 16},
    {"heic 10-bit", "heif-enc", "heif-enc -b 10 -q 90 {in} -o {out}", true, 16},
    {"avif", "avifenc", "avifenc {in} {out}", false, 16},
    // Lossless 10 bits: 8-bit values come back exactly only if the
    // reduction rounds (brown's 200 is stored as 802 of 1023: 199.9).
    {"avif 10-bit lossless", "avifenc", "avifenc -l -d 10 {in} {out}", true, 0},
    {"avif 12-bit", "avifenc", "avifenc -d 12 {in} {out}", true, 16},
#endif
#if MORVAINE_HAVE_JXL
    {"jxl lossless", "cjxl", "cjxl {in} {out} -d 0", false, 0},
    {"jxl", "cjxl", "cjxl {in} {out} -d 1", false, 16},
#endif
};

std::string ExtensionOf(const EncoderCase& c)
{
    const std::string name = c.name;
    return name.substr(0, name.find(' '));
}

} // namespace

TEST_F(LibraryFormatsTest, EncodedPicturesDecodeWithTheirColoursAndMask)
{
    if (Encoders.empty())
        GTEST_SKIP() << "built without HEIF and JPEG XL";
    const std::string png = folder / "source.png";
    WriteQuadrantPng(png);
    const std::string png16 = folder / "source16.png";
    const bool have16 = Have("convert") && RunTool("convert " + png + " -depth 16 PNG64:" + png16);
    int ran = 0;
    for (const EncoderCase& c : Encoders) {
        SCOPED_TRACE(c.name);
        if (!Have(c.tool) || (c.deep && !have16))
            continue;
        const std::string file = folder / (std::string("out.") + ExtensionOf(c));
        ASSERT_TRUE(RunTool(Expand(c.command, c.deep ? png16 : png, file)));
        TPMultiImage image;
        image.LoadFromFile(file);
        const Dib& picture = image.Picture();
        ASSERT_EQ(picture.Width(), W);
        ASSERT_EQ(picture.Height(), H);
        ASSERT_FALSE(image.Mask().Empty());
        // Inside each flat patch, away from edges the codec may blur.
        for (const auto& [x, y] : {std::pair{30, 12}, {72, 16}, {24, 48}, {72, 48}, {34, 20}}) {
            EXPECT_TRUE(Near(picture.GetPixel(x, y), Quadrant(x, y), c.tolerance))
                << x << "," << y << ": " << Hex(picture.GetPixel(x, y));
            EXPECT_TRUE(Shown(image.Mask(), x, y)) << x << "," << y;
        }
        // The hole: hidden, and white as it shows once the mask is erased.
        EXPECT_FALSE(Shown(image.Mask(), 6, 6));
        EXPECT_TRUE(Near(picture.GetPixel(6, 6), White, c.tolerance)) << Hex(picture.GetPixel(6, 6));
        if (c.tolerance == 0)
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (Shown(image.Mask(), x, y)) {
                        ASSERT_EQ(picture.GetPixel(x, y), Quadrant(x, y)) << x << "," << y;
                    }
        ++ran;
    }
    if (ran == 0)
        GTEST_SKIP() << "no encoder installed";
}

// A quarter turn stored beside the picture (AVIF's irot, JPEG XL's
// orientation taken from a JPEG's EXIF) is applied on load.
TEST_F(LibraryFormatsTest, StoredOrientationTurnsThePictureUpright)
{
    // Blue top-left corner on red.
    Dib source(64, 48, 24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            source.SetPixel(x, y, x < 16 && y < 16 ? Blue : Red);
    const std::string png = folder / "corner.png";
    codecs::EncodePngFile(source, Dib(), png);
    struct Case {
        const char* tool;
        std::string command;
        std::string file;
        int cornerX, cornerY; // where the blue corner ends up in the 48 x 64 picture
    };
    std::vector<Case> cases;
#if MORVAINE_HAVE_HEIF
    // A quarter turn anticlockwise: the top left goes to the bottom left.
    cases.push_back({"avifenc", "avifenc --irot 1 " + png + " " + (folder / "turned.avif"), folder / "turned.avif", 5, 58});
    // Three quarters anticlockwise: the top left goes to the top right.
    cases.push_back({"avifenc", "avifenc --irot 3 " + png + " " + (folder / "turned3.avif"), folder / "turned3.avif", 42, 5});
#endif
#if MORVAINE_HAVE_JXL
    // A JPEG with EXIF orientation 6 (turn clockwise), recompressed as is.
    {
        const std::string jpg = folder / "corner.jpg";
        codecs::EncodeJpegFile(source, jpg, 95, 0);
        std::string bytes = ReadBytes(jpg);
        const std::string tiff = std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
        const std::string app1 = std::string("Exif\0\0", 6) + tiff;
        const size_t length = app1.size() + 2;
        bytes.insert(2, std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + app1);
        WriteBytes(folder / "corner6.jpg", bytes);
        cases.push_back({"cjxl", "cjxl " + (folder / "corner6.jpg") + " " + (folder / "turned.jxl"), folder / "turned.jxl", 42, 5});
    }
#endif
    int ran = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!Have(c.tool))
            continue;
        ASSERT_TRUE(RunTool(c.command));
        TPMultiImage image;
        image.LoadFromFile(c.file);
        ASSERT_EQ(image.Picture().Width(), 48);
        ASSERT_EQ(image.Picture().Height(), 64);
        EXPECT_TRUE(Near(image.Picture().GetPixel(c.cornerX, c.cornerY), Blue, 24)) << Hex(image.Picture().GetPixel(c.cornerX, c.cornerY));
        // The opposite corner stays red.
        EXPECT_TRUE(Near(image.Picture().GetPixel(47 - c.cornerX, 63 - c.cornerY), Red, 24));
        ++ran;
    }
    if (ran == 0)
        GTEST_SKIP() << "no encoder installed";
}

// Half a file, or the header alone, is refused with a message naming the
// file, and the picture held before stays.
TEST_F(LibraryFormatsTest, TruncatedFilesAreRefusedNamingTheFile)
{
    const std::string png = folder / "source.png";
    WriteQuadrantPng(png);
    TPMultiImage image;
    image.LoadFromFile(png);
    std::vector<std::string> files;
    for (const EncoderCase& c : Encoders) {
        const std::string file = folder / (std::string("whole.") + ExtensionOf(c));
        if (c.deep || !Have(c.tool) || !RunTool(Expand(c.command, png, file)))
            continue;
        files.push_back(file);
    }
#if MORVAINE_HAVE_SVG
    WriteBytes(folder / "whole.svg",
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\"/></svg>");
    files.push_back(folder / "whole.svg");
#endif
    if (files.empty())
        GTEST_SKIP() << "no format to try";
    for (const std::string& file : files) {
        const std::string bytes = ReadBytes(file);
        for (const size_t keep : {bytes.size() / 2, std::min<size_t>(bytes.size() - 1, 40)}) {
            SCOPED_TRACE(file + " cut to " + std::to_string(keep));
            const std::string cut = file.substr(0, file.rfind('/')) + "/cut" + file.substr(file.rfind('.'));
            WriteBytes(cut, bytes.substr(0, keep));
            try {
                image.LoadFromFile(cut);
                ADD_FAILURE() << "loaded";
            } catch (const Error& e) {
                EXPECT_NE(std::string(e.what()).find("\"" + cut + "\""), std::string::npos) << e.what();
            }
            EXPECT_EQ(image.ImageName(), png);
            EXPECT_EQ(image.Picture().Width(), W);
        }
    }
}

// A file claiming 40000 pixels is refused by our limits before the
// library decodes anything.
TEST_F(LibraryFormatsTest, PicturesBeyondTheLimitsAreRefusedBeforeDecoding)
{
    int ran = 0;
#if MORVAINE_HAVE_HEIF
    if (Have("heif-enc")) {
        const std::string png = folder / "small.png";
        WriteQuadrantPng(png);
        ASSERT_TRUE(RunTool("heif-enc -q 50 " + png + " -o " + (folder / "small.heic")));
        std::string bytes = ReadBytes(folder / "small.heic");
        // The picture's size in its ispe box: version and flags, width, height.
        const size_t ispe = bytes.find("ispe");
        ASSERT_NE(ispe, std::string::npos);
        bytes.replace(ispe + 8, 4, std::string("\0\0\x9C\x40", 4)); // 40000
        WriteBytes(folder / "wide.heic", bytes);
        TPMultiImage image;
        try {
            image.LoadFromFile(folder / "wide.heic");
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("30000"), std::string::npos) << e.what();
        }
        ++ran;
    }
#endif
#if MORVAINE_HAVE_JXL
    // A real picture 40000 pixels wide; one flat colour keeps it tiny.
    if (Have("cjxl")) {
        WriteBytes(folder / "wide.ppm", "P6\n40000 2\n255\n" + std::string(40000 * 2 * 3, '\x80'));
        ASSERT_TRUE(RunTool("cjxl " + (folder / "wide.ppm") + " " + (folder / "wide.jxl") + " -d 0 -e 1"));
        TPMultiImage image;
        try {
            image.LoadFromFile(folder / "wide.jxl");
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("40000 x 2 pixels"), std::string::npos) << e.what();
        }
        ++ran;
    }
#endif
    if (ran == 0)
        GTEST_SKIP() << "no encoder installed";
}

TEST(LibraryFormats, ExtensionsAndContentsPickTheReader)
{
    using codecs::PictureFormat;
    struct Case {
        const char* name;
        PictureFormat format;
    };
    const Case byName[] = {
#if MORVAINE_HAVE_HEIF
        {"a/photo.HEIC", PictureFormat::Heif}, {"photo.heif", PictureFormat::Heif}, {"photo.avif", PictureFormat::Heif},
        {"photo.hif", PictureFormat::Heif},
#endif
#if MORVAINE_HAVE_JXL
        {"photo.JXL", PictureFormat::Jxl},
#endif
#if MORVAINE_HAVE_SVG
        {"art.svg", PictureFormat::Svg}, {"art.SVGZ", PictureFormat::Svg},
#endif
        {"photo.heic/readme", PictureFormat::Unknown}, {"photo.jpg", PictureFormat::Jpeg},
    };
    for (const Case& c : byName)
        EXPECT_EQ(codecs::FormatFromExtension(c.name), c.format) << c.name;

    struct Contents {
        std::string bytes;
        PictureFormat format;
    };
    const Contents byContents[] = {
#if MORVAINE_HAVE_HEIF
        {std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1", 20), PictureFormat::Heif},
        {std::string("\0\0\0\x18" "ftypavif\0\0\0\0mif1", 20), PictureFormat::Heif},
#endif
#if MORVAINE_HAVE_JXL
        {"\xFF\x0A\xFA\x7F", PictureFormat::Jxl},
        {std::string("\0\0\0\x0CJXL \r\n\x87\n", 12), PictureFormat::Jxl},
#endif
#if MORVAINE_HAVE_SVG
        {"<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", PictureFormat::Svg},
#endif
        {std::string("\0\0\0\x18" "ftypmp42\0\0\0\0isom", 20), PictureFormat::Unknown},
    };
    for (const Contents& c : byContents) {
        const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(codecs::FormatFromContents(data), c.format) << c.bytes.substr(4);
    }
}

#if MORVAINE_HAVE_SVG

TEST(SvgSize, ThreeHundredPpiWithTheLongerSideAtMost4000)
{
    struct Case {
        double cssWidth, cssHeight;
        int width, height;
        double ppi;
    } const cases[] = {
        {96, 48, 300, 150, 300},        // one inch by half an inch
        {16, 16, 50, 50, 300},          // an icon stays small
        {1920, 960, 4000, 2000, 200},   // twenty inches: held to 4000
        {960, 1920, 2000, 4000, 200},
        {100000, 1, 4000, 1, 3.84},     // a sliver keeps a pixel
    };
    for (const Case& c : cases) {
        const codecs::SvgPixelSize size = codecs::SvgSizeAt300Ppi(c.cssWidth, c.cssHeight);
        EXPECT_EQ(size.Width, c.width) << c.cssWidth;
        EXPECT_EQ(size.Height, c.height) << c.cssWidth;
        EXPECT_NEAR(size.PixelsPerInch, c.ppi, 0.01) << c.cssWidth;
    }
    EXPECT_THROW(codecs::SvgSizeAt300Ppi(0, 10), Error);
    EXPECT_THROW(codecs::SvgSizeAt300Ppi(NAN, 10), Error);
}

TEST_F(LibraryFormatsTest, SvgDrawsAt300PpiWithItsTransparencyAsMask)
{
    // Red left half, nothing on the right; sizes in inches, in pixels and
    // from the viewBox alone.
    struct Case {
        const char* size;
        int width, height;
    } const cases[] = {
        {"width=\"1in\" height=\"0.5in\" viewBox=\"0 0 20 10\"", 300, 150},
        {"width=\"192\" height=\"96\" viewBox=\"0 0 20 10\"", 600, 300},
        {"viewBox=\"0 0 20 10\"", 63, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = folder / "art.svg";
        WriteBytes(path, std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + c.size +
                             "><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>");
        TPMultiImage image;
        image.LoadFromFile(path);
        const Dib& picture = image.Picture();
        ASSERT_EQ(picture.Width(), c.width);
        ASSERT_EQ(picture.Height(), c.height);
        ASSERT_FALSE(image.Mask().Empty());
        EXPECT_EQ(picture.GetPixel(c.width / 4, c.height / 2), Red);
        EXPECT_TRUE(Shown(image.Mask(), c.width / 4, c.height / 2));
        EXPECT_EQ(picture.GetPixel(c.width * 3 / 4, c.height / 2), White);
        EXPECT_FALSE(Shown(image.Mask(), c.width * 3 / 4, c.height / 2));
    }
    // The resolution goes with the picture, so the card tool sizes it right.
    TPMultiImage image;
    image.LoadFromFile(folder / "art.svg");
    EXPECT_EQ(image.Picture().XPelsPerMeter, codecs::PelsPerMeterFromInch(300));
}

#endif

#if MORVAINE_HAVE_LCMS

namespace {

// Display P3: the P3 primaries, D65 white and the sRGB curve, as phones
// tag their photos.
std::string DisplayP3Profile()
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    const double params[] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(curve);
    return bytes;
}

double ToLinear(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int FromLinear(double c)
{
    c = std::clamp(c, 0.0, 1.0);
    return int(std::lround(255 * (c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055)));
}

// The same colour in sRGB, by the published P3-to-sRGB matrix.
ColorRef P3ToSrgb(int r, int g, int b)
{
    const double lr = ToLinear(r), lg = ToLinear(g), lb = ToLinear(b);
    return Rgb(uint8_t(FromLinear(1.2249401 * lr - 0.2249404 * lg)), uint8_t(FromLinear(-0.0420569 * lr + 1.0420571 * lg)),
               uint8_t(FromLinear(-0.0196376 * lr - 0.0786361 * lg + 1.0982735 * lb)));
}

} // namespace

// A picture tagged Display P3 comes out in sRGB; the same pixels untagged
// come out as stored.
TEST_F(LibraryFormatsTest, ColourProfilesAreConvertedToSrgb)
{
    if (!Have("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    WriteBytes(folder / "p3.icc", DisplayP3Profile());
    // One flat colour, well inside both gamuts.
    Dib flat(32, 32, 24);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            flat.SetPixel(x, y, Rgb(200, 100, 50));
    const std::string plain = folder / "plain.png";
    codecs::EncodePngFile(flat, Dib(), plain);
    const std::string tagged = folder / "tagged.png";
    // RGB, not a palette: heif-enc reads palette files wrongly.
    ASSERT_TRUE(RunTool("convert " + plain + " -profile " + (folder / "p3.icc") + " PNG24:" + tagged));
    const ColorRef expected = P3ToSrgb(200, 100, 50);
    ASSERT_FALSE(Near(expected, Rgb(200, 100, 50), 8)) << "the colours should differ visibly";

    struct Case {
        const char* file;
        const char* tool;
        std::string command; // makes `file` from the tagged PNG, or "" for that PNG itself
        int tolerance;
    };
    std::vector<Case> cases = {
        {"tagged.png", "convert", "", 3},
        {"p3.jpg", "convert", "convert " + tagged + " -quality 95 " + (folder / "p3.jpg"), 6},
        {"p3.tif", "convert", "convert " + tagged + " " + (folder / "p3.tif"), 3},
        {"p3.webp", "convert", "convert " + tagged + " -define webp:lossless=true " + (folder / "p3.webp"), 3},
#if MORVAINE_HAVE_HEIF
        {"p3.heic", "heif-enc", "heif-enc -q 95 " + tagged + " -o " + (folder / "p3.heic"), 8},
        // No profile: Display P3 stated by its number in the nclx box.
        {"p3-nclx.avif", "avifenc", "avifenc -l --cicp 12/13/0 " + plain + " " + (folder / "p3-nclx.avif"), 3},
#endif
#if MORVAINE_HAVE_JXL
        {"p3.jxl", "cjxl", "cjxl " + tagged + " " + (folder / "p3.jxl") + " -d 0", 3},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!Have(c.tool))
            continue;
        if (!c.command.empty()) {
            ASSERT_TRUE(RunTool(c.command));
        }
        TPMultiImage image;
        image.LoadFromFile(folder / c.file);
        const ColorRef got = image.Picture().GetPixel(16, 16);
        EXPECT_TRUE(Near(got, expected, c.tolerance)) << Hex(got) << " expected " << Hex(expected);
    }
    TPMultiImage image;
    image.LoadFromFile(plain);
    EXPECT_EQ(image.Picture().GetPixel(16, 16), Rgb(200, 100, 50));
}

TEST(ColourProfile, UnusableAndSrgbProfilesLeaveThePictureAlone)
{
    Dib picture(2, 1, 24);
    picture.SetPixel(0, 0, Rgb(200, 100, 50));
    const std::vector<uint8_t> junk(200, 0x41);
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(grey, nullptr, &size);
    std::vector<uint8_t> greyBytes(size);
    cmsSaveProfileToMem(grey, greyBytes.data(), &size);
    cmsCloseProfile(grey);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsSaveProfileToMem(srgb, nullptr, &size);
    std::vector<uint8_t> srgbBytes(size);
    cmsSaveProfileToMem(srgb, srgbBytes.data(), &size);
    cmsCloseProfile(srgb);
    for (const std::vector<uint8_t>& profile : {std::vector<uint8_t>{}, junk, greyBytes, srgbBytes}) {
        EXPECT_FALSE(codecs::ConvertToSrgb(picture, profile));
        EXPECT_EQ(picture.GetPixel(0, 0), Rgb(200, 100, 50));
    }
}

#endif
