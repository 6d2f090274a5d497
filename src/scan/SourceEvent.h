// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "scan/Twain.h"

#include <QEvent>

class QObject;

namespace morvaine {

// What a source posts to the application's window: "transfer ready" or
// "close request", tagged with the source that sent it.
class SourceEvent : public QEvent {
public:
    SourceEvent(uint16_t message, intptr_t source) : QEvent(Type()), Message(message), Source(source) {}
    static QEvent::Type Type();
    const uint16_t Message;
    const intptr_t Source;
};

// The window message the scanner link hands to the source for an event that
// reached `window`.
WindowMessage MessageOf(QObject* window, QEvent* event);

} // namespace morvaine
