// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of our own (TGA, PCX, Photo CD, DXF) and the EPS reader
// through Ghostscript, all behind TPMultiImage.
#include "codecs/TPMultiImage.h"

#include "codecs/Codecs.h"
#include "platform/ScratchFolder.h"

#include "AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>
#include <chrono>
#include <fstream>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::ReadBytes;
using morvaine::test::ScopedEnv;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;

namespace {

constexpr ColorRef Red = Rgb(255, 0, 0), Blue = Rgb(0, 0, 255), White = Rgb(255, 255, 255), Black = Rgb(0, 0, 0);

std::string Le16(unsigned v) { return {char(v & 0xFF), char((v >> 8) & 0xFF)}; }

bool Near(ColorRef a, ColorRef b, int tolerance)
{
    return std::abs(RedOf(a) - RedOf(b)) <= tolerance && std::abs(GreenOf(a) - GreenOf(b)) <= tolerance &&
           std::abs(BlueOf(a) - BlueOf(b)) <= tolerance;
}

void ExpectSamePixels(const Dib& expected, const Dib& actual)
{
    ASSERT_EQ(expected.Width(), actual.Width());
    ASSERT_EQ(expected.Height(), actual.Height());
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x)
            ASSERT_EQ(expected.GetPixel(x, y), actual.GetPixel(x, y)) << "at " << x << "," << y;
}

bool HasTool(const char* name)
{
    return std::system(("command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

void RunTool(const std::string& command)
{
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// Few colours (so a palette holds them all), each pixel's neighbours differ,
// so a mirrored or shifted row shows.
Dib Pattern(int w, int h)
{
    static const ColorRef colours[] = {Rgb(255, 0, 0),   Rgb(0, 200, 0),   Rgb(0, 0, 255), Rgb(250, 250, 0),
                                       Rgb(10, 20, 30),  Rgb(128, 0, 128), Rgb(0, 90, 90), Rgb(240, 240, 240)};
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, colours[(x + 3 * y + x * y) % 8]);
    return d;
}

// Grey levels only, for the grey kinds.
Dib GreyPattern(int w, int h)
{
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t v = uint8_t((x * 29 + y * 71) % 256);
            d.SetPixel(x, y, Rgb(v, v, v));
        }
    return d;
}

// The left half opaque, the right half fully transparent, one column in the
// middle half transparent.
Dib HalfMask(int w, int h)
{
    Dib mask(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            mask.SetPixel(x, y, x < w / 2 ? 1 : 0);
    return mask;
}

class ReadersTest : public ::testing::Test {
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

// convert makes each kind of TGA and PCX from a PNG; what we read equals
// what our PNG reader reads from that PNG, pixels and mask. convert stores
// TGA rows in the order it holds them and marks them bottom-up unless told
// the picture's orientation, so it is told.
TEST_F(ReadersTest, TgaAndPcxFromConvertMatchTheirPng)
{
    if (!HasTool("convert"))
        GTEST_SKIP() << "convert (imagemagick) is not installed";
    struct Case {
        const char* name;
        bool grey;
        bool alpha;
        const char* options;
    };
    const Case cases[] = {
        {"plain.tga", false, false, "-compress None -orient TopLeft"},
        {"rle.tga", false, false, "-compress RLE -orient TopLeft"},
        {"alpha.tga", false, true, "-compress None -orient TopLeft"},
        {"alpha-rle.tga", false, true, "-compress RLE -orient TopLeft"},
        {"palette.tga", false, false, "-type Palette -compress None -orient TopLeft"},
        {"palette-rle.tga", false, false, "-type Palette -compress RLE -orient TopLeft"},
        {"grey.tga", true, false, "-type Grayscale -compress None -orient TopLeft"},
        {"grey-rle.tga", true, false, "-type Grayscale -compress RLE -orient TopLeft"},
        {"rgb.pcx", false, false, ""},
        {"palette.pcx", false, false, "-type Palette"},
        {"alpha.pcx", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Dib picture = c.grey ? GreyPattern(67, 23) : Pattern(67, 23);
        const std::string png = folder / (std::string(c.name) + ".png");
        codecs::EncodePngFile(picture, c.alpha ? HalfMask(67, 23) : Dib(), png);
        const std::string path = folder / c.name;
        RunTool("convert " + png + " " + c.options + " " + path);
        TPMultiImage reference;
        reference.LoadFromFile(png);
        image.LoadFromFile(path);
        ExpectSamePixels(reference.Picture(), image.Picture());
        ASSERT_EQ(c.alpha, !image.Mask().Empty());
        if (c.alpha)
            ExpectSamePixels(reference.Mask(), image.Mask());
    }
}

// A 3 x 2 true-colour TGA, 24 bits, with its origin bits.
std::string TinyTga(int descriptorOrigin, bool rle)
{
    // Rows as seen: top red green blue, bottom white black red.
    const ColorRef upright[2][3] = {{Red, Rgb(0, 255, 0), Blue}, {White, Black, Red}};
    const bool topDown = descriptorOrigin & 0x20, rightToLeft = descriptorOrigin & 0x10;
    std::string tga = std::string("\0\0", 2) + char(rle ? 10 : 2) + std::string(9, '\0') + Le16(3) + Le16(2) + char(24) +
                      char(descriptorOrigin);
    for (int row = 0; row < 2; ++row) {
        const int y = topDown ? row : 1 - row;
        if (rle)
            tga += char(0x02); // three raw pixels
        for (int col = 0; col < 3; ++col) {
            const ColorRef c = upright[y][rightToLeft ? 2 - col : col];
            tga += {char(BlueOf(c)), char(GreenOf(c)), char(RedOf(c))};
        }
    }
    return tga;
}

TEST_F(ReadersTest, TgaOriginBitsTurnThePictureUpright)
{
    for (int origin : {0x00, 0x10, 0x20, 0x30})
        for (bool rle : {false, true}) {
            SCOPED_TRACE(std::to_string(origin) + (rle ? " rle" : ""));
            image.LoadFromFile(Save("o.tga", TinyTga(origin, rle)));
            const Dib& p = image.Picture();
            ASSERT_EQ(p.Width(), 3);
            ASSERT_EQ(p.Height(), 2);
            EXPECT_EQ(p.GetPixel(0, 0), Red);
            EXPECT_EQ(p.GetPixel(2, 0), Blue);
            EXPECT_EQ(p.GetPixel(0, 1), White);
            EXPECT_EQ(p.GetPixel(1, 1), Black);
        }
}

// A hand-made PCX of palette indices, run-length coded, with the palette
// in the header (16 colours) or behind the picture (256).
std::string Pcx(int bits, int planes, int w, int h, const std::vector<std::string>& lines, const std::string& headerPalette,
                const std::string& endPalette = {})
{
    const unsigned bytesPerLine = unsigned(lines.front().size()) / unsigned(planes);
    std::string pcx = std::string("\x0A\x05\x01", 3) + char(bits) + Le16(0) + Le16(0) + Le16(unsigned(w - 1)) +
                      Le16(unsigned(h - 1)) + Le16(72) + Le16(72) + headerPalette + '\0' + char(planes) +
                      Le16(bytesPerLine) + Le16(1);
    pcx.resize(128, '\0');
    for (const std::string& line : lines)
        for (char b : line) {
            // Every byte as a run of one, so values of 0xC0 and up survive.
            pcx += char(0xC1);
            pcx += b;
        }
    if (!endPalette.empty())
        pcx += '\x0C' + endPalette;
    return pcx;
}

TEST_F(ReadersTest, PcxIndexedKindsUseTheirPalettes)
{
    // Header palette: 0 black, 1 white, 2 red, 3 blue, then 4..15 grey.
    std::string palette = std::string("\0\0\0\xFF\xFF\xFF\xFF\0\0\0\0\xFF", 12);
    for (int i = 4; i < 16; ++i)
        palette += std::string(3, char(i * 16));
    // One row of eight pixels in each kind: colour indices 0 1 2 3 3 2 1 0
    // (1 bit: 0 1 0 1 1 0 1 0).
    struct Case {
        const char* name;
        int bits, planes;
        std::string line;
        std::vector<ColorRef> expected;
    };
    const std::vector<ColorRef> four = {Black, White, Red, Blue, Blue, Red, White, Black};
    const std::vector<ColorRef> two = {Black, White, Black, White, White, Black, White, Black};
    const Case cases[] = {
        {"1 bit", 1, 1, std::string("\x5A\0", 2), two},
        // Four planes of one bit: plane 0 holds bit 0 of each index, plane 1 bit 1.
        {"4 planes", 1, 4, std::string("\x5A\0\x3C\0\0\0\0\0", 8), four},
        {"2 bits", 2, 1, std::string("\x1B\xE4", 2), four},
        {"4 bits", 4, 1, std::string("\x01\x23\x32\x10", 4), four},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image.LoadFromFile(Save("k.pcx", Pcx(c.bits, c.planes, 8, 2, {c.line, c.line}, palette)));
        ASSERT_EQ(image.Picture().Width(), 8);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(image.Picture().GetPixel(x, 1), c.expected[size_t(x)]) << x;
    }
    // 8 bits with the palette at the end; the header's is ignored.
    std::string endPalette(768, '\0');
    endPalette.replace(3 * 200, 3, "\x10\x20\x30");
    image.LoadFromFile(Save("e.pcx", Pcx(8, 1, 2, 1, {std::string("\xC8\0", 2)}, palette, endPalette)));
    EXPECT_EQ(image.Picture().GetPixel(0, 0), Rgb(0x10, 0x20, 0x30));
    EXPECT_EQ(image.Picture().GetPixel(1, 0), Black);
    // The header's 72 dots per inch.
    EXPECT_EQ(image.Picture().XPelsPerMeter, codecs::PelsPerMeterFromInch(72));
}

// A Photo CD file as the test writes it: the image pack's signature and
// attributes, and the three images in their sectors, each pair of rows as
// two luma rows then the two half-width chroma rows.
std::string PcdFile(int rotation, uint8_t luma, uint8_t c1, uint8_t c2, uint8_t cornerLuma)
{
    struct Image {
        int w, h;
        size_t offset;
    };
    const Image images[] = {{192, 128, 4 * 2048}, {384, 256, 23 * 2048}, {768, 512, 96 * 2048}};
    std::string file(96 * 2048 + 768 * 512 * 3 / 2, '\0');
    file.replace(0x800, 7, "PCD_IPI");
    file[0xE02] = char(rotation);
    for (const Image& im : images)
        for (int pair = 0; pair < im.h / 2; ++pair) {
            const size_t at = im.offset + size_t(pair) * size_t(im.w) * 3;
            for (int k = 0; k < 2; ++k)
                for (int x = 0; x < im.w; ++x) {
                    // The stored picture's top-left eighth is marked.
                    const bool corner = x < im.w / 8 && 2 * pair + k < im.h / 8;
                    file[at + size_t(k * im.w + x)] = char(corner ? cornerLuma : luma);
                }
            for (int x = 0; x < im.w / 2; ++x) {
                file[at + size_t(2 * im.w + x)] = char(c1);
                file[at + size_t(2 * im.w + im.w / 2 + x)] = char(c2);
            }
        }
    return file;
}

TEST_F(ReadersTest, PcdYccBecomesRgbInEachImageSize)
{
    // Neutral chroma (156, 137) gives grey at 1.3584 times the luma; the
    // corner at luma 188 is white (the top of the range clips).
    const std::string file = PcdFile(0, 100, 156, 137, 188);
    image.LoadFromFile(Save("grey.pcd", file));
    ASSERT_EQ(image.Picture().Width(), 768);
    ASSERT_EQ(image.Picture().Height(), 512);
    EXPECT_TRUE(Near(image.Picture().GetPixel(400, 300), Rgb(136, 136, 136), 1));
    EXPECT_EQ(image.Picture().GetPixel(0, 0), White);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    for (auto [size, w] : {std::pair{codecs::PcdImage::Base16, 192}, std::pair{codecs::PcdImage::Base4, 384}}) {
        const codecs::DecodedPicture small = codecs::DecodePcd(bytes, size);
        EXPECT_EQ(small.Picture.Width(), w);
        EXPECT_EQ(small.Picture.Height(), w * 2 / 3);
        EXPECT_EQ(small.Picture.GetPixel(0, 0), White);
        EXPECT_TRUE(Near(small.Picture.GetPixel(w - 1, w * 2 / 3 - 1), Rgb(136, 136, 136), 1));
    }
    // Strong second chroma is red, strong first chroma blue.
    image.LoadFromFile(Save("red.pcd", PcdFile(0, 100, 156, 230, 100)));
    const ColorRef red = image.Picture().GetPixel(400, 300);
    EXPECT_GT(RedOf(red), 250);
    EXPECT_LT(GreenOf(red), 100);
    image.LoadFromFile(Save("blue.pcd", PcdFile(0, 100, 230, 137, 100)));
    const ColorRef blue = image.Picture().GetPixel(400, 300);
    EXPECT_GT(BlueOf(blue), 250);
    EXPECT_LT(RedOf(blue), 140);
}

TEST_F(ReadersTest, PcdRotationAttributeTurnsThePictureUpright)
{
    // Quarter turns anticlockwise to show the scan upright; where the
    // stored top-left corner ends up.
    struct Case {
        int rotation, width, height, cornerX, cornerY;
    };
    const Case cases[] = {
        {0, 768, 512, 0, 0},
        {1, 512, 768, 0, 767},
        {2, 768, 512, 767, 511},
        {3, 512, 768, 511, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        image.LoadFromFile(Save("r.pcd", PcdFile(c.rotation, 100, 156, 137, 188)));
        ASSERT_EQ(image.Picture().Width(), c.width);
        ASSERT_EQ(image.Picture().Height(), c.height);
        EXPECT_EQ(image.Picture().GetPixel(c.cornerX, c.cornerY), White);
        EXPECT_NE(image.Picture().GetPixel(c.width / 2, c.height / 2), White);
    }
}

// Group code and value lines.
std::string Dxf(const std::vector<std::pair<int, std::string>>& pairs)
{
    std::string out;
    for (const auto& [code, value] : pairs)
        out += std::to_string(code) + "\r\n" + value + "\r\n";
    return out;
}

std::string DrawingFile()
{
    return Dxf({
        {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {0, "ENDSEC"},
        {0, "SECTION"}, {2, "BLOCKS"},
        {0, "BLOCK"}, {2, "POST"}, {70, "0"}, {10, "0"}, {20, "0"},
        {0, "LINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {11, "0"}, {21, "10"},
        {0, "ENDBLK"},
        {0, "ENDSEC"},
        {0, "SECTION"}, {2, "ENTITIES"},
        // The frame's bottom and top: the drawing is 100 x 50 units.
        {0, "LINE"}, {10, "0"}, {20, "0"}, {11, "100"}, {21, "0"},
        {0, "LINE"}, {10, "0"}, {20, "50"}, {11, "100"}, {21, "50"},
        {0, "CIRCLE"}, {10, "50"}, {20, "25"}, {40, "10"},
        // A half circle bulging below its chord from (10,40) to (30,40).
        {0, "LWPOLYLINE"}, {90, "2"}, {70, "0"}, {10, "10"}, {20, "40"}, {42, "1"}, {10, "30"}, {20, "40"},
        // The block's upright post, doubled and turned a quarter anticlockwise:
        // it runs from (80,20) left to (60,20).
        {0, "INSERT"}, {2, "POST"}, {10, "80"}, {20, "20"}, {41, "2"}, {42, "2"}, {50, "90"},
        {0, "POLYLINE"}, {66, "1"}, {70, "0"},
        {0, "VERTEX"}, {10, "85"}, {20, "35"}, {0, "VERTEX"}, {10, "95"}, {20, "35"},
        {0, "SEQEND"},
        {0, "TEXT"}, {10, "3"}, {20, "3"}, {40, "6"}, {1, "HI"},
        {0, "ENDSEC"},
        {0, "EOF"},
    });
}

TEST_F(ReadersTest, DxfIsDrawnBlackOnWhiteAtThreeThousandPixels)
{
    image.LoadFromFile(Save("drawing.dxf", DrawingFile()));
    const Dib& p = image.Picture();
    // 100 units over 2960 pixels plus a margin of 20 on each side.
    ASSERT_EQ(p.Width(), 3000);
    ASSERT_EQ(p.Height(), 1520);
    auto at = [&](double x, double y) { return p.GetPixel(int(20 + x * 29.6 + 0.5), int(1500 - y * 29.6 + 0.5)); };
    struct Spot {
        const char* what;
        double x, y;
        ColorRef colour;
    };
    const Spot spots[] = {
        {"bottom line", 50, 0, Black},       {"top line", 30, 50, Black},        {"inside", 70, 45, White},
        {"circle left", 40, 25, Black},      {"circle right", 60, 25, Black},    {"circle top", 50, 35, Black},
        {"circle centre", 50, 25, White},    {"bulge's lowest point", 20, 30, Black},
        {"above the bulge's chord", 20, 42, White},
        {"turned post", 70, 20, Black},      {"where the post was not turned", 80, 30, White},
        {"polyline", 90, 35, Black},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(at(s.x, s.y), s.colour) << s.what;
    // The text's letters are inked somewhere in their box above (3,3).
    int inked = 0;
    for (int y = int(1500 - 9 * 29.6); y < int(1500 - 3 * 29.6); ++y)
        for (int x = int(20 + 3 * 29.6); x < int(20 + 9 * 29.6); ++x)
            inked += p.GetPixel(x, y) == Black;
    EXPECT_GT(inked, 1000);
    EXPECT_TRUE(image.Mask().Empty());
}

TEST_F(ReadersTest, EpsIsRenderedAt300PpiWithItsTransparency)
{
    if (!HasTool("gs"))
        GTEST_SKIP() << "gs (ghostscript) is not installed";
    // One inch by half an inch: the left half red, a blue bar along the top,
    // the rest left unpainted.
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n%%EndComments\n"
                            "1 0 0 setrgbcolor 0 0 36 30 rectfill\n0 0 1 setrgbcolor 0 30 72 6 rectfill\nshowpage\n%%EOF\n";
    image.LoadFromFile(Save("picture.eps", eps));
    const Dib& p = image.Picture();
    ASSERT_EQ(p.Width(), 300);
    ASSERT_EQ(p.Height(), 150);
    EXPECT_TRUE(Near(p.GetPixel(60, 100), Red, 8));
    EXPECT_TRUE(Near(p.GetPixel(250, 10), Blue, 8));
    EXPECT_EQ(p.XPelsPerMeter, codecs::PelsPerMeterFromInch(300));
    ASSERT_FALSE(image.Mask().Empty());
    EXPECT_EQ(image.Mask().GetPixel(60, 100), White);
    EXPECT_EQ(image.Mask().GetPixel(250, 10), White);
    EXPECT_NE(image.Mask().GetPixel(250, 100), White);
    EXPECT_EQ(p.GetPixel(250, 100), White);
}

// Sizes read from the headers, refused before anything of that size is made
// (for EPS, before Ghostscript is even looked for).
TEST_F(ReadersTest, PictureLimitsAreAppliedBeforeDecoding)
{
    std::string tga = std::string("\0\0\x02", 3) + std::string(9, '\0') + Le16(40000) + Le16(2) + "\x18" + '\0';
    std::string pcx = std::string("\x0A\x05\x01\x08", 4) + Le16(0) + Le16(0) + Le16(39999) + Le16(1);
    pcx.resize(65, '\0');
    pcx += char(3) + Le16(40000);
    pcx.resize(128, '\0');
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 9700 10\n%%EndComments\nshowpage\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"wide.tga", tga}, {"wide.pcx", pcx}, {"wide.eps", eps}};
    const ScopedEnv noTools("PATH", folder.Path().c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = ErrorOf([&] { image.LoadFromFile(Save(c.name, c.bytes)); });
        EXPECT_NE(message.find("30000"), std::string::npos) << message;
        EXPECT_TRUE(image.Picture().Empty());
    }
}

// A header within the limits (10000 x 10000) and next to no pixels: the
// reader sees the file cannot hold them before it makes the picture, so it
// needs no memory of that size.
TEST_F(ReadersTest, ShortFilesAreRefusedBeforeTheirPictureIsMade)
{
    auto tga = [](int type) { return std::string("\0\0", 2) + char(type) + std::string(9, '\0') + Le16(10000) + Le16(10000) + "\x18" + '\0' + std::string(40, '\x01'); };
    std::string pcx = std::string("\x0A\x05\x01\x08", 4) + Le16(0) + Le16(0) + Le16(9999) + Le16(9999);
    pcx.resize(65, '\0');
    pcx += char(3) + Le16(10000);
    pcx.resize(128, '\0');
    pcx += std::string(40, '\x01');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"plain.tga", tga(2)}, {"rle.tga", tga(10)}, {"rle.pcx", pcx}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Save(c.name, c.bytes);
        std::string message;
        {
#ifndef MORVAINE_ASAN
            AddressSpaceLimit limit(64u << 20);
            ASSERT_TRUE(limit.Active());
#endif
            message = ErrorOf([&] { image.LoadFromFile(path); });
        }
        EXPECT_NE(message.find("truncated"), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
    }
}

TEST_F(ReadersTest, TruncatedFilesAreRefusedNamingTheFile)
{
    const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\n0 0 36 30 rectfill\nshowpage\n";
    const std::string dxf = DrawingFile();
    const std::string pcd = PcdFile(0, 100, 156, 137, 188);
    std::string pcx = Pcx(8, 3, 40, 20, std::vector<std::string>(20, std::string(120, '\x33')), std::string(48, '\0'));
    std::string tga = TinyTga(0, true);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut.tga", tga.substr(0, tga.size() - 2)},
        {"header.tga", tga.substr(0, 10)},
        {"cut.pcx", pcx.substr(0, pcx.size() / 2)},
        {"cut.pcd", pcd.substr(0, pcd.size() - 1000)},
        {"cut.dxf", dxf.substr(0, dxf.size() / 2)},
        {"cut.eps", eps.substr(0, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Save(c.name, c.bytes);
        const std::string message = ErrorOf([&] { image.LoadFromFile(path); });
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
        EXPECT_TRUE(image.Picture().Empty());
    }
}

TEST_F(ReadersTest, NewExtensionsPickTheirReadersAndContentsTypeTheRest)
{
    using enum codecs::PictureFormat;
    EXPECT_EQ(codecs::FormatFromExtension("/a/b.Tga"), Tga);
    EXPECT_EQ(codecs::FormatFromExtension("x.PCX"), Pcx);
    EXPECT_EQ(codecs::FormatFromExtension("x.eps"), Eps);
    EXPECT_EQ(codecs::FormatFromExtension("x.pcd"), Pcd);
    EXPECT_EQ(codecs::FormatFromExtension("x.dxf"), Dxf);
    // A picture saved under another name is typed by its first bytes.
    image.LoadFromFile(Save("drawing.dat", DrawingFile()));
    EXPECT_EQ(image.Picture().Width(), 3000);
    image.LoadFromFile(Save("photo.dat", PcdFile(0, 100, 156, 137, 188)));
    EXPECT_EQ(image.Picture().Width(), 768);
}

} // namespace

// A hung interpreter is stopped at the time-out, together with whatever it
// started, and the reader says so.
TEST_F(ReadersTest, HungGhostscriptIsStoppedAtItsTimeOut)
{
    const std::string sleeper = folder / "sleeper.pid";
    WriteBytes(folder / "gs", "#!/bin/sh\n/bin/sleep 30 &\necho $! > \"" + sleeper + "\"\nwait\n");
    ASSERT_EQ(chmod((folder / "gs").c_str(), 0755), 0);
    const ScopedEnv onlyFake("PATH", folder.Path().c_str());
    codecs::SetGhostscriptTimeout(1);
    const std::string path = Save("hangs.eps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 72 36\nshowpage\n");
    const auto start = std::chrono::steady_clock::now();
    const std::string message = ErrorOf([&] { image.LoadFromFile(path); });
    const auto took = std::chrono::steady_clock::now() - start;
    codecs::SetGhostscriptTimeout(60);
    EXPECT_NE(message.find("Ghostscript took longer than 1 seconds"), std::string::npos) << message;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(image.Picture().Empty());

    const pid_t pid = std::atoi(ReadBytes(sleeper).c_str());
    ASSERT_GT(pid, 0);
    // Killed, then reaped by whoever inherited it.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        gone = !in || stat.find(") Z ") != std::string::npos;
        if (!gone)
            usleep(10'000);
    }
    if (!gone)
        kill(pid, SIGKILL);
    EXPECT_TRUE(gone) << "the interpreter's child still runs";
}
