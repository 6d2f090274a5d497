#pragma once
#include "document/ObjManager.h"
#include "platform/Dib.h"

#include <string>

namespace morvaine {

class TPMultiImage;

// Pictures of the whole card are exported at 150 pixels per inch, which is
// 5905 pixels per metre in the files' resolution fields.
inline constexpr int ExportPixelsPerInch = 150;
inline constexpr int32_t ExportPelsPerMeter = 5905;

enum class ExportFormat { Bmp, Jpeg, Png, Unknown };

// By the chosen name's extension, dot included, in any case: ".bmp", ".jpg", ".png".
ExportFormat ExportFormatOf(const std::string& path);

// trunc(card size / 254 x 150) pixels.
Point ExportSize(int32_t cardWidth, int32_t cardHeight);

// Writes the card as a picture file: BMP through our writer, JPEG (quality
// 25, smoothing 5) and PNG through the picture component, which is cleared
// afterwards. Raises Error on failure and for ExportFormat::Unknown.
void ExportCard(const ObjManager& card, const std::string& path, TPMultiImage& io);

} // namespace morvaine
