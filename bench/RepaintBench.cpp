// SPDX-License-Identifier: GPL-3.0-or-later
#include "BenchData.h"
#include "document/PagePainter.h"
#include "document/ZoomMath.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace morvaine;

namespace {

// The selection is on the top object.
ObjManager& RepaintCard()
{
    static const std::unique_ptr<ObjManager> card = bench::MakeCard24MP(10);
    return *card;
}

// A paint box of 1280 x 900 pixels laid out for a zoom, scrolled to the
// middle of the card when it overflows.
struct Screen {
    std::vector<uint32_t> pixels;
    Canvas canvas;
    CardView view;
    Screen(ObjManager& card, int percent)
        : pixels(size_t(1280) * 900), canvas(pixels.data(), 1280, 900, 1280 * 4)
    {
        const int32_t zw = ZoomedLength(96, card.CardWidth(), percent);
        const int32_t zh = ZoomedLength(96, card.CardHeight(), percent);
        const ZoomLayout first = LayoutZoom(1280, 900, zw, zh, card.CardWidth(), card.CardHeight(), 0, 0);
        const ZoomLayout l = LayoutZoom(1280, 900, zw, zh, card.CardWidth(), card.CardHeight(), first.h.maximum / 2,
                                        first.v.maximum / 2);
        l.ApplyTo(view);
        view.canvas = &canvas;
    }
    void Paint(ObjManager& card)
    {
        canvas.ResetClip();
        // The backdrop around the page and its shadow, as the paint box fills it.
        const Rect p = PageRect(view);
        const uint32_t backdrop = 0x808080;
        canvas.FillRect({0, 0, 1280, p.Top}, backdrop);
        canvas.FillRect({0, p.Bottom + 6, 1280, 900}, backdrop);
        canvas.FillRect({0, p.Top, p.Left, p.Bottom + 6}, backdrop);
        canvas.FillRect({p.Right + 6, p.Top, 1280, p.Bottom + 6}, backdrop);
        PaintPage(canvas, view, card, false);
    }
};

void Repaint(benchmark::State& state, int percent)
{
    ObjManager& card = RepaintCard();
    Screen screen(card, percent);
    screen.Paint(card); // the first paint after a zoom change scales the pictures
    for (auto _ : state) {
        screen.Paint(card);
        benchmark::DoNotOptimize(screen.pixels.data());
    }
}

void BM_RepaintFit(benchmark::State& state)
{
    Repaint(state, FitPercent(1280, 900, 96, RepaintCard().CardWidth(), RepaintCard().CardHeight()));
}
void BM_RepaintZoom1600(benchmark::State& state) { Repaint(state, 1600); }

// One drag step at fit zoom: erase the XOR frame and draw it one step on.
void BM_DragStep(benchmark::State& state)
{
    ObjManager& card = RepaintCard();
    Screen screen(card, FitPercent(1280, 900, 96, card.CardWidth(), card.CardHeight()));
    screen.Paint(card);
    int step = 1;
    for (auto _ : state) {
        screen.view.DrawFrame();
        const Rect r = DragRect(screen.view.Frame, step, step, 8);
        screen.view.SetFrame(r.Left, r.Top, r.Right, r.Bottom);
        screen.view.DrawFrame();
        step = -step;
        benchmark::DoNotOptimize(screen.pixels.data());
    }
}

} // namespace

BENCHMARK(BM_RepaintFit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RepaintZoom1600)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond)->UseRealTime();
