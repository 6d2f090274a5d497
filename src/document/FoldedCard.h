// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/ObjManager.h"
#include "platform/Geometry.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvaine {

// How a sheet folds into a card.
enum class FoldKind : uint8_t {
    HalfSide, // a book: two panels side by side, the fold between them
    HalfTop,  // a tent: two panels stacked, the fold between them
    Quarter,  // one side of a sheet folded twice: four panels
};

// The four faces of a folded card, in the order the editor shows them.
enum class Face : uint8_t { Front, InsideLeft, InsideRight, Back };
inline constexpr std::array<Face, 4> AllFaces{Face::Front, Face::InsideLeft, Face::InsideRight, Face::Back};

// "quarter", "half-side", "half-top": the names folded.json uses.
std::string_view FoldKindKey(FoldKind kind);
std::optional<FoldKind> FoldKindFromKey(std::string_view key);
// "front", "inside-left", "inside-right", "back": folded.json's face keys.
std::string_view FaceKey(Face face);
std::optional<Face> FaceFromKey(std::string_view key);
// "Front", "Inside left", "Inside right", "Back": what the user reads.
std::string_view FaceTitle(Face face);
// The archive entry a face is written to: the key and ".ziv".
std::string FaceEntry(Face face);

// The folded.json a folded card is saved with, and what a reader takes from
// one. Keys it does not know are ignored, so later versions can add some.
struct FoldedManifest {
    FoldKind Kind = FoldKind::Quarter;
    Point Panel;                         // card units
    std::array<std::string, 4> Entries;  // archive entry of each face, by Face
};
std::string ManifestJson(const FoldedManifest& manifest);
// Raises Error with a message that names `fileName` when the text is no
// manifest of ours.
FoldedManifest ParseManifest(std::string_view json, const std::string& fileName);

// A folded card: four faces, each a plain card of the panel size, saved as a
// .zivf file, a ZIP archive holding folded.json and each face as a card file
// that Morvaine opens on its own.
class FoldedCard {
public:
    // A quarter-fold card of blank A6 faces.
    FoldedCard();

    FoldKind Kind() const { return kind_; }
    // Card units; every face is made this size, but one read from a file may
    // differ (it is drawn scaled to fit).
    Point Panel() const { return panel_; }
    ObjManager& FaceCard(Face face) { return *faces_[size_t(face)]; }
    const ObjManager& FaceCard(Face face) const { return *faces_[size_t(face)]; }
    const std::string& FileName() const { return fileName_; }
    bool Modified() const;

    // Starts over with four blank faces of the panel's size.
    void Reset(FoldKind kind, Point panel);

    // Both raise Error naming the file. A save writes the whole archive beside
    // the target and renames it over the old file only when complete. A load
    // refuses a damaged archive, a manifest it cannot read and a missing or
    // unreadable face, and then keeps the card as it was.
    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);

private:
    FoldKind kind_ = FoldKind::Quarter;
    Point panel_;
    std::array<std::unique_ptr<ObjManager>, 4> faces_;
    std::string fileName_;
};

// The file starts as a ZIP archive does, as a folded card's does and no card
// file's; false as well when it cannot be read.
bool LooksLikeFoldedCard(const std::string& fileName);

// What a file chooser previews of a folded card: the front's thumbnail and
// the panel size. False, both untouched, when the file is no folded card
// (the damage is not reported: a preview just stays empty).
bool ReadFoldedPreview(const std::string& fileName, Dib& bitmap, Point& size);

// The file name ends in .zivf (any case).
bool IsFoldedCardName(const std::string& fileName);

} // namespace morvaine
