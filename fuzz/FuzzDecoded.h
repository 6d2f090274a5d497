// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "codecs/Codecs.h"

#include <cstddef>
#include <cstdint>

// Decodes one input with the reader given, touching the far corners of
// the picture and its mask so rows shorter than claimed would show.
template <typename Decode>
int FuzzDecode(const uint8_t* data, size_t size, Decode&& decode)
{
    try {
        morvaine::codecs::DecodedPicture picture = decode(std::span<const uint8_t>(data, size));
        const morvaine::Dib& p = picture.Picture;
        if (p.Empty())
            return 0;
        volatile uint32_t sink = p.GetPixel(0, 0) ^ p.GetPixel(p.Width() - 1, p.Height() - 1);
        if (!picture.Mask.Empty())
            sink = sink ^ picture.Mask.GetPixel(picture.Mask.Width() - 1, picture.Mask.Height() - 1);
        (void)sink;
    } catch (const morvaine::Error&) {
    }
    return 0;
}
