// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QCursor>

namespace morvaine {

// The program's own pointer shapes, registered under fixed numbers.
class Cursors {
  public:
    enum : int { HotSpot = 1, Fill = 2, CrossArrow = 3, InsImage = 4, InsText = 5 };

    // Loads the five shapes; later calls do nothing. Needs the application object.
    static void Register();
    // The shape registered under number (registering on first use); the
    // ordinary arrow for a number that has none.
    static const QCursor& Get(int number);
};

} // namespace morvaine
