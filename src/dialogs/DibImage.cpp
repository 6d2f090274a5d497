#include "dialogs/DibImage.h"

namespace morvaine {

QImage DibToImage(const Dib& dib)
{
    if (dib.Empty())
        return {};
    QImage image(dib.Width(), dib.Height(), QImage::Format_RGB32);
    for (int y = 0; y < dib.Height(); ++y)
        dib.ExpandRow(y, 0, dib.Width(), reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return image;
}

} // namespace morvaine
