// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"

#include <cstdint>

namespace morvaine {

// In-place operations on bitmaps. A failure (memory exhausted, say) raises
// Error: Rotate90 then leaves the picture as it was, the colour adjustments
// may leave it partly changed.

// Rotates clockwise by 90 degrees; width and height exchange.
void Rotate90(Dib& dib);
// The same turn into a new bitmap, the source left alone: a caller that must
// change several things together turns them all before changing any.
Dib Rotated90(const Dib& dib);

// For 1-bit pictures only: colour-table entries 0 and 1 become color0 and color1.
void SetMonochromeColors(Dib& dib, ColorRef color0, ColorRef color1);

// Colour-table entries 0 ... count-1 take blue, green and red from entries.
// Throws Error when count does not fit the table.
void WritePalette(Dib& dib, int count, const RgbQuad* entries);

// hueShift in degrees (0 ... 360), saturation and value in percent (-100 ... 100).
// Colours without saturation (white, greys, black) have no hue and stay
// neutral: only their value changes.
void AdjustHSV(Dib& dib, int hueShift, int saturation, int value);

// Both in percent (-100 ... 100).
void AdjustBrightnessContrast(Dib& dib, int brightness, int contrast);

// Hexcone model, all components integers: h in degrees, s and v 0 ... 255.
// A pure red with equal green and blue gives h = 360.
void RgbToHsv(int r, int g, int b, int& h, int& s, int& v);
void HsvToRgb(int h, int s, int v, int& r, int& g, int& b);

// Component map for brightness and contrast (each clamped to -100 ... 100).
void BuildBCTable(uint8_t table[256], int brightness, int contrast);

} // namespace morvaine
