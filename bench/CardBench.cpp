#include "BenchData.h"
#include "document/ObjManager.h"
#include "document/TextObject.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

using namespace morvaine;

namespace {

// A 10 x 15 cm card on a 6000 x 4000 photo with 25 pictures (every other one
// masked) and 25 texts.
ObjManager& Card24MP()
{
    static ObjManager* card = [] {
        auto* m = new ObjManager;
        ImageObject bg;
        bg.Picture = bench::Photo24MP();
        bg.Width = 1000;
        bg.Height = 1500;
        m->SetBackground(bg);
        for (int i = 0; i < 25; ++i) {
            auto img = std::make_unique<ImageObject>();
            img->Picture = Dib(640, 480, 24);
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x)
                    img->Picture.Row(y)[3 * x + (i % 3)] = uint8_t(x ^ y);
            if (i % 2) {
                img->Mask = Dib(640, 480, 1);
                for (int y = 100; y < 380; ++y)
                    std::fill_n(img->Mask.Row(y) + 10, 60, 0xFF);
            }
            img->Left = (i % 5) * 180;
            img->Top = (i / 5) * 280;
            img->Width = 200;
            img->Height = 150;
            m->Add(std::move(img));
            auto text = std::make_unique<TextObject>();
            text->Lines = {"Happy birthday", "from all of us"};
            text->Font.Name = i % 2 ? "Liberation Serif" : "DejaVu Sans";
            text->Font.Size = 10 + i;
            text->Font.Color = Rgb(uint8_t(i * 10), 40, 90);
            text->Arrangement = uint8_t(i % 4);
            text->Left = (i % 5) * 190;
            text->Top = (i / 5) * 290 + 150;
            text->Width = 400;
            text->Height = 120;
            m->Add(std::move(text));
        }
        return m;
    }();
    return *card;
}

std::string BenchFile()
{
    return "/tmp/morvaine-bench-" + std::to_string(getpid()) + ".ziv";
}

void BM_SaveCard24MP(benchmark::State& state)
{
    ObjManager& card = Card24MP();
    const std::string path = BenchFile();
    for (auto _ : state)
        if (!card.SaveToFile(path))
            state.SkipWithError("save failed");
    std::remove(path.c_str());
}

void BM_LoadCard24MP(benchmark::State& state)
{
    const std::string path = BenchFile();
    Card24MP().SaveToFile(path);
    ObjManager card;
    for (auto _ : state)
        if (!card.LoadFromFile(path))
            state.SkipWithError("load failed");
    std::remove(path.c_str());
}

void Render(benchmark::State& state, int dpi)
{
    ObjManager& card = Card24MP();
    Dib bitmap(int(card.CardWidth() / 254.0 * dpi), int(card.CardHeight() / 254.0 * dpi), 32);
    for (auto _ : state) {
        card.RenderToBitmap(bitmap);
        benchmark::DoNotOptimize(bitmap.Bits());
    }
}
void BM_RenderCard150(benchmark::State& s) { Render(s, 150); }
void BM_RenderCard600(benchmark::State& s) { Render(s, 600); }

} // namespace

BENCHMARK(BM_SaveCard24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCard24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCard150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderCard600)->Unit(benchmark::kMillisecond)->UseRealTime();
