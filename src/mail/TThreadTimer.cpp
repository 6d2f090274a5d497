// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/TThreadTimer.h"

#include "platform/ErrorDisplay.h"

#include <QTimer>

#include <exception>

namespace morvaine {

TThreadTimer::TThreadTimer() : timer_(std::make_unique<QTimer>())
{
    // The connection lives as long as timer_, which this object owns, so the captured this stays
    // valid for every timeout.
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { Fire(); });
}

TThreadTimer::~TThreadTimer() = default;

void TThreadTimer::SetEnabled(bool on)
{
    enabled_ = on;
    Update();
}

void TThreadTimer::SetInterval(uint32_t ms)
{
    interval_ = ms;
    Update();
}

void TThreadTimer::SetOnTimer(std::function<void()> handler)
{
    onTimer_ = std::move(handler);
    Update();
}

bool TThreadTimer::Running() const
{
    return timer_->isActive();
}

void TThreadTimer::Update()
{
    // Every setter ends here. The timer is stopped and started again only when all three
    // conditions hold, so any change restarts a full period. SetInterval(0) leaves it stopped
    // until a non-zero interval is set.
    timer_->stop();
    // QTimer takes an int, so intervals above INT32_MAX milliseconds are clamped to it.
    if (interval_ != 0 && enabled_ && onTimer_)
        timer_->start(int(std::min<uint32_t>(interval_, INT32_MAX)));
}

void TThreadTimer::Fire()
{
    // Nothing may escape into the event loop: errors go to the error display.
    try {
        if (onTimer_)
            onTimer_();
    } catch (const std::exception& e) {
        // The text is shown and the QTimer is not stopped, so the next timeout calls the handler
        // again.
        ShowError(e.what());
    }
}

} // namespace morvaine
