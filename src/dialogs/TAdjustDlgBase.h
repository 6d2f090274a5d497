// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace morvaine {

// A fixed-size box that paints through a handler.
class TPreviewPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPaintBox(QWidget* parent = nullptr);
    std::function<void(class QPainter&)> OnPaint;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// What the two colour adjustment dialogs share: the preview made once from
// the picture, the 1000 ms timer that recomputes the adjusted preview from it
// at most once per period, the centred paint, and OK / Cancel.
class TAdjustDlgBase : public QDialog {
    Q_OBJECT
public:
    TPreviewPaintBox* PreviewBox;
    QTimer* Timer1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // The picture fitted into the preview box, made once by SetPicture.
    Dib SourcePreview;
    // SourcePreview with the current adjustment: what the box shows.
    Dib AdjustedPreview;
    // How often the adjusted preview was computed.
    int Recomputations = 0;

    // Builds SourcePreview; the picture is not changed.
    void SetPicture(const Dib& picture);
    void Timer1Timer();
    void PreviewBoxPaint(QPainter& painter);
    void reject() override { done(2); }

protected:
    explicit TAdjustDlgBase(QWidget* parent);
    // A labelled track bar with a label showing its position, in the next row.
    QSlider* AddTrackBar(const QString& caption, int min, int max, QLabel*& positionLabel, const char* name);
    // A track bar moved: its label shows the position, and the timer runs
    // (without restarting its period when it already does).
    void TrackBarMoved(QSlider* bar, QLabel* label);
    // The adjustment at the current positions, applied to a copy of SourcePreview.
    virtual Dib Adjusted() const = 0;

private:
    QGridLayout* bars_;
};

} // namespace morvaine
