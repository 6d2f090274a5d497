// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"

#include <QImage>

namespace morvaine {

// A Dib of any depth as a screen image (32 bits, top row first).
QImage DibToImage(const Dib& dib);

} // namespace morvaine
