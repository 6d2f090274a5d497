// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Dib.h"

#include <gtest/gtest.h>

#include <functional>

using namespace morvaine;

// Caches of derived pictures key on the generation: it must change with every
// way of writing the content, and stay put while the picture is only read.
TEST(DibGeneration, ChangesWithEveryWriteAccess)
{
    Dib d(4, 3, 8);
    const Dib& view = d;
    const uint64_t g0 = d.Generation();
    EXPECT_EQ(d.Generation(), g0);
    (void)view.Row(1), (void)view.Bits(), (void)view.Palette(), (void)view.GetPixel(1, 1);
    EXPECT_EQ(d.Generation(), g0) << "reading must keep the generation";

    const std::vector<std::function<void(Dib&)>> writes = {
        [](Dib& x) { x.Bits()[0] = 1; },
        [](Dib& x) { x.Row(2)[0] = 1; },
        [](Dib& x) { x.Palette()[3].Red = 9; },
        [](Dib& x) { x.SetPixel(0, 0, 5); },
        [](Dib& x) { x = Dib(4, 3, 8); },
    };
    uint64_t last = g0;
    for (size_t i = 0; i < writes.size(); ++i) {
        writes[i](d);
        EXPECT_NE(d.Generation(), last) << "write " << i;
        last = d.Generation();
    }

    Dib wide(2, 2, 32);
    const uint64_t w0 = wide.Generation();
    wide.SetMasks(0xFF, 0xFF00, 0xFF0000);
    EXPECT_NE(wide.Generation(), w0);
}

TEST(DibGeneration, CopiesAndMovesAreNewContentButStayEqual)
{
    Dib a(5, 5, 24);
    const uint64_t ga = a.Generation();
    Dib b = a;
    EXPECT_EQ(a, b) << "the generation takes no part in comparisons";
    EXPECT_NE(b.Generation(), ga);
    EXPECT_EQ(a.Generation(), ga);
    b = a;
    EXPECT_NE(b.Generation(), ga);

    // Both sides of a move change: the source has lost its pixels.
    const uint64_t gb = b.Generation();
    Dib c = std::move(b);
    EXPECT_NE(b.Generation(), gb);
    EXPECT_NE(c.Generation(), gb);
    const uint64_t gc = c.Generation();
    a = std::move(c);
    EXPECT_NE(c.Generation(), gc);
    EXPECT_NE(a.Generation(), ga);
    static_assert(std::is_nothrow_move_constructible_v<Dib>, "vectors of pictures must move, not copy");
}
