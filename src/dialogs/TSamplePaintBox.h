// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Canvas.h"
#include "platform/Dib.h"

#include <QWidget>

#include <functional>

namespace morvaine {

// A paint box of fixed size with its own 32-bit surface: OnPaint draws into
// the surface through its canvas, which callers may also use to measure text.
class TSamplePaintBox : public QWidget {
    Q_OBJECT
public:
    TSamplePaintBox(int width, int height, QWidget* parent = nullptr);

    Canvas& SampleCanvas() { return canvas_; }
    const Dib& Surface() const { return surface_; }

    // Runs OnPaint into the surface now, as a repaint would.
    void Repaint();
    std::function<void(Canvas&)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Dib surface_;
    Canvas canvas_;
};

} // namespace morvaine
