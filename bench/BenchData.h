#pragma once
#include "platform/Dib.h"

namespace morvaine::bench {

// A 6000 x 4000 24-bit picture with photo-like content (smooth gradients plus
// noise), made once per run.
const Dib& Photo24MP();

} // namespace morvaine::bench
