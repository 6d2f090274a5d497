// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchData.h"
#include "rules/TemplateListing.h"
#include "document/ObjManager.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

using namespace morvaine;

namespace {

// A folder of 200 cards, each on a 6000 x 4000 background: hard links to one
// card file, so the folder costs the disk one card.
class TemplateFolder {
public:
    // ok_ turns false if the save throws or any link fails, and the first failed link ends the
    // loop.
    TemplateFolder()
    {
        namespace fs = std::filesystem;
        folder_ = "/tmp/morvaine-bench-templates-" + std::to_string(getpid());
        fs::create_directories(folder_);
        auto card = std::make_unique<ObjManager>();
        ImageObject bg;
        bg.Picture = bench::Photo24MP();
        // These are 1500 x 1000 card units, 15 x 10 cm, which is why the listing check expects
        // 15cm for the width.
        bg.Width = 1500;
        bg.Height = 1000;
        card->SetBackground(std::move(bg));
        const std::string first = folder_ + "/card000.ziv";
        try {
            card->SaveToFile(first);
            ok_ = true;
        } catch (const std::exception&) {
            ok_ = false;
        }
        for (int i = 1; ok_ && i < 200; ++i) {
            std::string name = std::to_string(i);
            // This zero-pads to three digits, so 7 becomes 007 and 42 becomes 042; i stays below
            // 200, so a name never needs more than three.
            name.insert(0, 3 - name.size(), '0');
            std::error_code ec;
            fs::create_hard_link(first, folder_ + "/card" + name + ".ziv", ec);
            ok_ = !ec;
        }
    }
    ~TemplateFolder()
    {
        // The error_code form of remove_all does not throw, so cleanup cannot throw out of a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    const std::string& Path() const { return folder_; }
    bool Ok() const { return ok_; }

private:
    std::string folder_;
    bool ok_ = false;
};

void BM_ListTemplates200(benchmark::State& state)
{
    // The folder is built and torn down around the timed loop, each time this function runs.
    const TemplateFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("cannot build the template folder");
        return;
    }
    const NumberSeparators separators = UserNumberSeparators();
    // Warm cache: the files' headers have been read once.
    ListTemplates(folder.Path(), separators);
    for (auto _ : state) {
        std::vector<TemplateEntry> list = ListTemplates(folder.Path(), separators);
        // Every pass checks that all 200 cards were listed and that the last one's width reads
        // 15cm.
        if (list.size() != 200 || list.back().WidthText != "15cm")
            state.SkipWithError("listing incomplete");
        benchmark::DoNotOptimize(list.data());
    }
}

} // namespace

BENCHMARK(BM_ListTemplates200)->Unit(benchmark::kMillisecond)->UseRealTime();
