// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace morvaine {

// Largest picture we agree to read: pixels on a side and bytes of memory
// (the bitmap plus whatever the reader needs beside it).
constexpr int MaxPictureSide = 30000;
constexpr uint64_t MaxPictureBytes = uint64_t(1) << 30;

// Raises Error when a width x height picture is out of bounds or would need
// more than MaxPictureBytes: its bitmap at bitCount bits per pixel plus
// extraBytes of working memory beside it.
void CheckPictureSize(int64_t width, int64_t height, uint64_t extraBytes = 0, int bitCount = 24);

} // namespace morvaine
