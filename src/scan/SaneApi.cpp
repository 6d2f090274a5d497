// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/SaneApi.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace morvaine {

namespace {

// Stores the symbol as a function pointer of the target's type and reports whether it was found.
template <typename F>
bool Resolve(void* library, const char* name, F& target)
{
    target = reinterpret_cast<F>(dlsym(library, name));
    return target != nullptr;
}

std::unique_ptr<SaneApi> Open(const std::string& name)
{
    // RTLD_NOW resolves the library's own dependencies at once, so a broken install fails here,
    // not on a first call; RTLD_LOCAL keeps its symbols out of the global namespace.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    auto api = std::make_unique<SaneApi>();
    // The && chain stops at the first missing name; then the library is closed and no table is
    // returned.
    const bool complete = Resolve(library, "sane_init", api->init) && Resolve(library, "sane_exit", api->exit) &&
                          Resolve(library, "sane_get_devices", api->getDevices) &&
                          Resolve(library, "sane_open", api->open) && Resolve(library, "sane_close", api->close) &&
                          Resolve(library, "sane_get_option_descriptor", api->getOptionDescriptor) &&
                          Resolve(library, "sane_control_option", api->controlOption) &&
                          Resolve(library, "sane_get_parameters", api->getParameters) &&
                          Resolve(library, "sane_start", api->start) && Resolve(library, "sane_read", api->read) &&
                          Resolve(library, "sane_cancel", api->cancel) &&
                          Resolve(library, "sane_strstatus", api->strstatus);
    if (!complete) {
        dlclose(library);
        return nullptr;
    }
    return api;
}

} // namespace

const SaneApi* SaneApi::Load(const std::string& libraryName)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<SaneApi>> loaded;
    std::lock_guard guard(lock);
    auto it = loaded.find(libraryName);
    // A failed load is stored too, as null, so later calls return null without trying dlopen
    // again; entries are never erased, so returned pointers stay valid.
    if (it == loaded.end())
        it = loaded.emplace(libraryName, Open(libraryName)).first;
    return it->second.get();
}

} // namespace morvaine
