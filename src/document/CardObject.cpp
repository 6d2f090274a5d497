// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardObject.h"

#include "platform/ByteStream.h"

#include <algorithm>

namespace morvaine {

// With origin 2,147,483,000 and size 1000, the highest size is 647, so the result is 647. A
// negative size is limited so that origin + size stays at or above INT32_MIN.
int32_t ClampExtent(int32_t origin, int64_t size)
{
    const int64_t lowest = std::max<int64_t>(INT32_MIN, int64_t(INT32_MIN) - origin);
    const int64_t highest = std::min<int64_t>(INT32_MAX, int64_t(INT32_MAX) - origin);
    return int32_t(std::clamp(size, lowest, highest));
}

// One kind byte and four 4-byte integers make the 17-byte head.
void CardObject::SaveToStream(ByteWriter& out) const
{
    out.U8(Kind);
    out.I32(Left);
    out.I32(Top);
    out.I32(Width);
    out.I32(Height);
}

void CardObject::LoadFromStream(ByteReader& in)
{
    // Reading the kind byte moves the reader past it.
    in.U8(); // the kind, already looked at by the reader
    Left = in.I32();
    Top = in.I32();
    Width = in.I32();
    Height = in.I32();
}

} // namespace morvaine
