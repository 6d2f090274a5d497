#pragma once
#include "document/CardObject.h"
#include "platform/Dib.h"

#include <string>

namespace morvaine {

// A picture stretched to the object's rectangle, with an optional 1-bit mask:
// white where the picture shows, black where the card shows through.
class ImageObject : public CardObject {
public:
    Dib Picture;
    Dib Mask;

    ImageObject() : CardObject(KindImage) {}
    void Draw(CardView& view) const override;
    void SaveToStream(ByteWriter& out) const override;
    void LoadFromStream(ByteReader& in) override;
    std::unique_ptr<CardObject> Clone() const override;
    void Assign(const CardObject& source) override;

    // Loads a BMP file and sizes the object from its physical size. False,
    // with nothing changed, when the file is not a usable BMP.
    bool LoadPicture(const std::string& fileName);
};

} // namespace morvaine
