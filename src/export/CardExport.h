// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/ObjManager.h"
#include "platform/Dib.h"

#include <string>

namespace morvaine {

class TPMultiImage;

// The editor exports pictures of the whole card at 150 pixels per inch,
// which is 5905 pixels per metre in the files' resolution fields.
inline constexpr int ExportPixelsPerInch = 150;
inline constexpr int32_t ExportPelsPerMeter = 5905;
// The resolutions Save As offers for pictures; the first is the default.
inline constexpr int ExportResolutions[] = {150, 300, 600};

enum class ExportFormat { Bmp, Jpeg, Png, Pdf, Unknown };

// By the name's extension, dot included, in any case: ".bmp", ".jpg" or
// ".jpeg", ".png", ".pdf". The editor and the card tool both go by this.
ExportFormat ExportFormatOf(const std::string& path);

// trunc(card size / 254 x pixelsPerInch) pixels.
Point ExportSize(int32_t cardWidth, int32_t cardHeight, int pixelsPerInch = ExportPixelsPerInch);

// Writes the card drawn at pixelsPerInch as a picture file of `format`,
// drawn band by band as the writer takes the rows; a PDF has the card's
// physical size and its text laid out as at pixelsPerInch (WriteCardPdf). Raises Error on failure,
// for ExportFormat::Unknown and when a side would be empty or larger than a
// bitmap may be.
void WriteCardPicture(const ObjManager& card, const std::string& path, ExportFormat format, int pixelsPerInch,
                      int jpegQuality, int jpegSmoothing);

// The editor's export: BMP, JPEG (quality 25, smoothing 5), PNG or PDF at 150
// pixels per inch unless told otherwise, by the name's extension. The picture
// component takes the JPEG settings and is cleared afterwards.
void ExportCard(const ObjManager& card, const std::string& path, TPMultiImage& io,
                int pixelsPerInch = ExportPixelsPerInch);

} // namespace morvaine
