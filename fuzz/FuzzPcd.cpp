// SPDX-License-Identifier: GPL-3.0-or-later
#include "FuzzDecoded.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Photo CD files are large and their samples lie at fixed places, so the
// input does not carry the file itself: its first byte picks the image size
// (and, by its top bit, leaves the signature out), the next three give the
// file's length, and the rest is laid over the attributes and what follows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using morvaine::codecs::PcdImage;
    if (size < 4)
        return 0;
    const PcdImage image = data[0] % 3 == 0 ? PcdImage::Base16 : data[0] % 3 == 1 ? PcdImage::Base4 : PcdImage::Base;
    const size_t fullFile = 96 * 2048 + 768 * 512 * 3 / 2;
    const size_t length = (size_t(data[1]) | size_t(data[2]) << 8 | size_t(data[3]) << 16) % (fullFile + 1);
    std::vector<uint8_t> file(length);
    if (!(data[0] & 0x80) && length >= 0x807)
        std::memcpy(file.data() + 0x800, "PCD_IPI", 7);
    if (length > 0xE00)
        std::memcpy(file.data() + 0xE00, data + 4, std::min(size - 4, length - 0xE00));
    return FuzzDecode(file.data(), file.size(), [&](std::span<const uint8_t> bytes) { return morvaine::codecs::DecodePcd(bytes, image); });
}
