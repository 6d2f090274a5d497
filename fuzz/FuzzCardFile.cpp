// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjManager.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"

#include <unistd.h>

#include <cstdio>
#include <string>

// Card files are untrusted: feed arbitrary bytes to the loader and the preview
// reader through a real file, as the program reads them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        morvaine::SetErrorHandler([](const std::string&) {});
        return "/tmp/morvaine-fuzz-card-" + std::to_string(getpid()) + ".ziv";
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    // Both raise Error for a damaged file; anything else escaping is a find.
    morvaine::ObjManager card;
    try {
        card.LoadFromFile(path);
    } catch (const morvaine::Error&) {
    }
    morvaine::Dib thumb;
    morvaine::Point cardSize;
    try {
        morvaine::ReadCardPreview(path, thumb, cardSize);
    } catch (const morvaine::Error&) {
    }
    return 0;
}
