// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

class QBoxLayout;

namespace morvaine {

// A tool bar of picture buttons: 45 pixels across, along the top of a window
// (horizontal) or down one side (vertical). Items go in order; a gap shows
// as a thin groove between groups of buttons.
class TToolPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int Thickness = 45;

    explicit TToolPanel(Qt::Orientation orientation, QWidget* parent = nullptr);

    Qt::Orientation Orientation() const { return orientation_; }
    void AddWidget(QWidget* widget, Qt::Alignment alignment = Qt::AlignCenter);
    void AddGap();
    void AddSpacing(int pixels);
    // The widgets in placement order, gaps left out.
    QList<QWidget*> Items() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Qt::Orientation orientation_;
    QBoxLayout* layout_;
};

} // namespace morvaine
