// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/BackgroundRules.h"

#include "rules/InsImageRules.h"
#include "imaging/RasterOps.h"
#include "platform/NumberFormat.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace morvaine {

namespace {

// The text from the last dot on, in lower case: "Beach.JPG" gives ".jpg", "a.tar.GZ" gives ".gz",
// and a name without a dot gives an empty string.
std::string LowerExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string ext = name.substr(dot);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// stat follows links, so a link to a folder counts; a path stat cannot read counts as no folder.
bool IsFolder(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// installDir and cdRoot are joined to "Form" as they stand. Both fixed entries are added whether
// or not their folders exist, and a CD Form folder that cannot be opened adds no subfolders.
std::vector<BackgroundFolder> BackgroundFolders(const std::string& installDir, const std::string* cdRoot)
{
    std::vector<BackgroundFolder> out{{"System Graphic", installDir + "Form"}};
    if (!cdRoot)
        return out;
    const std::string form = *cdRoot + "Form";
    out.push_back({"CD Graphic", form});
    if (DIR* dir = ::opendir(form.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_name[0] == '.')
                continue;
            const std::string path = form + "/" + e->d_name;
            if (IsFolder(path))
                out.push_back({e->d_name, path});
        }
        ::closedir(dir);
    }
    return out;
}

// The fixed extensions are compared in lower case; failing those, the shared picture mask decides,
// and it ignores case.
bool IsBackgroundFile(const std::string& name)
{
    static const char* const exts[] = {".bmp", ".jpg", ".gif", ".jpeg", ".png", ".tif", ".tiff", ".webp",
                                       ".tga", ".pcx", ".eps", ".pcd", ".dxf"};
    const std::string ext = LowerExtension(name);
    return std::any_of(std::begin(exts), std::end(exts), [&](const char* e) { return ext == e; }) ||
           MatchesPictureMask(name, MORVAINE_PHOTO_FORMAT_MASK MORVAINE_DRAWING_FORMAT_MASK);
}

// A folder that cannot be opened gives an empty list. The name test runs before stat. std::sort is
// not stable, so names that differ only in case keep no set order.
std::vector<std::string> BackgroundFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == ".." || !IsBackgroundFile(name))
                continue;
            struct stat st{};
            if (::stat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    return names;
}

bool IsColorTemplateName(const std::string& name)
{
    return !name.empty() && name[0] == '@';
}

bool IsDecodedFormat(const std::string& name)
{
    const std::string ext = LowerExtension(name);
    // "x.BMP" and a name without a dot give false; "photo.PNG" gives true.
    return !ext.empty() && ext != ".bmp" && IsBackgroundFile(name);
}

Point SizeAt72Dpi(int widthPx, int heightPx)
{
    // Pixels / 72 gives inches, and 254 card units make an inch; the result is truncated, so 720
    // px give 2540 and 100 px give 352.
    return {int32_t(widthPx / 72.0 * 254), int32_t(heightPx / 72.0 * 254)};
}

std::string SizeLabel(int32_t units)
{
    // 2540 units give FormatNumber(25.4) followed by " CM".
    return FormatNumber(units * 0.01) + " CM";
}

Rect FitPreview(int PW, int PH, int bw, int bh)
{
    if (PW <= 0 || PH <= 0 || bw <= 0 || bh <= 0)
        return {};
    // The larger ratio decides, so one side fills the box and a small picture is enlarged. Box
    // 200x100, picture 50x50: the scale is 0.5, so the picture is drawn 100x100 at {50,0,150,100}.
    const double scale = std::max(double(bw) / PW, double(bh) / PH);
    const int d = int(bw / scale), f = int(bh / scale);
    const int left = (PW - d) / 2, top = (PH - f) / 2;
    return {left, top, left + d, top + f};
}

void MakeColorTemplate(Dib& picture, ColorRef color)
{
    if (picture.Empty())
        return;
    SetMonochromeColors(picture, 0x000000, 0xFFFFFF);
    if (picture.BitCount() == 1) {
        // All bits set put every pixel on entry 1, the entry that the final SetMonochromeColors
        // call gives `color`.
        std::memset(picture.Bits(), 0xFF, picture.ImageSize()); // entry 1 is white now
    } else if (picture.BitCount() <= 8) {
        // The palette entry nearest to white, as a fill with white picks it.
        const std::vector<RgbQuad>& pal = picture.Palette();
        // Squared distance from white; the strict < keeps the lowest index on a tie, and pure
        // white scores 0.
        int best = 0, bestDistance = 1 << 30;
        for (size_t i = 0; i < pal.size(); ++i) {
            const int d = (255 - pal[i].Red) * (255 - pal[i].Red) + (255 - pal[i].Green) * (255 - pal[i].Green) +
                          (255 - pal[i].Blue) * (255 - pal[i].Blue);
            if (d < bestDistance)
                best = int(i), bestDistance = d;
        }
        // A 4-bit pixel takes half a byte, so both halves of each byte get the index: entry 3
        // fills with 0x33.
        std::memset(picture.Bits(), picture.BitCount() == 4 ? best * 0x11 : best, picture.ImageSize());
    } else {
        std::memset(picture.Bits(), 0xFF, picture.ImageSize());
    }
    SetMonochromeColors(picture, 0x000000, color);
}

Point OwnBackgroundCardSize(int pw, int ph, int32_t cardW, int32_t cardH, BackgroundFit fit)
{
    if (fit == BackgroundFit::KeepCardSize || pw <= 0 || ph <= 0)
        return {cardW, cardH};
    // The card's longer side goes to the picture's longer side. The other side is scaled in 64
    // bits, truncated and kept at least 1: card 1000x600 with picture 400x300 gives 1000x750.
    const int64_t longer = std::max(cardW, cardH);
    if (pw >= ph)
        return {int32_t(longer), int32_t(std::max<int64_t>(1, longer * ph / pw))};
    return {int32_t(std::max<int64_t>(1, longer * pw / ph)), int32_t(longer)};
}

Rect OwnBackgroundCrop(int pw, int ph, int32_t cardW, int32_t cardH)
{
    if (pw <= 0 || ph <= 0 || cardW <= 0 || cardH <= 0)
        return {0, 0, std::max(pw, 0), std::max(ph, 0)};
    // The proportions are compared by cross-multiplying in 64 bits, with no division. Equal
    // proportions take the second branch and keep the whole picture.
    if (int64_t(pw) * cardH > int64_t(ph) * cardW) {
        // Wider than the card: the sides go.
        const int w = int(std::max<int64_t>(1, int64_t(ph) * cardW / cardH));
        const int left = (pw - w) / 2;
        return {left, 0, left + w, ph};
    }
    // Picture 400x300 on a card of 1000x600: h = 400*600/1000 = 240 and top = 30, giving the crop
    // {0,30,400,270}.
    const int h = int(std::max<int64_t>(1, int64_t(pw) * cardH / cardW));
    const int top = (ph - h) / 2;
    return {0, top, pw, top + h};
}

ImageObject OwnBackground(const Dib& picture, int32_t cardW, int32_t cardH, BackgroundFit fit)
{
    ImageObject background;
    const Point size = OwnBackgroundCardSize(picture.Width(), picture.Height(), cardW, cardH, fit);
    background.Width = size.x;
    background.Height = size.y;
    const Rect crop = fit == BackgroundFit::KeepCardSize
                          ? OwnBackgroundCrop(picture.Width(), picture.Height(), cardW, cardH)
                          : Rect{0, 0, picture.Width(), picture.Height()};
    // A crop that covers the whole picture, as PictureProportions always gives, keeps the picture
    // at its own depth with no conversion.
    if (crop.Left == 0 && crop.Top == 0 && crop.Width() == picture.Width() && crop.Height() == picture.Height()) {
        background.Picture = picture;
        return background;
    }
    // Once the picture is 24 bits, each row copies as 3 bytes per pixel, starting at byte 3 *
    // crop.Left.
    const Dib source = picture.BitCount() == 24 ? picture : picture.To24Bit();
    Dib part(crop.Width(), crop.Height(), 24);
    for (int y = 0; y < part.Height(); ++y)
        std::memcpy(part.Row(y), source.Row(crop.Top + y) + size_t(crop.Left) * 3, size_t(part.Width()) * 3);
    part.XPelsPerMeter = source.XPelsPerMeter;
    part.YPelsPerMeter = source.YPelsPerMeter;
    background.Picture = std::move(part);
    return background;
}

} // namespace morvaine
