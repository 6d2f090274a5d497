// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QWidget>

namespace morvaine {

// A one-line text strip that scrolls from right to left, one pixel on every
// 31st step; once the text's right end has passed the left edge it starts
// again at the right edge. The owner drives Step() from a timer.
class TScrollBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int StepsPerPixel = 31;

    explicit TScrollBanner(QWidget* parent = nullptr);

    // A blank is appended when the text does not end in one, so the end of
    // the text does not run into its next start.
    void SetText(const QString& text);
    QString Text() const { return text_; }
    // Left edge of the text in the strip.
    int Offset() const { return offset_; }
    int TextWidth() const { return textWidth_; }

    void Step();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QString text_;
    int counter_ = 0;
    int offset_ = 0;
    int textWidth_ = 0;
};

} // namespace morvaine
