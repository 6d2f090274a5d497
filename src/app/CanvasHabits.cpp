// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard, wheel and pinch on the canvas.
#include "app/CanvasController.h"

#include "app/TPaintBox.h"
#include "document/ZoomMath.h"

#include <QApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace morvaine {

namespace {

// Moves a shown bar by a wheel turn: the bar's own line step per line, as a
// scroll bar under the pointer would; hidden bars stay where they are, as
// their positions mean nothing while the card is centred.
void ScrollBy(QScrollBar* bar, int angle, int pixels)
{
    if (bar->isHidden() || (angle == 0 && pixels == 0))
        return;
    const int amount =
        pixels != 0 ? pixels : int(int64_t(angle) * QApplication::wheelScrollLines() * bar->singleStep() / 120);
    bar->setValue(bar->value() - amount);
}

} // namespace

void CanvasController::AttachHabits()
{
    nudgeTimer_ = new QTimer(this);
    nudgeTimer_->setObjectName("NudgeRunTimer");
    nudgeTimer_->setSingleShot(true);
    connect(nudgeTimer_, &QTimer::timeout, this, &CanvasController::EndNudgeRun);
    paintClient_->OnKeyPress = [this](QKeyEvent* e) { return PaintClientKeyDown(e->key(), e->modifiers()); };
    paintClient_->OnWheel = [this](QWheelEvent* e) {
        PaintClientWheel(e->position().toPoint(), e->angleDelta(), e->pixelDelta(), e->modifiers());
    };
    paintClient_->OnGesture = [this](QNativeGestureEvent* e) {
        if (e->gestureType() == Qt::ZoomNativeGesture)
            PaintClientPinch(e->position().toPoint(), e->value());
    };
}

void CanvasController::DetachHabits()
{
    paintBox_->OnKeyPress = nullptr;
    paintBox_->OnWheel = nullptr;
    paintBox_->OnGesture = nullptr;
}

void CanvasController::ZoomAbout(int percent, QPoint pos)
{
    const Point keep = view_.DeviceToCard(pos.x(), pos.y());
    SetZoom(percent);
    // Centred axes have nothing to scroll: the card stays in the middle.
    if (!hScrollBar_->isHidden())
        hScrollBar_->setValue(KeepPointPosition(keep.x, card_.CardWidth(), ZoomWidth, pos.x()));
    if (!vScrollBar_->isHidden())
        vScrollBar_->setValue(KeepPointPosition(keep.y, card_.CardHeight(), ZoomHeight, pos.y()));
}

void CanvasController::PaintClientWheel(QPoint pos, QPoint angleDelta, QPoint pixelDelta,
                                        Qt::KeyboardModifiers mods)
{
    if (Dragging)
        return;
    if (mods & Qt::ControlModifier) {
        const int delta = angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
        if (delta != 0)
            ZoomAbout(ScaledZoom(Zoom, WheelZoomFactor(delta)), pos);
        return;
    }
    // Shift turns a plain wheel sideways.
    if ((mods & Qt::ShiftModifier) && angleDelta.x() == 0 && pixelDelta.x() == 0) {
        angleDelta = {angleDelta.y(), 0};
        pixelDelta = {pixelDelta.y(), 0};
    }
    ScrollBy(hScrollBar_, angleDelta.x(), pixelDelta.x());
    ScrollBy(vScrollBar_, angleDelta.y(), pixelDelta.y());
}

void CanvasController::PaintClientPinch(QPoint pos, double scaleDelta)
{
    if (Dragging || scaleDelta == 0)
        return;
    const int percent = ScaledZoom(Zoom, 1 + scaleDelta);
    if (percent != Zoom)
        ZoomAbout(percent, pos);
}

bool CanvasController::PaintClientKeyDown(int key, Qt::KeyboardModifiers mods)
{
    // Keys with Ctrl or Alt are the menus' shortcuts.
    if (Dragging || (mods & ~(Qt::ShiftModifier | Qt::KeypadModifier)))
        return false;
    const int step = (mods & Qt::ShiftModifier) ? 10 : 1;
    switch (key) {
    case Qt::Key_Left: Nudge(-step, 0); return true;
    case Qt::Key_Right: Nudge(step, 0); return true;
    case Qt::Key_Up: Nudge(0, -step); return true;
    case Qt::Key_Down: Nudge(0, step); return true;
    case Qt::Key_Tab: SelectNeighbour((mods & Qt::ShiftModifier) ? -1 : 1); return true;
    case Qt::Key_Backtab: SelectNeighbour(-1); return true;
    case Qt::Key_Escape: ClearSelection(); return true;
    default: return false;
    }
}

void CanvasController::Nudge(int pixelsX, int pixelsY)
{
    if (!card_.GetSelected())
        return;
    const int32_t dx = NudgeDistance(pixelsX, view_.CardExtent.x, view_.DeviceExtent.x);
    const int32_t dy = NudgeDistance(pixelsY, view_.CardExtent.y, view_.DeviceExtent.y);
    nudging_ = true;
    card_.NudgeSelected(dx, dy, nudgeRun_);
    nudging_ = false;
    nudgeRun_ = true;
    nudgeTimer_->start(NudgeRunPauseMs);
}

void CanvasController::EndNudgeRun()
{
    nudgeRun_ = false;
    if (nudgeTimer_)
        nudgeTimer_->stop();
}

void CanvasController::SelectNeighbour(int direction)
{
    const int32_t objects = card_.Count() - 1; // places 1 .. objects
    if (objects < 1)
        return;
    int32_t next;
    if (!card_.GetSelected())
        next = direction > 0 ? 1 : objects; // from none: the bottom object, or the top one
    else
        next = (card_.SelectedIndex() - 1 + direction + objects) % objects + 1;
    // The old frame goes with a repaint of its area, the new one comes with its own.
    InvalidateSelection();
    card_.Select(next);
    InvalidateSelection();
}

void CanvasController::ClearSelection()
{
    InvalidateSelection();
    card_.ClearSelection();
    // Without a frame the pointer has no handle or inside to show.
    paintClient_->setCursor(Qt::ArrowCursor);
}

} // namespace morvaine
