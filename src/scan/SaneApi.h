// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <sane/sane.h>

#include <string>

namespace morvaine {

// The SANE library's functions, found at run time: a machine without it
// simply has no scanners.
struct SaneApi {
    decltype(&::sane_init) init;
    decltype(&::sane_exit) exit;
    decltype(&::sane_get_devices) getDevices;
    decltype(&::sane_open) open;
    decltype(&::sane_close) close;
    decltype(&::sane_get_option_descriptor) getOptionDescriptor;
    decltype(&::sane_control_option) controlOption;
    decltype(&::sane_get_parameters) getParameters;
    decltype(&::sane_start) start;
    decltype(&::sane_read) read;
    decltype(&::sane_cancel) cancel;
    decltype(&::sane_strstatus) strstatus;

    // Loads the named library once and keeps it for the life of the process
    // (its backends start helper threads and libraries that do not take
    // unloading well). None when it or one of its functions is missing.
    static const SaneApi* Load(const std::string& libraryName);
};

} // namespace morvaine
