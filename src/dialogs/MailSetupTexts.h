// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Texts of the Host Setup page and its expert settings.
namespace morvaine::mailsetup {

inline constexpr const char* SessionOnlyNote =
    "No password store is running: the password is kept only until Morvaine closes.";
inline constexpr const char* ShortSessionOnlyNote = "No password store: kept until Morvaine closes";

} // namespace morvaine::mailsetup
