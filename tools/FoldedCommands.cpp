// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/FoldedCommands.h"

#include "tools/CardBuilder.h"
#include "tools/CardInfo.h"

#include "platform/Error.h"
#include "print/FoldPresets.h"
#include "print/Imposition.h"

namespace morvaine {

// The text ends at the heading for the preset list; no preset names are written into it here.
const char* const FoldedBuildHelp = R"help(
A description with "fold" makes a folded card (save it as OUT.zivf):
  {"fold": "quarter" | "half-side" | "half-top",
   "panel": [W, H]   or   "preset": "A6 folded from A4 (quarter-fold)",
   "faces": {"front": CARD, "inside-left": CARD, "inside-right": CARD, "back": CARD}}
Each CARD is a description as above; its width and height default to the
panel's, its background white unless given. A face left out is a blank
white panel. Presets (half-fold ones for "half-side" and "half-top"):
)help";

namespace {

// Gets the panel size from exactly one of "panel" or "preset". A preset must match by exact name
// and belong to the fold's family, and its size comes from print::PanelFor. A panel must be two
// integers, each from 1 to INT32_MAX / 2: [1050, 1480] gives {1050, 1480}, while [0, 5] and [1.5,
// 2] both throw.
Point PanelOf(const nlohmann::json& d, FoldKind kind)
{
    const auto panel = d.find("panel");
    const auto preset = d.find("preset");
    // Giving both is refused before either is read, so neither one silently takes precedence.
    if (panel != d.end() && preset != d.end())
        throw Error("panel: give either \"panel\" or \"preset\"");
    if (preset != d.end()) {
        if (!preset->is_string())
            throw Error("preset: expected the name of a preset");
        // The first preset with that name decides the result. If its family is wrong, the function
        // throws instead of searching on, so a later preset with the same name is never reached.
        for (const print::FoldPreset& p : print::FoldPresets())
            if (p.Name == preset->get<std::string>()) {
                if (print::FamilyOf(kind) != p.Family)
                    throw Error("preset: \"" + std::string(p.Name) + "\" is not for this fold");
                return print::PanelFor(p, kind);
            }
        throw Error("preset: no preset is named \"" + preset->get<std::string>() + "\"");
    }
    if (panel == d.end())
        throw Error("panel: required (or \"preset\")");
    // is_number_integer refuses any JSON float, even 2.0. Negative integers get through here and
    // are refused by the range check below.
    if (!panel->is_array() || panel->size() != 2 || !(*panel)[0].is_number_integer() ||
        !(*panel)[1].is_number_integer())
        throw Error("panel: expected [width, height] in card units");
    const int64_t w = (*panel)[0].get<int64_t>(), h = (*panel)[1].get<int64_t>();
    // Capping each side at half of INT32_MAX means the int32_t cast below cannot overflow, and
    // twice a side still fits in an int32_t.
    if (w <= 0 || h <= 0 || w > INT32_MAX / 2 || h > INT32_MAX / 2)
        throw Error("panel: expected positive whole numbers");
    return {int32_t(w), int32_t(h)};
}

} // namespace

// ordered_json keeps insertion order, so the output always lists fold, panel, pages and faces in
// that order. The page count is the number of pages print::Impose produces for this fold and panel
// with an empty last argument. Faces follow AllFaces order, and each thumbnail is sized from that
// face's own card dimensions.
nlohmann::ordered_json DescribeFoldedCard(const FoldedCard& card)
{
    nlohmann::ordered_json j;
    j["fold"] = std::string(FoldKindKey(card.Kind()));
    j["panel"] = {card.Panel().x, card.Panel().y};
    j["pages"] = print::Impose(card.Kind(), card.Panel(), {}).Pages.size();
    nlohmann::ordered_json faces = nlohmann::ordered_json::array();
    for (Face face : AllFaces) {
        const ObjManager& f = card.FaceCard(face);
        nlohmann::ordered_json entry;
        entry["face"] = std::string(FaceKey(face));
        entry["title"] = std::string(FaceTitle(face));
        entry["card"] = DescribeCard(f, ThumbnailSize(f.CardWidth(), f.CardHeight()));
        faces.push_back(std::move(entry));
    }
    j["faces"] = std::move(faces);
    return j;
}

// All top-level checks (unknown keys, fold, panel and face names) run before card.Reset, so a
// mistake there leaves the card untouched. An error inside a face is raised after Reset, when
// faces earlier in AllFaces order have already been built.
void BuildFoldedCard(const nlohmann::json& d, const std::filesystem::path& baseDir, FoldedCard& card,
                     std::vector<std::string>* warnings)
{
    if (!d.is_object())
        throw Error("expected a JSON object");
    for (const auto& [key, value] : d.items())
        if (key != "fold" && key != "panel" && key != "preset" && key != "faces")
            throw Error(key + ": unknown field; a folded card has fold, panel or preset, and faces");
    const auto fold = d.find("fold");
    // A missing "fold", a non-string value and an unknown key all become nullopt, so all three get
    // the same message.
    const std::optional<FoldKind> kind =
        fold != d.end() && fold->is_string() ? FoldKindFromKey(fold->get<std::string>()) : std::nullopt;
    if (!kind)
        throw Error("fold: expected \"quarter\", \"half-side\" or \"half-top\"");
    const Point panel = PanelOf(d, *kind);
    const auto faces = d.find("faces");
    if (faces != d.end() && !faces->is_object())
        throw Error("faces: expected an object with \"front\", \"inside-left\", \"inside-right\" and \"back\"");
    // Face names are checked before Reset, so a misspelt face fails without clearing the card.
    if (faces != d.end())
        for (const auto& [key, value] : faces->items())
            if (!FaceFromKey(key))
                throw Error("faces." + key + ": no such face; the faces are front, inside-left, inside-right and back");
    card.Reset(*kind, panel);
    if (faces == d.end())
        return;
    // Faces are built in AllFaces order, not JSON order, so errors and warnings always arrive in
    // that order.
    for (Face face : AllFaces) {
        const auto it = faces->find(std::string(FaceKey(face)));
        if (it == faces->end())
            continue;
        const std::string field = "faces." + std::string(FaceKey(face));
        if (!it->is_object())
            throw Error(field + ": expected a card description");
        // The copy takes the defaults, and the caller's JSON is left unchanged. Given values
        // always win: with panel {1050, 1480}, {"objects": []} becomes width 1050, height 1480 and
        // a white background.
        nlohmann::json description = *it;
        if (!description.contains("width"))
            description["width"] = panel.x;
        if (!description.contains("height"))
            description["height"] = panel.y;
        if (!description.contains("background"))
            description["background"] = {{"color", "#FFFFFF"}};
        std::vector<std::string> faceWarnings;
        // The face's path is put in front of the error text, so "objects[0].font.size: ..." from
        // the back face becomes "faces.back.objects[0].font.size: ...".
        try {
            BuildCard(description, baseDir, card.FaceCard(face), &faceWarnings);
        } catch (const Error& e) {
            throw Error(field + "." + e.what());
        }
        // Warnings are collected even when the caller passes null and then dropped; otherwise each
        // one is prefixed, e.g. "faces.front: ".
        if (warnings)
            for (const std::string& w : faceWarnings)
                warnings->push_back(field + ": " + w);
    }
}

} // namespace morvaine
