// SPDX-License-Identifier: GPL-3.0-or-later
// Checks what the build put into the content folders beside the executable:
// every file there must work in the dialogs that show it.
#include "codecs/TPMultiImage.h"
#include "document/ImageObject.h"
#include "document/ObjManager.h"
#include "document/TextObject.h"
#include "platform/ErrorDisplay.h"
#include "platform/FontEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

using namespace morvaine;
namespace fs = std::filesystem;

namespace {

const fs::path Root = MORVAINE_CONTENT_DIR;

// "... 10.5 x 14.8 cm" in a file name as card units.
std::optional<std::pair<int32_t, int32_t>> SizeInName(const fs::path& file)
{
    static const std::regex size(R"(([0-9]+(?:\.[0-9]+)?) x ([0-9]+(?:\.[0-9]+)?) cm$)");
    std::smatch m;
    const std::string stem = file.stem().string();
    if (!std::regex_search(stem, m, size))
        return std::nullopt;
    return std::pair{int32_t(std::lround(std::stod(m[1]) * 100)), int32_t(std::lround(std::stod(m[2]) * 100))};
}

// Counts what the core reports through the error display while alive.
class ErrorCounter {
  public:
    ErrorCounter()
    {
        previous_ = SetErrorHandler([this](const std::string& message) { Messages.push_back(message); });
    }
    ~ErrorCounter() { SetErrorHandler(std::move(previous_)); }
    std::vector<std::string> Messages;

  private:
    ErrorHandler previous_;
};

double Luminance(double r, double g, double b)
{
    auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(r / 255) + 0.7152 * lin(g / 255) + 0.0722 * lin(b / 255);
}

Dib Render(const ObjManager& card, int longSide)
{
    const double scale = double(std::max(card.CardWidth(), card.CardHeight())) / longSide;
    Dib bitmap(int(card.CardWidth() / scale), int(card.CardHeight() / scale), 32);
    std::fill(bitmap.Bits(), bitmap.Bits() + bitmap.ImageSize(), 0xFF);
    card.RenderToBitmap(bitmap);
    return bitmap;
}

// A template loads without an error, keeps every object on the card, uses
// fonts the catalog has under the stored name, draws something, and its text
// stands out from what lies beneath it.
void CheckTemplate(const fs::path& file)
{
    ErrorCounter errors;
    ObjManager card;
    ASSERT_TRUE(card.LoadFromFile(file.string()));
    ASSERT_TRUE(errors.Messages.empty()) << errors.Messages.front();
    EXPECT_GE(card.Count(), 3) << "a background, a picture and a text at least";
    const int32_t w = card.CardWidth(), h = card.CardHeight();
    bool hasText = false, hasPicture = false;
    for (int i = 1; i < card.Count(); ++i) {
        const CardObject& o = *card.Item(i);
        EXPECT_TRUE(o.Left >= 0 && o.Top >= 0 && o.Left + o.Width <= w && o.Top + o.Height <= h)
            << "object " << i << " at " << o.Left << "," << o.Top << " size " << o.Width << " x " << o.Height
            << " runs off the " << w << " x " << h << " card";
        if (o.Kind == 1) {
            hasText = true;
            const auto& text = static_cast<const TextObject&>(o);
            EXPECT_TRUE(FontEngine::Instance().IsInstalledExactly(text.Font.Name)) << text.Font.Name;
        } else {
            hasPicture = true;
            EXPECT_FALSE(static_cast<const ImageObject&>(o).Picture.Empty()) << "object " << i;
        }
    }
    EXPECT_TRUE(hasText && hasPicture);

    // Contrast: the text colour against the mean of what is drawn under each
    // line when the texts are taken away (3:1, the rule for large type).
    ObjManager under;
    ASSERT_TRUE(under.LoadFromFile(file.string()));
    for (int i = under.Count() - 1; i >= 1; --i)
        if (under.Item(i)->Kind == 1) {
            under.Select(i);
            under.DeleteSelected();
        }
    const int longSide = 300;
    const Dib full = Render(card, longSide), plain = Render(under, longSide);
    EXPECT_NE(full, plain) << "the texts draw nothing";
    const double k = double(full.Width()) / w;
    for (int i = 1; i < card.Count(); ++i) {
        if (card.Item(i)->Kind != 1)
            continue;
        const auto& text = static_cast<const TextObject&>(*card.Item(i));
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = int(text.Top * k); y < int((text.Top + text.Height) * k) && y < plain.Height(); ++y)
            for (int x = int(text.Left * k); x < int((text.Left + text.Width) * k) && x < plain.Width(); ++x) {
                const ColorRef c = plain.GetPixel(x, y);
                sum[0] += RedOf(c), sum[1] += GreenOf(c), sum[2] += BlueOf(c), ++n;
            }
        ASSERT_GT(n, 0);
        const double lb = Luminance(sum[0] / n, sum[1] / n, sum[2] / n);
        const ColorRef f = text.Font.Color;
        const double lf = Luminance(RedOf(f), GreenOf(f), BlueOf(f));
        const double ratio = (std::max(lb, lf) + 0.05) / (std::min(lb, lf) + 0.05);
        EXPECT_GE(ratio, 3.0) << "\"" << text.Lines.front() << "\" is hard to read on its background";
    }
}

// A blank layout is exactly the size its name gives.
void CheckNew(const fs::path& file)
{
    ErrorCounter errors;
    ObjManager card;
    ASSERT_TRUE(card.LoadFromFile(file.string()));
    ASSERT_TRUE(errors.Messages.empty());
    const auto size = SizeInName(file);
    ASSERT_TRUE(size) << "no \"W x H cm\" in the name";
    EXPECT_EQ(card.CardWidth(), size->first);
    EXPECT_EQ(card.CardHeight(), size->second);
    EXPECT_EQ(card.Count(), 1);
    // The name says the card's real orientation, just before its size; only
    // a square card has none.
    static const std::regex orientation(R"((?:^| )(Portrait|Landscape) [0-9.]+ x [0-9.]+ cm$)");
    std::smatch m;
    const std::string stem = file.stem().string();
    const bool named = std::regex_search(stem, m, orientation);
    if (card.CardWidth() == card.CardHeight()) {
        EXPECT_FALSE(named) << "a square card named " << m[1].str();
        EXPECT_EQ(stem.find("Portrait"), std::string::npos);
        EXPECT_EQ(stem.find("Landscape"), std::string::npos);
    } else {
        ASSERT_TRUE(named) << "no orientation just before the size";
        EXPECT_EQ(m[1].str(), card.CardWidth() > card.CardHeight() ? "Landscape" : "Portrait");
        // Nor a second, contrary word elsewhere in the name.
        EXPECT_EQ(stem.find(m[1] == "Portrait" ? "Landscape" : "Portrait"), std::string::npos);
    }
}

// Backgrounds are read by the background dialog's BMP loader, which sizes
// them from their resolution: that size must be the one in the name, and
// pictures must carry at least 150 pixels per inch. "@" templates are 1 bit.
void CheckForm(const fs::path& file)
{
    ImageObject loaded;
    ASSERT_TRUE(loaded.LoadPicture(file.string()));
    const auto size = SizeInName(file);
    ASSERT_TRUE(size) << "no \"W x H cm\" in the name";
    EXPECT_EQ(loaded.Width, size->first);
    EXPECT_EQ(loaded.Height, size->second);
    if (file.filename().string().starts_with("@")) {
        EXPECT_EQ(loaded.Picture.BitCount(), 1);
    } else {
        EXPECT_GE(loaded.Picture.XPelsPerMeter, 5906);
        EXPECT_GE(loaded.Picture.BitCount(), 24);
        TPMultiImage decoded;
        decoded.LoadFromFile(file.string());
        EXPECT_EQ(decoded.Picture().Width(), loaded.Picture.Width());
    }
}

// Clip art decodes through the picture component with a mask from its
// transparency: something shows and something lets the card through.
void CheckClipArt(const fs::path& file)
{
    TPMultiImage image;
    image.LoadFromFile(file.string());
    const Dib& picture = image.Picture();
    EXPECT_EQ(std::max(picture.Width(), picture.Height()), 600);
    const Dib& mask = image.Mask();
    ASSERT_FALSE(mask.Empty()) << "no transparency";
    ASSERT_EQ(mask.BitCount(), 1);
    int shown = 0;
    for (int y = 0; y < mask.Height(); y += 3)
        for (int x = 0; x < mask.Width(); x += 3)
            shown += mask.GetPixel(x, y) == 0xFFFFFF;
    const int samples = ((mask.Height() + 2) / 3) * ((mask.Width() + 2) / 3);
    EXPECT_GT(shown, samples / 50) << "almost nothing shows";
    EXPECT_LT(shown, samples * 97 / 100) << "a box behind the drawing";
}

// Masks are 1 bit, large enough to look smooth on a photo, and cut something.
void CheckMask(const fs::path& file)
{
    const Dib mask = Dib::LoadFromFile(file.string());
    EXPECT_EQ(mask.BitCount(), 1);
    EXPECT_GE(std::min(mask.Width(), mask.Height()), 1000);
    const Dib mono = mask.ToMonochrome(0xFFFFFF);
    int white = 0;
    for (int y = 0; y < mono.Height(); y += 4)
        for (int x = 0; x < mono.Width(); x += 4)
            white += mono.GetPixel(x, y) == 0xFFFFFF;
    const int samples = ((mono.Height() + 3) / 4) * ((mono.Width() + 3) / 4);
    EXPECT_GT(white, samples / 4);
    EXPECT_LT(white, samples * 99 / 100);
}

struct Folder {
    const char* name;
    const char* extension;
    size_t minimumFiles;
    size_t minimumSubfolders;
    std::function<void(const fs::path&)> check;
};

} // namespace

TEST(Content, EveryShippedFileWorks)
{
    const Folder folders[] = {
        {"Template", ".ziv", 40, 8, CheckTemplate},
        {"New", ".ziv", 13, 0, CheckNew},
        {"Form", ".bmp", 24 + 6, 0, CheckForm},
        {"Image", ".png", 120, 10, CheckClipArt},
        {"Mask", ".bmp", 12, 0, CheckMask},
    };
    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.name);
        const fs::path dir = Root / folder.name;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        size_t files = 0;
        std::set<fs::path> subfolders;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (!entry.is_regular_file() || entry.path().extension() != folder.extension)
                continue;
            SCOPED_TRACE(entry.path().string());
            folder.check(entry.path());
            ++files;
            if (entry.path().parent_path() != dir)
                subfolders.insert(entry.path().parent_path());
        }
        EXPECT_GE(files, folder.minimumFiles);
        EXPECT_GE(subfolders.size(), folder.minimumSubfolders);
    }

    // The colour templates cover the common card sizes.
    for (const char* size : {"10 x 15 cm", "A6 10.5 x 14.8 cm", "A5 14.8 x 21 cm", "12.7 x 17.8 cm",
                             "Square 15 x 15 cm", "Business Card 9 x 5.4 cm"})
        EXPECT_TRUE(fs::exists(Root / "Form" / ("@Colour " + std::string(size) + ".bmp"))) << size;

    // Every picture is credited with where it came from.
    std::ifstream creditsFile(Root / "Image" / "CREDITS.txt");
    std::stringstream credits;
    credits << creditsFile.rdbuf();
    for (const auto& entry : fs::recursive_directory_iterator(Root / "Image"))
        if (entry.path().extension() == ".png") {
            const std::string name = fs::relative(entry.path(), Root / "Image").string() + ": ";
            EXPECT_NE(credits.str().find(name), std::string::npos) << name;
        }

    // The user's folder is there and empty.
    ASSERT_TRUE(fs::is_directory(Root / "User"));
    EXPECT_TRUE(fs::is_empty(Root / "User"));
}
