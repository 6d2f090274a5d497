// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvaine::content {

// Pixels per metre of the shipped backgrounds: 150 pixels per inch, which the
// editor's BMP reader truncates back to exactly 150.
constexpr int32_t BackgroundPelsPerMeter = 5906;

// The pixel count of a side of `cardUnits` tenths of a millimetre at 150
// pixels per inch, rounded so that the editor reads the side back as exactly
// `cardUnits`.
int BackgroundPixels(int32_t cardUnits);

// The card units the editor's BMP reader gives a side of `pixels` at
// `pelsPerMeter` (0 meaning 72 dots per inch).
int32_t BmpSideToCard(int pixels, int32_t pelsPerMeter);

struct Background {
    std::string Name;   // file name without extension
    std::string Style;  // painter, see PaintBackground
    std::vector<uint32_t> Colors;  // 0xRRGGBB, as the painter reads them
    uint32_t Seed;
};

// Every procedural background shipped in the Form folder, one entry per
// picture style; each is written in the sizes BackgroundSizes lists.
const std::vector<Background>& Backgrounds();

struct CardSize {
    std::string Suffix;  // appended to the name, e.g. " 15 x 10 cm"
    int32_t Width;       // card units
    int32_t Height;
};
const std::vector<CardSize>& BackgroundSizes();

// A 24-bit picture of width x height pixels, the same for the same arguments
// on every machine (own random numbers, no platform distributions).
Dib PaintBackground(const Background& background, int width, int height);

// A plain-colour template of the background dialog: a 1-bit picture whose
// resolution fields make the editor read it as width x height card units.
Dib ColorTemplate(int32_t width, int32_t height);

struct MaskShape {
    std::string Name;
    std::string Shape;
    int Width;   // pixels
    int Height;
};
const std::vector<MaskShape>& Masks();

// 1 bit a pixel: white (index 1) where the picture shows, black elsewhere.
Dib PaintMask(const MaskShape& mask);

} // namespace morvaine::content
