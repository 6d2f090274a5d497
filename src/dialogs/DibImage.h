// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"

#include <QImage>

namespace morvaine {

// A Dib of any depth as a screen image (32 bits, top row first).
QImage DibToImage(const Dib& dib);

// The same with a mask as the alpha channel: where the mask is black the
// image is fully transparent. A mask of another size is stretched to the
// picture first; without a mask the image is opaque.
QImage DibToImage(const Dib& picture, const Dib& mask);

// A 32-bit Dib whose fourth byte is straight alpha, as such an image.
QImage AlphaDibToImage(const Dib& dib);

// A screen image as a 24-bit picture, its alpha channel turned into a mask
// by the rule picture files follow (empty when the image is opaque). Raises
// Error for an image larger than we read from files.
void ImageToDib(const QImage& image, Dib& picture, Dib& mask);

} // namespace morvaine
