// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF export read back with poppler's tools: pixels against the picture
// export, fonts, pictures and page size as the file states them.
#include "export/CardPdf.h"

#include "codecs/Codecs.h"
#include "document/CardPicture.h"
#include "document/TextObject.h"
#include "export/CardExport.h"
#include "export/PdfPainter.h"
#include "export/PdfProbe.h"
#include "platform/FontEngine.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace morvaine;
using namespace morvaine::test;

// CardPageSize turns card units into PDF points at 72 per inch: 2540 units, ten inches, give 720
// points, and a single unit gives 72 / 254, about 0.2835.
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
    // The arithmetic above runs without poppler; only the checks on a written file are skipped.
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchFolder dir;
    ObjManager card;
    MakeCard(card);
    WriteCardPdf(card, dir / "card.pdf", ExportPixelsPerInch);
    // The leading newline lets InfoField, which looks for a name just after a newline, also find
    // the report's first line.
    const std::string info = "\n" + Output("pdfinfo " + Quoted(dir / "card.pdf"));
    EXPECT_EQ(InfoField(info, "Pages"), "1") << info;
    double w = 0, h = 0;
    // pdfinfo states the size as "W x H pts"; both numbers must be read.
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
    // Both files come from WriteCardPicture with the same resolution and trailing arguments, so
    // only the format differs between them.
    WriteCardPicture(card, pdf, ExportFormat::Pdf, ExportPixelsPerInch, 90, 0);
    WriteCardPicture(card, bmp, ExportFormat::Bmp, ExportPixelsPerInch, 90, 0);
    const Dib picture = Dib::LoadFromFile(bmp);
    // The page is rendered at the export's resolution and cut to the bitmap's size, so the two
    // compare pixel for pixel.
    const Dib page = RenderPage(dir, pdf, ExportPixelsPerInch, picture.Width(), picture.Height());
    ASSERT_FALSE(page.Empty()) << "pdftoppm gave no page of the picture's size";

    ObjManager bare;
    MakeCard(bare, false);
    // The card without objects is what lies under the ink: only pixels where the picture differs
    // from it count as ink, so MissedInk measures what the objects drew.
    const Dib under = RenderCardPicture(bare, ExportPixelsPerInch);
    // The whole page, the background with it.
    EXPECT_LT(MissedInk(page, picture, under, {0, 0, page.Width(), page.Height()}), 0.03);
    // Each object on its own, so a small one out of place is not lost in the card.
    for (int32_t i = 1; i < card.Count(); ++i) {
        const CardObject& o = *card.Item(i);
        // The object's bounds in card units converted to export pixels and truncated by the int
        // casts.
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
    // pdffonts prints two header lines before the lines for the fonts, hence n >= 2 below.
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
    // The count passes four only when MakeCard added the vertical CJK text, which it does only if
    // Noto Sans CJK JP is installed.
    if (card.Count() > 4) {
        EXPECT_NE(fonts.find("+NotoSansCJKjp"), std::string::npos) << fonts;
    }
    // At least two fonts must be listed, so the per-line check above cannot pass on an empty list.
    EXPECT_GE(listed, 2) << fonts;
}

// A picture from a JPEG goes into the PDF as the file's own compressed bytes only while its pixels
// still match that file; otherwise it goes in as plain image data.
TEST(CardPdf, PicturesGoInAtTheirOwnResolutionAJpegAsItsOwnBytes)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchFolder dir;
    const Dib original = Gradient(64, 48);
    codecs::EncodeJpegFile(original, dir / "photo.jpg", 90, 0);
    const std::string bytes = morvaine::test::ReadBytes(dir / "photo.jpg");
    const Dib decoded = codecs::DecodeJpeg({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}).Picture;
    // JpegSourceOf returns null when the pixels differ from what the file decodes to: the gradient
    // before JPEG loss does not match, the decoded copy does.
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
        // The source is attached before any pixel is changed, so in the changed cases the SetPixel
        // call itself must drop the link to the JPEG bytes.
        photo->SetSourceJpeg(codecs::JpegSourceOf(dir / "photo.jpg", photo->Picture));
        if (c.changePixel)
            photo->Picture.SetPixel(3, 3, Rgb(1, 2, 3));
        photo->Left = photo->Top = 10;
        photo->SetSize(300, 200);
        if (c.copy) {
            // The copied case still expects jpeg encoding, so Clone must carry the JPEG source
            // along.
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
            // The photo is found by its 64 x 48 pixels, which shows it is embedded at its own
            // resolution rather than resampled to its 300 x 200 unit area.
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

// PdfCardPainter::Draw with turns from 0 to 3 must match the picture export rotated clockwise by
// that many quarter turns.
TEST(CardPdf, PainterPlacesTheCardTurnedByQuarters)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    ScratchFolder dir;
    ObjManager card, bare;
    MakeCard(card);
    MakeCard(bare, false);
    const int ppi = ExportPixelsPerInch;
    const Dib picture = RenderCardPicture(card, ppi), under = RenderCardPicture(bare, ppi);
    // The picture turned clockwise `turns` times.
    const auto turned = [](const Dib& d, int turns) {
        const bool across = turns % 2;
        // Odd turns swap width and height.
        Dib out(across ? d.Height() : d.Width(), across ? d.Width() : d.Height(), 24);
        for (int y = 0; y < d.Height(); ++y)
            for (int x = 0; x < d.Width(); ++x) {
                const int w = d.Width() - 1, h = d.Height() - 1;
                // Where (x, y) lands after each number of clockwise turns: one sends it to (h - y,
                // x), two to (w - x, h - y), three to (y, w - x).
                const int tx[] = {x, h - y, w - x, y}, ty[] = {y, x, h - y, w - x};
                out.SetPixel(tx[turns], ty[turns], d.GetPixel(x, y));
            }
        return out;
    };
    const PageSize size = CardPageSize(card.CardWidth(), card.CardHeight());
    for (int turns = 0; turns < 4; ++turns) {
        SCOPED_TRACE(turns);
        const bool across = turns % 2;
        // Odd turns need a page with its width and height swapped.
        const PageSize page = across ? PageSize{size.Height, size.Width} : size;
        const std::string pdf = dir / "turned.pdf";
        {
            PdfFile file(pdf, page);
            PdfCardPainter painter;
            painter.Draw(file.Page(), card, CardDevice(card, ppi), {0, 0, page.Width, page.Height}, turns);
            file.Finish();
        }
        const Dib expected = turned(picture, turns), below = turned(under, turns);
        const Dib got = RenderPage(dir, pdf, ppi, expected.Width(), expected.Height());
        ASSERT_FALSE(got.Empty());
        // Against a white reference every non-white pixel counts as ink, so the background is
        // checked too; the next check counts only the objects' ink.
        EXPECT_LT(MissedInk(got, expected, Dib(expected.Width(), expected.Height(), 24),
                            {0, 0, expected.Width(), expected.Height()}),
                  0.03);
        EXPECT_LT(MissedInk(got, expected, below, {0, 0, expected.Width(), expected.Height()}), 0.03);
    }
}
