// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Cursors.h"

#include "app/AppGlobals.h"
#include "widgets/SvgArt.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <map>

namespace morvaine {

namespace {

std::map<int, QCursor>& Registry()
{
    static std::map<int, QCursor> cursors;
    return cursors;
}

} // namespace

void Cursors::Register()
{
    auto& cursors = Registry();
    // A filled registry means the shapes are loaded, so Get can call this on every use.
    if (!cursors.empty())
        return;
    InitResources();
    // The shapes hold pixmaps, which must go before the application object does.
    qAddPostRoutine([] { Registry().clear(); });
    struct Shape {
        int number;
        const char* picture;
        int hotX, hotY;
    };
    // Hot spots are in pixels of the 32 x 32 shape: the fill shape points from (4, 27), near its
    // lower left.
    static constexpr Shape shapes[] = {
        {HotSpot, ":/cursors/hotspot.svg", 16, 16},       {Fill, ":/cursors/fill.svg", 4, 27},
        {CrossArrow, ":/cursors/crossarrow.svg", 16, 16}, {InsImage, ":/cursors/insimage.svg", 1, 1},
        {InsText, ":/cursors/instext.svg", 1, 1},
    };
    // Rendered at the screen's pixel ratio so the shapes stay sharp; 1.0 when no GUI application
    // exists yet.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    for (const Shape& s : shapes)
        cursors.emplace(s.number, QCursor(RenderSvg(s.picture, QSize(32, 32), dpr), s.hotX, s.hotY));
}

const QCursor& Cursors::Get(int number)
{
    Register();
    static const QCursor arrow(Qt::ArrowCursor);
    const auto& cursors = Registry();
    const auto it = cursors.find(number);
    // A number without a shape gets a static arrow, so the returned reference stays valid after
    // the call.
    return it == cursors.end() ? arrow : it->second;
}

} // namespace morvaine
