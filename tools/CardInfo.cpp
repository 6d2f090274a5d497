// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/CardInfo.h"

#include "document/ImageObject.h"
#include "document/TextObject.h"

namespace morvaine {

namespace {

using ojson = nlohmann::ordered_json;

ojson DescribeObject(const CardObject& object)
{
    // An ordered_json keeps keys in insertion order, so the fields print in the order they are set
    // here and in the order the info help text lists them.
    ojson out;
    // The label comes from the Kind field alone, and any value other than KindImage is printed as
    // "text". The extra fields below come from the object's dynamic type, so an object of neither
    // class gets only these five common fields.
    out["kind"] = object.Kind == KindImage ? "image" : "text";
    out["left"] = object.Left;
    out["top"] = object.Top;
    out["width"] = object.Width;
    out["height"] = object.Height;
    if (const auto* image = dynamic_cast<const ImageObject*>(&object)) {
        const Dib& p = image->Picture;
        out["picture"] = ojson::array({p.Width(), p.Height(), p.BitCount()});
        // An empty mask prints as null. Otherwise only its two sides are given, without a bit
        // count.
        out["mask"] = image->Mask.Empty() ? ojson(nullptr) : ojson::array({image->Mask.Width(), image->Mask.Height()});
    } else if (const auto* text = dynamic_cast<const TextObject*>(&object)) {
        out["lines"] = text->Lines;
        out["font"] = ojson{{"name", text->Font.Name},
                            {"size", text->Font.Size},
                            {"style", text->Font.Style},
                            {"color", text->Font.Color}};
        out["arrangement"] = text->Arrangement;
    }
    return out;
}

} // namespace

ojson DescribeCard(const ObjManager& card, Point thumbnailSize)
{
    ojson objects = ojson::array();
    // Index 0 is printed first, so the array runs from the background upwards.
    for (int32_t i = 0; i < card.Count(); ++i)
        objects.push_back(DescribeObject(*card.Item(i)));
    ojson out;
    out["width"] = card.CardWidth();
    out["height"] = card.CardHeight();
    out["thumbnail"] = ojson::array({thumbnailSize.x, thumbnailSize.y});
    out["objects"] = std::move(objects);
    return out;
}

} // namespace morvaine
