// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LengthUnits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace morvaine {

// Only two units exist, so any pair that differs has exactly one direction: converting to Inch
// multiplies by CmToInch, and converting to Cm multiplies by InchToCm.
double UnitFactor(LengthUnit from, LengthUnit to)
{
    if (from == to)
        return 1.0;
    return to == LengthUnit::Inch ? CmToInch : InchToCm;
}

double ToCm(double length, LengthUnit unit)
{
    return unit == LengthUnit::Inch ? length * InchToCm : length;
}

int32_t CmToCardUnits(double cm)
{
    constexpr double top = std::numeric_limits<int32_t>::max();
    constexpr double bottom = -top;
    // A NaN would fail both clamp comparisons below and reach the int cast, so it maps to 0.
    if (std::isnan(cm))
        return 0;
    double units = cm * CardUnitsPerCm;
    // A few units in the last place of the product.
    const double noise = std::max(1.0, std::fabs(units)) * 1e-12;
    // The nudge goes away from zero, so 10.07 cm, which is 1006.9999... units, plus about 1e-9
    // becomes 1007.000..., and trunc keeps 1007 instead of dropping to 1006.
    units = units >= 0 ? units + noise : units - noise;
    if (units >= top)
        return int32_t(top);
    if (units <= bottom)
        return int32_t(bottom);
    return int32_t(std::trunc(units));
}

} // namespace morvaine
