// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzDecoded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Decodes the whole input as TGA; FuzzDecode swallows Error and reads the far corner pixels.
    return FuzzDecode(data, size, [](std::span<const uint8_t> bytes) { return morvaine::codecs::DecodeTga(bytes); });
}
