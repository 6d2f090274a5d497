#include "document/CardObject.h"

#include "platform/ByteStream.h"

namespace morvaine {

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
    in.U8(); // the kind, already looked at by the reader
    Left = in.I32();
    Top = in.I32();
    Width = in.I32();
    Height = in.I32();
}

} // namespace morvaine
