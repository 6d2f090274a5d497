// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF export read back with poppler's tools: pixels against the picture
// export, fonts, pictures and page size as the file states them.
#include "export/CardPdf.h"

#include "codecs/Codecs.h"
#include "document/CardPicture.h"
#include "document/TextObject.h"
#include "export/CardExport.h"
#include "platform/FontEngine.h"

#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace morvaine;
using morvaine::test::ScratchFolder;

namespace {

bool HavePoppler()
{
    return std::system("{ command -v pdftoppm && command -v pdffonts && command -v pdfimages && command -v pdfinfo; } "
                       ">/dev/null 2>&1") == 0;
}

std::string Quoted(const std::string& s)
{
    return "'" + s + "'";
}

// What a command writes to its standard output.
std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// The value of a "Name:   value" line of pdfinfo's report.
std::string InfoField(const std::string& info, const std::string& name)
{
    const size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos)
        return {};
    const size_t start = info.find_first_not_of(' ', at + name.size() + 2);
    return info.substr(start, info.find('\n', start) - start);
}

// The page rendered at ppi, cut to width x height pixels from the top-left
// corner: the picture export's size truncates where the page's does not.
Dib RenderPage(const ScratchFolder& dir, const std::string& pdf, int ppi, int width, int height)
{
    const std::string prefix = dir / "page";
    Output("pdftoppm -singlefile -r " + std::to_string(ppi) + " -x 0 -y 0 -W " + std::to_string(width) + " -H " +
           std::to_string(height) + " " + Quoted(pdf) + " " + Quoted(prefix));
    const std::string ppm = morvaine::test::ReadBytes(prefix + ".ppm");
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    if (magic != "P6" || w != width || h != height || max != 255)
        return {};
    Dib page(w, h, 24);
    const size_t start = size_t(in.tellg());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(ppm.data() + start + (size_t(y) * w + x) * 3);
            page.SetPixel(x, y, Rgb(p[0], p[1], p[2]));
        }
    return page;
}

// Whether two colours differ by more than a third of the range in some
// channel: anti-aliased edges differ a little, a glyph or picture out of
// place by its whole contrast.
bool Far(ColorRef p, ColorRef q)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)) > 85)
            return true;
    return false;
}

// Pixels of `area` where `a` is far from every pixel of `b` within one pixel
// (hinting moves a stroke by up to a pixel), counted against those where `b`
// is far from `under` (what lies below the object): the share of the
// object's own ink that came out elsewhere.
double MissedInk(const Dib& a, const Dib& b, const Dib& under, const Rect& area)
{
    int64_t missed = 0, ink = 0;
    const int top = std::max(0, area.Top), bottom = std::min(a.Height(), area.Bottom);
    const int left = std::max(0, area.Left), right = std::min(a.Width(), area.Right);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const ColorRef p = a.GetPixel(x, y);
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    near = y + dy >= 0 && y + dy < b.Height() && x + dx >= 0 && x + dx < b.Width() &&
                           !Far(p, b.GetPixel(x + dx, y + dy));
            missed += !near;
            ink += Far(b.GetPixel(x, y), under.GetPixel(x, y));
        }
    return ink ? double(missed) / double(ink) : 1;
}

// From `from` at the top-left corner to `from` + `span` at the bottom-right.
Dib Gradient(int w, int h, uint8_t from = 0, uint8_t span = 255)
{
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, Rgb(uint8_t(from + x * span / w), uint8_t(from + y * span / h), 160));
    return d;
}

std::unique_ptr<TextObject> Text(std::vector<std::string> lines, const std::string& face, int size, uint8_t style,
                                 uint8_t arrangement, int32_t left, int32_t top)
{
    auto t = std::make_unique<TextObject>();
    t->Lines = std::move(lines);
    t->Font.Name = face;
    t->Font.Size = size;
    t->Font.Style = style;
    t->Font.Color = Rgb(20, 30, 120);
    t->Arrangement = arrangement;
    const TextBlock block = MeasureTextBlock(*t);
    t->Left = left;
    t->Top = top;
    t->SetSize(TextPixelsToCardUnits(block.Width, 96), TextPixelsToCardUnits(block.Height, 96));
    return t;
}

// A card of every kind of thing the export draws: a picture background, a
// picture with a 1-bit mask, and texts plain, underlined, bold and slanted
// (synthesised in a face that has neither), right-aligned, with an emoji,
// and vertical with upright CJK characters.
void MakeCard(ObjManager& card, bool objects = true)
{
    ImageObject background;
    // Light, so that the dark text stands out everywhere.
    background.Picture = Gradient(60, 40, 190, 65);
    card.SetBackground(std::move(background));
    card.SetCardSize(1200, 800);
    if (!objects)
        return;

    auto photo = std::make_unique<ImageObject>();
    photo->Picture = Gradient(30, 30);
    photo->Mask = Dib(30, 30, 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            photo->Mask.SetPixel(x, y, (x - 15) * (x - 15) + (y - 15) * (y - 15) < 150 ? 1 : 0);
    photo->Left = 850;
    photo->Top = 80;
    photo->SetSize(250, 250);
    card.Add(std::move(photo));

    card.Add(Text({"Happy Birthday", "Joy \xF0\x9F\x98\x80 and cake"}, "DejaVu Serif", 22, fsUnderline, ArrangeLeft, 60,
                  60));
    card.Add(Text({"Bold, slanted", "and struck"}, "Kaushan Script", 20, fsBold | fsItalic | fsStrikeOut, ArrangeRight,
                  60, 380));
    if (FontEngine::Instance().IsInstalled("@Noto Sans CJK JP"))
        card.Add(Text({"\xE7\xB8\xA6\xE6\x9B\xB8\xE3\x81\x8D abc", "\xE4\xBA\x8C\xE8\xA1\x8C"}, "@Noto Sans CJK JP", 18,
                      0, ArrangeVertical, 1000, 380));
}

} // namespace

TEST(CardPdf, PageHasTheCardsPhysicalSize)
{
    const struct {
        int32_t width, height; // card units
        double points[2];
    } cases[] = {
        {2540, 1270, {720, 360}},
        {2100, 2970, {595.2756, 841.8898}}, // A4
        {1, 1, {0.2835, 0.2835}},
    };
    for (const auto& c : cases) {
        const PageSize page = CardPageSize(c.width, c.height);
        EXPECT_NEAR(page.Width, c.points[0], 1e-3) << c.width;
        EXPECT_NEAR(page.Height, c.points[1], 1e-3) << c.height;
    }
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchFolder dir;
    ObjManager card;
    MakeCard(card);
    WriteCardPdf(card, dir / "card.pdf", ExportPixelsPerInch);
    const std::string info = "\n" + Output("pdfinfo " + Quoted(dir / "card.pdf"));
    EXPECT_EQ(InfoField(info, "Pages"), "1") << info;
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(InfoField(info, "Page size").c_str(), "%lf x %lf pts", &w, &h), 2) << info;
    // 1200 x 800 tenths of a millimetre.
    EXPECT_NEAR(w, 340.157, 0.01);
    EXPECT_NEAR(h, 226.772, 0.01);
}

TEST(CardPdf, LooksLikeThePictureExportWithTextInEmbeddedFonts)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchFolder dir;
    ObjManager card;
    MakeCard(card);
    const std::string pdf = dir / "card.pdf", bmp = dir / "card.bmp";
    WriteCardPicture(card, pdf, ExportFormat::Pdf, ExportPixelsPerInch, 90, 0);
    WriteCardPicture(card, bmp, ExportFormat::Bmp, ExportPixelsPerInch, 90, 0);
    const Dib picture = Dib::LoadFromFile(bmp);
    const Dib page = RenderPage(dir, pdf, ExportPixelsPerInch, picture.Width(), picture.Height());
    ASSERT_FALSE(page.Empty()) << "pdftoppm gave no page of the picture's size";

    ObjManager bare;
    MakeCard(bare, false);
    const Dib under = RenderCardPicture(bare, ExportPixelsPerInch);
    // The whole page, the background with it.
    EXPECT_LT(MissedInk(page, picture, under, {0, 0, page.Width(), page.Height()}), 0.03);
    // Each object on its own, so a small one out of place is not lost in the card.
    for (int32_t i = 1; i < card.Count(); ++i) {
        const CardObject& o = *card.Item(i);
        const Rect area{int(CardPixels(o.Left, ExportPixelsPerInch)), int(CardPixels(o.Top, ExportPixelsPerInch)),
                        int(CardPixels(o.Left + o.Width, ExportPixelsPerInch)),
                        int(CardPixels(o.Top + o.Height, ExportPixelsPerInch))};
        // A text a pixel and a half off misses 5% of its ink, a picture
        // whose mask is the wrong way round more than all; the viewer
        // smooths a stretched mask's steps a little.
        EXPECT_LT(MissedInk(page, picture, under, area), o.Kind == KindText ? 0.03 : 0.06) << "object " << i;
    }

    // Every font embedded, no text drawn as a picture.
    const std::string fonts = Output("pdffonts " + Quoted(pdf));
    std::istringstream lines(fonts);
    std::string line;
    int listed = 0;
    for (int n = 0; std::getline(lines, line); ++n)
        if (n >= 2) {
            ++listed;
            EXPECT_NE(line.find(" yes yes "), std::string::npos) << "not embedded as a subset: " << line;
        }
    // The synthesised bold face is cairo's own outline font.
    EXPECT_NE(fonts.find("+DejaVuSerif "), std::string::npos) << fonts;
    if (card.Count() > 4) {
        EXPECT_NE(fonts.find("+NotoSansCJKjp"), std::string::npos) << fonts;
    }
    EXPECT_GE(listed, 2) << fonts;
}

TEST(CardPdf, PicturesGoInAtTheirOwnResolutionAJpegAsItsOwnBytes)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchFolder dir;
    const Dib original = Gradient(64, 48);
    codecs::EncodeJpegFile(original, dir / "photo.jpg", 90, 0);
    const std::string bytes = morvaine::test::ReadBytes(dir / "photo.jpg");
    const Dib decoded = codecs::DecodeJpeg({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}).Picture;
    EXPECT_EQ(codecs::JpegSourceOf(dir / "photo.jpg", original), nullptr) << "the JPEG does not hold these pixels";
    ASSERT_NE(codecs::JpegSourceOf(dir / "photo.jpg", decoded), nullptr);

    const struct {
        const char* name;
        bool changePixel;
        bool copy;
        const char* encoding; // pdfimages' "enc" column for the photo
    } cases[] = {
        {"as read", false, false, "jpeg"},
        {"copied", false, true, "jpeg"},
        {"one pixel changed", true, false, "image"},
        {"changed, then copied", true, true, "image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjManager card;
        ImageObject background;
        background.Picture = Dib(4, 4, 24);
        card.SetBackground(std::move(background));
        card.SetCardSize(600, 400);
        auto photo = std::make_unique<ImageObject>();
        photo->Picture = decoded;
        photo->SetSourceJpeg(codecs::JpegSourceOf(dir / "photo.jpg", photo->Picture));
        if (c.changePixel)
            photo->Picture.SetPixel(3, 3, Rgb(1, 2, 3));
        photo->Left = photo->Top = 10;
        photo->SetSize(300, 200);
        if (c.copy) {
            std::unique_ptr<CardObject> copy = photo->Clone();
            card.Add(std::move(copy));
        } else {
            card.Add(std::move(photo));
        }
        WriteCardPdf(card, dir / "card.pdf", ExportPixelsPerInch);
        // page num type width height color comp bpc enc ...
        std::istringstream list(Output("pdfimages -list " + Quoted(dir / "card.pdf")));
        std::string line;
        bool found = false;
        while (std::getline(list, line)) {
            std::istringstream row(line);
            std::string page, num, type, width, height, color, comp, bpc, enc;
            row >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc;
            if (width == "64" && height == "48") {
                found = true;
                EXPECT_EQ(enc, c.encoding) << line;
            } else if (type == "image") {
                EXPECT_EQ(width, "4") << "the background at its own size: " << line;
                EXPECT_EQ(enc, "image") << line;
            }
        }
        EXPECT_TRUE(found) << "the photo is not at its own 64 x 48 pixels";
    }
}
