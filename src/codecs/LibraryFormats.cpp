// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/LibraryFormats.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace morvaine::codecs {

// Exact matches on extensions already in upper case; a format built without its library falls
// through to Unknown. (void)ext silences the unused-parameter warning when all three are off.
PictureFormat LibraryFormatFromExtension(const std::string& ext)
{
#if MORVAINE_HAVE_HEIF
    if (ext == ".HEIC" || ext == ".HEIF" || ext == ".HIF" || ext == ".AVIF")
        return PictureFormat::Heif;
#endif
#if MORVAINE_HAVE_JXL
    if (ext == ".JXL")
        return PictureFormat::Jxl;
#endif
#if MORVAINE_HAVE_SVG
    if (ext == ".SVG" || ext == ".SVGZ")
        return PictureFormat::Svg;
#endif
    (void)ext;
    return PictureFormat::Unknown;
}

PictureFormat LibraryFormatFromContents(std::span<const uint8_t> data)
{
    // Only the first 1024 bytes are examined, so an SVG whose "<svg" appears later is not
    // recognised.
    const std::string_view head(reinterpret_cast<const char*>(data.data()), std::min<size_t>(data.size(), 1024));
#if MORVAINE_HAVE_HEIF
    // An ISO media file whose main brand is a still picture or sequence.
    if (head.size() >= 12 && head.substr(4, 4) == "ftyp") {
        // The brand sits in bytes 8 to 11 of the ftyp box; the size check of 12 keeps both substr
        // calls in range.
        static const char* const brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif", "avis"};
        for (const char* brand : brands)
            if (head.substr(8, 4) == brand)
                return PictureFormat::Heif;
    }
#endif
#if MORVAINE_HAVE_JXL
    // A bare code stream or the ISO container.
    if (head.substr(0, 2) == "\xFF\x0A" || head.substr(0, 12) == std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12))
        return PictureFormat::Jxl;
#endif
#if MORVAINE_HAVE_SVG
    if (head.find("<svg") != std::string_view::npos)
        return PictureFormat::Svg;
#endif
    (void)head;
    return PictureFormat::Unknown;
}

} // namespace morvaine::codecs
