// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/SourceEvent.h"

namespace morvaine {

QEvent::Type SourceEvent::Type()
{
    // Registered on the first call only, so every SourceEvent shares one type id.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

WindowMessage MessageOf(QObject* window, QEvent* event)
{
    WindowMessage m;
    m.Window = window;
    m.Message = uint32_t(event->type());
    // For any other event only Window and Message are set, and WParam and LParam stay 0.
    if (event->type() == SourceEvent::Type()) {
        const auto* e = static_cast<const SourceEvent*>(event);
        m.WParam = e->Message;
        m.LParam = e->Source;
    }
    return m;
}

} // namespace morvaine
