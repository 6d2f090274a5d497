// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/CardObject.h"
#include "platform/Dib.h"
#include "platform/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace morvaine {

class Canvas;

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

    // The JPEG file the picture was decoded from: writers that take JPEG
    // data (PDF) keep those bytes instead of compressing the pixels again.
    // Kept with copies of the object; SourceJpeg() is null once the picture
    // no longer holds exactly the decoded pixels (any change to it).
    void SetSourceJpeg(std::shared_ptr<const std::vector<uint8_t>> bytes);
    const std::vector<uint8_t>* SourceJpeg() const;
    // Exchanges picture and mask with `other`, each JPEG source going with
    // its picture.
    void SwapPictures(ImageObject& other);

    // Loads a BMP file and sizes the object from its physical size. False,
    // with nothing changed, when the file is not a usable BMP.
    bool LoadPicture(const std::string& fileName);

private:
    // What a screen view last stretched: the part of the destination the
    // surface shows, kept while the picture, the mask and the destination
    // size stay the same, so repaints do not scale the picture again.
    struct Scaled {
        uint64_t picture = 0, mask = 0; // content generations
        int32_t destWidth = 0, destHeight = 0;
        Rect area; // relative to the destination's top-left corner
        Dib pixels, maskPixels; // 32-bit, as the stretch produced them
    };
    // Copies start without a cache.
    struct ScaledSlot {
        std::unique_ptr<Scaled> p;
        ScaledSlot() = default;
        ScaledSlot(const ScaledSlot&) {}
        ScaledSlot& operator=(const ScaledSlot&)
        {
            p.reset();
            return *this;
        }
    };
    mutable ScaledSlot scaled_;
    std::shared_ptr<const std::vector<uint8_t>> jpeg_;
    uint64_t jpegPicture_ = 0; // the picture's generation the bytes belong to

    bool DrawScaled(Canvas& canvas, const Rect& dest) const;
};

} // namespace morvaine
