// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace morvaine {

// A timer on the event loop of the thread that made it. It runs only while
// Enabled, with a non-zero Interval and an OnTimer handler: an interval of 0
// means no timer at all.
class TThreadTimer {
public:
    TThreadTimer();
    ~TThreadTimer();
    TThreadTimer(const TThreadTimer&) = delete;
    TThreadTimer& operator=(const TThreadTimer&) = delete;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t ms);
    void SetOnTimer(std::function<void()> handler);
    // Whether a timer is really counting now.
    bool Running() const;

private:
    bool enabled_ = true;
    uint32_t interval_ = 1000;
    std::function<void()> onTimer_;
    std::unique_ptr<QTimer> timer_;

    void Update();
    void Fire();
};

} // namespace morvaine
