// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzDecoded.h"

// A tenth of the real size: the drawing code is the same, ten times as many runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzDecode(data, size, [](std::span<const uint8_t> bytes) { return morvaine::codecs::DecodeDxf(bytes, 300); });
}
