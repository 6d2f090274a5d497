// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchData.h"
#include "document/ObjManager.h"
#include "document/TextObject.h"
#include "print/PageRender.h"
#include "print/PrintLayout.h"

#include <benchmark/benchmark.h>

using namespace morvaine;

namespace {

// A 9 x 5.5 cm business card: a photo background, a logo picture and two texts.
std::unique_ptr<ObjManager> BusinessCard()
{
    auto card = std::make_unique<ObjManager>();
    ImageObject bg;
    // The background is the top-left 2126 x 1299 of the photo, copied row by row; 900 x 550 card
    // units is 9 x 5.5 cm.
    bg.Picture = Dib(2126, 1299, 24);
    const Dib& photo = bench::Photo24MP();
    for (int y = 0; y < 1299; ++y)
        std::copy_n(photo.Row(y), 2126 * 3, bg.Picture.Row(y));
    bg.Width = 900;
    bg.Height = 550;
    card->SetBackground(std::move(bg));
    auto logo = std::make_unique<ImageObject>();
    logo->Picture = Dib(400, 400, 24);
    // Only byte 1 of each logo pixel is written, with the x ^ y pattern.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            logo->Picture.Row(y)[3 * x + 1] = uint8_t(x ^ y);
    logo->Left = 50;
    logo->Top = 50;
    logo->Width = 200;
    logo->Height = 200;
    card->Add(std::move(logo));
    for (int i = 0; i < 2; ++i) {
        auto text = std::make_unique<TextObject>();
        // The first text gets the name lines at size 12 and top 80; the second gets the shop lines
        // at size 9 and top 300.
        text->Lines = {i ? "Morvaine Print Shop" : "Jane Doe", i ? "12 Paper Lane" : "Designer"};
        text->Font.Name = "DejaVu Sans";
        text->Font.Size = 12 - 3 * i;
        text->Left = 300;
        text->Top = 80 + 220 * i;
        text->Width = 550;
        text->Height = 150;
        card->Add(std::move(text));
    }
    return card;
}

// The page picture of an A4 sheet at 600 pixels per inch with the "Business
// Card(Landscape)" layout: ten copies, cut lines, handed over in bands as the
// printer gets them.
void BM_PrintSheetA4_600(benchmark::State& state)
{
    // The card is built once per run, so only the page rendering is timed.
    static const std::unique_ptr<ObjManager> card = BusinessCard();
    const print::PrinterFacts f{4961, 7016, 600, 600, 4761, 6816, 100, 100};
    // These convert pixels at 600 per inch to centimetres: 4961 pixels is 4961 / 600 * 2.54 = 21.0
    // cm, and 7016 is 29.7 cm.
    const double paperW = f.PX / 600.0 * 2.54, paperH = f.PY / 600.0 * 2.54;
    const double printW = f.PGW / 600.0 * 2.54, printH = f.PGH / 600.0 * 2.54;
    const print::PresetFields v = print::ApplyPreset(print::PresetAt(5), 900, 550);
    print::LayoutFields fields;
    fields.Width = v.Width;
    fields.Height = v.Height;
    fields.Duplicate = true;
    fields.Clipping = true;
    fields.DupeManual = true;
    // Two across and five down give the ten copies checked below.
    fields.DupeXNum = 2;
    fields.DupeYNum = 5;
    fields.GapX = v.GapX;
    fields.GapY = v.GapY;
    fields.KeepLimit = false;
    fields.ManualMargins = true;
    fields.Left = v.Left;
    fields.Top = v.Top;
    // The printable area's pixels per unit of printW, times the preset's copy size, gives each
    // copy's size in printer pixels.
    const Point extent{int(f.PGW * v.Width / printW), int(f.PGH * v.Height / printH)};
    print::CopyGrid grid;
    const Point origin =
        print::PlaceCopies(fields, paperW, paperH, extent, 0, 0, f.PX, f.PY, f.OFX, f.OFY, f.PGW, f.PGH, grid);
    const std::vector<Point> copies = print::CopyOrigins(fields, grid, origin, extent,
                                                         print::GapPixels(v.GapX, f.PX, paperW), 0);
    // The check runs before the timed loop, so a wrong layout is reported rather than timed.
    if (copies.size() != 10)
        state.SkipWithError("the layout does not give ten copies");
    // This aims at about four million pixels per band: a page 4761 pixels wide gets 4,194,304 /
    // 4761 = 880 rows.
    const int bandRows = (4 << 20) / f.PGW;
    for (auto _ : state) {
        // The painter is made inside the loop, so its setup is part of each pass.
        const print::CopyPainter painter(*card, extent, {0, 0}, {900, 550});
        // Bands reach the callback one by one, and DoNotOptimize keeps the band work from being
        // dropped.
        print::RenderPage(painter, f.PGW, f.PGH, copies, true, bandRows,
                          [](int, int, const uint32_t* pixels, int) { benchmark::DoNotOptimize(pixels); });
    }
}

} // namespace

BENCHMARK(BM_PrintSheetA4_600)->Unit(benchmark::kMillisecond)->UseRealTime();
