// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/ObjManager.h"
#include "platform/Geometry.h"

#include <nlohmann/json.hpp>

namespace morvaine {

// What `morvaine-card info` prints: the card's size, the stored thumbnail's
// size and every object from the background upwards, numbers as stored.
nlohmann::ordered_json DescribeCard(const ObjManager& card, Point thumbnailSize);

} // namespace morvaine
