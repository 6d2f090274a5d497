// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/DibImage.h"

namespace morvaine {

QImage DibToImage(const Dib& dib)
{
    if (dib.Empty())
        return {};
    QImage image(dib.Width(), dib.Height(), QImage::Format_RGB32);
    for (int y = 0; y < dib.Height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        dib.ExpandRow(y, 0, dib.Width(), row);
        // RGB32 wants an opaque fourth byte; painters may blend on it.
        for (int x = 0; x < dib.Width(); ++x)
            row[x] |= 0xFF000000u;
    }
    return image;
}

} // namespace morvaine
