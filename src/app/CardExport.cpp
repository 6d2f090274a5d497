/*
 * Saves a card as a BMP, JPEG or PNG picture: the path's extension picks the format, and the
 * card's size gives the pixel size at 150 pixels per inch. Name and size are checked first, so a
 * bad one throws Error before any drawing. The codec then pulls rows one at a time from CardBands
 * through a callback, and the picture component is cleared on every way out, thrown or not.
 */
#include "app/CardExport.h"

#include "codecs/Codecs.h"
#include "codecs/TPMultiImage.h"
#include "document/CardBands.h"
#include "platform/Error.h"

#include <strings.h>

#include <algorithm>

namespace morvaine {

ExportFormat ExportFormatOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // Only a dot after the last slash counts: "old.d/card" is Unknown, while "photo.JPG" matches
    // ".jpg" in any case.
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
    // 254 card units make an inch: a width of 1000 gives 1000 / 254 x 150 = 590.55, cut to 590.
    return {int32_t(cardWidth / 254.0 * ExportPixelsPerInch), int32_t(cardHeight / 254.0 * ExportPixelsPerInch)};
}

void ExportCard(const ObjManager& card, const std::string& path, TPMultiImage& io)
{
    const ExportFormat format = ExportFormatOf(path);
    if (format == ExportFormat::Unknown)
        throw Error("\"" + path +
                    "\" was not saved: cards are saved as .ziv files, pictures as .bmp, .jpg or .png files.");
    const Point size = ExportSize(card.CardWidth(), card.CardHeight());
    if (size.x <= 0 || size.y <= 0 || size.x > Dib::MaxSide || size.y > Dib::MaxSide)
        throw Error("The card is too small or too large to be saved as a picture.");
    // Drawn band by band as the writer takes the rows, never held whole.
    struct Cleared {
        TPMultiImage& io;
        ~Cleared() { io.Clear(); }
    } cleared{io};
    CardBands bands(card, size.x, size.y);
    const codecs::RowSource rows{size.x, size.y, ExportPelsPerMeter, ExportPelsPerMeter,
                                 [&](int y) { return bands.RowBgr(y); }};
    if (format == ExportFormat::Bmp) {
        codecs::EncodeBmpRows(rows, path);
    } else if (format == ExportFormat::Jpeg) {
        io.JpegQuality = 25;
        io.JpegSmoothing = 5;
        codecs::EncodeJpegRows(rows, path, io.JpegQuality, io.JpegSmoothing);
    } else {
        codecs::EncodePngRows(rows, path);
    }
}

} // namespace morvaine
