// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/ObjManager.h"
#include "platform/Dib.h"

#include <memory>

namespace morvaine::bench {

// A 6000 x 4000 24-bit picture with photo-like content (smooth gradients plus
// noise), made once per run.
const Dib& Photo24MP();

// A 10 x 15 cm card on Photo24MP() with `pairs` 640 x 480 pictures (every
// other one masked) and as many two-line texts, laid out in a grid.
std::unique_ptr<ObjManager> MakeCard24MP(int pairs);

} // namespace morvaine::bench
