// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/CardExport.h"

#include "codecs/Codecs.h"
#include "codecs/TPMultiImage.h"
#include "document/CardBands.h"
#include "document/CardPicture.h"
#include "export/CardPdf.h"
#include "platform/Error.h"

#include <strings.h>

namespace morvaine {

// Only a dot after the last slash starts an extension, so "a.b/file" is Unknown. The match is
// case-insensitive, and a trailing "." alone is Unknown.
ExportFormat ExportFormatOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return ExportFormat::Unknown;
    const char* ext = path.c_str() + dot;
    if (strcasecmp(ext, ".bmp") == 0)
        return ExportFormat::Bmp;
    if (strcasecmp(ext, ".jpg") == 0 || strcasecmp(ext, ".jpeg") == 0)
        return ExportFormat::Jpeg;
    if (strcasecmp(ext, ".png") == 0)
        return ExportFormat::Png;
    if (strcasecmp(ext, ".pdf") == 0)
        return ExportFormat::Pdf;
    return ExportFormat::Unknown;
}

Point ExportSize(int32_t cardWidth, int32_t cardHeight, int pixelsPerInch)
{
    return {int32_t(CardPixels(cardWidth, pixelsPerInch)), int32_t(CardPixels(cardHeight, pixelsPerInch))};
}

namespace {
// The picture's size; raises Error when there is no picture to write.
Point CheckedSize(const ObjManager& card, const std::string& path, ExportFormat format, int pixelsPerInch)
{
    // The format is checked first, so an unknown extension is reported before the card's size is.
    if (format == ExportFormat::Unknown)
        throw Error("\"" + path +
                    "\" was not saved: cards are saved as .ziv files, pictures as .bmp, .jpg, .png or .pdf files.");
    const int64_t w = CardPixels(card.CardWidth(), pixelsPerInch), h = CardPixels(card.CardHeight(), pixelsPerInch);
    // The sizes are checked in 64 bits, before narrowing to int32_t below. Zero, negative or
    // oversized sides are refused.
    if (w <= 0 || h <= 0 || w > Dib::MaxSide || h > Dib::MaxSide)
        throw Error("The card is too small or too large to be saved as a picture.");
    return {int32_t(w), int32_t(h)};
}
} // namespace

void WriteCardPicture(const ObjManager& card, const std::string& path, ExportFormat format, int pixelsPerInch,
                      int jpegQuality, int jpegSmoothing)
{
    const Point size = CheckedSize(card, path, format, pixelsPerInch);
    // PDF output needs only the size check; it does not use the row bands below.
    if (format == ExportFormat::Pdf) {
        WriteCardPdf(card, path, pixelsPerInch);
        return;
    }
    const int w = size.x, h = size.y;
    // Drawn band by band as the writer takes the rows, never held whole.
    CardBands bands(card, w, h);
    // Pixels per metre: for example, 96 ppi gives 3779.
    const int32_t ppm = int32_t(int64_t(pixelsPerInch) * 10000 / 254);
    // The encoders pull each row by y through this callback, which reads the bands by reference
    // while they are alive.
    const codecs::RowSource rows{w, h, ppm, ppm, [&](int y) { return bands.RowBgr(y); }};
    if (format == ExportFormat::Bmp)
        codecs::EncodeBmpRows(rows, path);
    else if (format == ExportFormat::Jpeg)
        codecs::EncodeJpegRows(rows, path, jpegQuality, jpegSmoothing);
    else
        codecs::EncodePngRows(rows, path);
}

void ExportCard(const ObjManager& card, const std::string& path, TPMultiImage& io, int pixelsPerInch)
{
    const ExportFormat format = ExportFormatOf(path);
    // Refused before the picture component is touched.
    CheckedSize(card, path, format, pixelsPerInch);
    // The destructor clears io on every exit, including an exception from writing. A refused
    // export throws above, before this point, and leaves io untouched.
    struct Cleared {
        TPMultiImage& io;
        ~Cleared() { io.Clear(); }
    } cleared{io};
    // For JPEG, quality 25 and smoothing 5 are stored on io and passed on from it to the writer.
    if (format == ExportFormat::Jpeg) {
        io.JpegQuality = 25;
        io.JpegSmoothing = 5;
    }
    WriteCardPicture(card, path, format, pixelsPerInch, io.JpegQuality, io.JpegSmoothing);
}

} // namespace morvaine
