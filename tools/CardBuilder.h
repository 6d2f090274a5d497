// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/ObjManager.h"
#include "platform/Geometry.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvaine {

// Replaces the card's contents with the card a JSON description gives (the
// format `morvaine-card build --help` shows). Picture files are taken
// relative to baseDir. Raises Error whose message starts with the offending
// field, e.g. "objects[2].font.size: expected a positive integer"; the card
// may then be half built. Things that work but may surprise (a font that is
// not installed here) are added to warnings when it is given.
void BuildCard(const nlohmann::json& description, const std::filesystem::path& baseDir, ObjManager& card,
               std::vector<std::string>* warnings = nullptr);

// The JSON text of a description. Raises Error: "width: the number 1e400 is
// out of range" for a number no double holds (named by its field), the
// parser's own message for a syntax error.
nlohmann::json ParseDescription(const std::string& text);

// "#RRGGBB" (either case) as 0x00BBGGRR; nothing for any other text.
std::optional<ColorRef> ParseColor(const std::string& text);

// Card units for a picture side loaded from a file other than a plain BMP:
// from the file's resolution when it has one, else at 300 pixels per inch.
int32_t PictureSideToCard(int pixels, int32_t pelsPerMeter);

} // namespace morvaine
