// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding a 12-megapixel phone photo as HEIC and as JPEG XL through the
// picture component, read against BM_Memcpy24MP. The files are made once per
// run by Debian's encoders (heif-enc, cjxl) from a crop of the test photo.
#include "BenchData.h"

#include "codecs/Codecs.h"
#include "codecs/TPMultiImage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

using morvaine::Dib;
using morvaine::TPMultiImage;

#if MORVAINE_HAVE_HEIF || MORVAINE_HAVE_JXL

std::string TempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / ("morvaine-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

struct Removed {
    std::string path;
    ~Removed()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};

// 4000 x 3000 of the test photo as a PNG, written once.
const std::string& Photo12MPPng()
{
    static Removed file;
    if (file.path.empty()) {
        const Dib& photo = morvaine::bench::Photo24MP();
        Dib crop(4000, 3000, 24);
        for (int y = 0; y < crop.Height(); ++y)
            std::copy_n(photo.Row(y), size_t(crop.Width()) * 3, crop.Row(y));
        file.path = TempPath("photo12.png");
        morvaine::codecs::EncodePngFile(crop, Dib(), file.path);
    }
    return file.path;
}

// The photo encoded by `command` ({in}, {out}); "" when the encoder failed.
std::string Encoded(Removed& file, const std::string& name, std::string command)
{
    if (file.path.empty()) {
        const std::string out = TempPath(name);
        command.replace(command.find("{in}"), 4, Photo12MPPng());
        command.replace(command.find("{out}"), 5, out);
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
            return {};
        file.path = out;
    }
    return file.path;
}

void Decode(benchmark::State& state, const std::string& path, const char* tool)
{
    if (path.empty()) {
        state.SkipWithError((std::string(tool) + " is not installed or failed").c_str());
        return;
    }
    for (auto _ : state) {
        TPMultiImage image;
        image.LoadFromFile(path);
        benchmark::DoNotOptimize(image.Picture().Bits());
    }
}

#endif

#if MORVAINE_HAVE_HEIF
void BM_DecodeHeic12MP(benchmark::State& state)
{
    static Removed file;
    // A phone's quality.
    Decode(state, Encoded(file, "photo12.heic", "heif-enc -q 85 {in} -o {out}"), "heif-enc");
}
BENCHMARK(BM_DecodeHeic12MP)->Unit(benchmark::kMillisecond);
#endif

#if MORVAINE_HAVE_JXL
void BM_DecodeJxl12MP(benchmark::State& state)
{
    static Removed file;
    Decode(state, Encoded(file, "photo12.jxl", "cjxl {in} {out} -d 1"), "cjxl");
}
BENCHMARK(BM_DecodeJxl12MP)->Unit(benchmark::kMillisecond);
#endif

} // namespace
