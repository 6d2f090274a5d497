#include "app/CardExport.h"

#include "codecs/Codecs.h"
#include "codecs/TPMultiImage.h"
#include "platform/Error.h"

#include <strings.h>

#include <algorithm>

namespace morvaine {

ExportFormat ExportFormatOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ExportFormat::Unknown;
    const char* ext = path.c_str() + dot;
    if (strcasecmp(ext, ".bmp") == 0)
        return ExportFormat::Bmp;
    if (strcasecmp(ext, ".jpg") == 0)
        return ExportFormat::Jpeg;
    if (strcasecmp(ext, ".png") == 0)
        return ExportFormat::Png;
    return ExportFormat::Unknown;
}

Point ExportSize(int32_t cardWidth, int32_t cardHeight)
{
    return {int32_t(cardWidth / 254.0 * ExportPixelsPerInch), int32_t(cardHeight / 254.0 * ExportPixelsPerInch)};
}

Dib RenderForExport(const ObjManager& card)
{
    const Point size = ExportSize(card.CardWidth(), card.CardHeight());
    if (size.x <= 0 || size.y <= 0 || size.x > Dib::MaxSide || size.y > Dib::MaxSide)
        throw Error("The card is too small or too large to be saved as a picture.");
    Dib bitmap = Dib::Uninitialized(size.x, size.y, 32);
    // What the card leaves uncovered at the right or bottom edge stays white.
    std::fill(bitmap.Bits(), bitmap.Bits() + bitmap.ImageSize(), 0xFF);
    card.RenderToBitmap(bitmap);
    Dib out = bitmap.To24Bit();
    out.XPelsPerMeter = ExportPelsPerMeter;
    out.YPelsPerMeter = ExportPelsPerMeter;
    return out;
}

void ExportCard(const ObjManager& card, const std::string& path, TPMultiImage& io)
{
    const ExportFormat format = ExportFormatOf(path);
    if (format == ExportFormat::Unknown)
        throw Error("\"" + path +
                    "\" was not saved: cards are saved as .ziv files, pictures as .bmp, .jpg or .png files.");
    Dib picture = RenderForExport(card);
    if (format == ExportFormat::Bmp) {
        codecs::EncodeBmpFile(picture, path);
        return;
    }
    struct Cleared {
        TPMultiImage& io;
        ~Cleared() { io.Clear(); }
    } cleared{io};
    io.SetPicture(std::move(picture));
    if (format == ExportFormat::Jpeg) {
        io.JpegQuality = 25;
        io.JpegSmoothing = 5;
        io.SaveAsJpeg(path);
    } else {
        io.SaveAsPng(path);
    }
}

} // namespace morvaine
