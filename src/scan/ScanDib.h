// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The bitmap a scan is written into, row by row: one process-wide block in
// packed DIB form (40-byte info header, palette, bottom-up rows), as the
// scanner link's three callbacks build it.
#include "platform/Geometry.h"
#include "scan/Twain.h"

#include <cstdint>
#include <vector>

namespace morvaine {

class Dib;

// Palette modes of CreateDib: black and white, grey ramp, none (RGB), none
// (CMYK), or copied from the palette argument.
enum : int { PaletteBW = 0, PaletteGray = 1, PaletteNoneRgb = 2, PaletteNoneCmyk = 3, PaletteGiven = 4 };
// Results of the callbacks and of the link's transfers.
enum : int { DibOk = 1, DibFailed = 3 };

// Starts a new bitmap of width x height pixels; 1 or 3 (a depth a bitmap
// cannot hold). Throws Error when the picture is too large to be held.
int CreateDib(int32_t width, int32_t height, int bitsPerPixel, int paletteMode, TW_FIX32 xResolution,
              TW_FIX32 yResolution, const uint8_t* palette);
// Stores one row; row 0 is the top of the picture. 1, or 3 when refused.
int WriteDibRow(int32_t row, const uint8_t* bytes);
void FreeDib();

// The block as it stands (empty when there is none).
const std::vector<uint8_t>& ScannedDib();
// The block with a 14-byte BMP file header in front; empty when there is none.
std::vector<uint8_t> ScannedBmpFile();

// Pixels per metre of a resolution in dots per inch, truncated.
int32_t PixelsPerMetre(TW_FIX32 dotsPerInch);
// The card size of a scanned picture from its pixel size and resolution.
Point ScannedObjectSize(const Dib& picture);

} // namespace morvaine
