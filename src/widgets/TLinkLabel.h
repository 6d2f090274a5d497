// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QLabel>

namespace morvaine {

// A label that reads like a link: blue, underlined, with a hand cursor.
// A left click emits Clicked with the label's text.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void Clicked(const QString& text);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

} // namespace morvaine
