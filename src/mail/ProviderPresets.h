// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "mail/SmtpAuth.h"

#include <optional>
#include <string_view>

namespace morvaine {

// How to reach the outgoing server of a well-known mail provider.
struct ProviderPreset {
    const char* provider;
    const char* server;
    int port;
    SmtpSecurity security;
};

// The preset for the domain of a sender address (after its last "@", in any
// case); nothing for a domain not in the table.
std::optional<ProviderPreset> PresetForAddress(std::string_view address);

} // namespace morvaine
