// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/FoldedCard.h"

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvaine {

// What `morvaine-card info` prints for a folded card: the fold, the panel,
// the sheet's pages and each face as `info` describes a card.
nlohmann::ordered_json DescribeFoldedCard(const FoldedCard& card);

// Replaces the card with the folded card a JSON description gives:
//   {"fold": "quarter" | "half-side" | "half-top",
//    "panel": [W, H] or "preset": "NAME",
//    "faces": {"front": CARD, "inside-left": CARD, "inside-right": CARD, "back": CARD}}
// each CARD a card description as `build` takes it, its width and height the
// panel's unless given; a face left out is blank. Raises Error naming the
// field at fault, e.g. "faces.back.objects[0].font.size: ...".
void BuildFoldedCard(const nlohmann::json& description, const std::filesystem::path& baseDir, FoldedCard& card,
                     std::vector<std::string>* warnings = nullptr);

// The `build --help` text for folded cards.
extern const char* const FoldedBuildHelp;

} // namespace morvaine
