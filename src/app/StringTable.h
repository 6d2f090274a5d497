// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

namespace morvaine {

// The program's numbered texts; an unknown number gives an empty text.
QString LoadStr(int id);

} // namespace morvaine
