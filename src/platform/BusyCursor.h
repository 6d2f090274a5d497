// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <functional>

namespace morvaine {

// Shows the hourglass for the lifetime of the object and restores the cursor
// after. The GUI installs the handler; headless programs have none.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Called with true when the first BusyCursor starts and false when the last ends.
    static void SetHandler(std::function<void(bool busy)> handler);
};

} // namespace morvaine
