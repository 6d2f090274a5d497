// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace morvaine {

// Lengths on a card are integers in tenths of a millimetre ("card units").
inline constexpr int32_t CardUnitsPerCm = 100;
inline constexpr int32_t CardUnitsPerInch = 254;
inline constexpr double CmPerCardUnit = 0.01;
inline constexpr double CmToInch = 0.39370078740157479; // 1 / 2.54
inline constexpr double InchToCm = 2.54;
// One typographic point, 1/72 inch.
inline constexpr double CardUnitsPerPoint = 254.0 / 72.0;

// The units the size dialogs show lengths in.
enum class LengthUnit { Cm, Inch };

// Factor from one unit to the other, for converting a shown length in place.
double UnitFactor(LengthUnit from, LengthUnit to);
// A length shown in a unit, in centimetres.
double ToCm(double length, LengthUnit unit);

// Card units of a length in centimetres: truncated toward zero, but a value
// that lies within rounding noise below a whole unit (10.07 x 100 gives
// 1006.9999...) counts as that unit, so a length read back from its own
// two-decimal text keeps its size. Clamped to the 32-bit range.
int32_t CmToCardUnits(double cm);
inline double CardUnitsToCm(int32_t units)
{
    return units * CmPerCardUnit;
}

} // namespace morvaine
