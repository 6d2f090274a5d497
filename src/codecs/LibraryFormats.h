// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "codecs/Codecs.h"

#include <string>

// The formats read through optional libraries. A format whose library was
// missing at build time is not offered: its extensions are neither mapped
// nor listed, and its files are refused as unknown.
namespace morvaine::codecs {

// ".HEIC", ".JXL", ... (already upper-cased) -> format; Unknown otherwise.
PictureFormat LibraryFormatFromExtension(const std::string& upperExtension);
PictureFormat LibraryFormatFromContents(std::span<const uint8_t> data);

} // namespace morvaine::codecs

// File masks of those formats, for the dialogs' lists: photos (HEIF, AVIF,
// JPEG XL) and drawings (SVG).
#if MORVAINE_HAVE_HEIF
#define MORVAINE_HEIF_MASK "*.heic;*.heif;*.hif;*.avif;"
#else
#define MORVAINE_HEIF_MASK ""
#endif
#if MORVAINE_HAVE_JXL
#define MORVAINE_JXL_MASK "*.jxl;"
#else
#define MORVAINE_JXL_MASK ""
#endif
#define MORVAINE_PHOTO_FORMAT_MASK MORVAINE_HEIF_MASK MORVAINE_JXL_MASK
#if MORVAINE_HAVE_SVG
#define MORVAINE_DRAWING_FORMAT_MASK "*.svg;*.svgz;"
#else
#define MORVAINE_DRAWING_FORMAT_MASK ""
#endif
