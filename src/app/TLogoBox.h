// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDialog>
#include <QPixmap>

namespace morvaine {

// The splash: a borderless 320 x 240 picture in the middle of the screen that
// closes itself after two seconds.
class TLogoBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int ShowMilliseconds = 2000;

    explicit TLogoBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap picture_;
};

} // namespace morvaine
