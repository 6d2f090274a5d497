// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/FoldedCard.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

// Folded cards are untrusted: arbitrary bytes go to the archive reader
// through a real file, and to the manifest reader as they are.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        morvaine::SetErrorHandler([](const std::string&) {});
        return "/tmp/morvaine-fuzz-folded-" + std::to_string(getpid()) + ".zivf";
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // Both raise Error for damaged input; anything else escaping is a find.
    morvaine::FoldedCard card;
    try {
        card.LoadFromFile(path);
    } catch (const morvaine::Error&) {
    }
    try {
        morvaine::ParseManifest(std::string_view(reinterpret_cast<const char*>(data), size), path);
    } catch (const morvaine::Error&) {
    }
    return 0;
}
