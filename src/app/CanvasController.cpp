// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CanvasController.h"

#include "app/TPaintBox.h"
#include "document/PagePainter.h"
#include "document/ZoomMath.h"
#include "platform/BusyCursor.h"
#include "platform/NumberFormat.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QRegion>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace morvaine {

namespace {

// Copies one axis of a zoom layout onto a bar whose minimum the constructor fixed at 0; SetZoom
// calls it with the bar's signals blocked, so setValue does not reach the scroll handlers.
void ApplyAxis(QScrollBar* bar, const ScrollAxis& a)
{
    bar->setRange(0, a.maximum);
    bar->setValue(a.position);
    bar->setPageStep(a.largeChange);
    bar->setSingleStep(a.smallChange);
    bar->setVisible(a.visible);
}

// Handle numbers pair up across the frame, so 0 and 4, 1 and 5, 2 and 6, 3 and 7 share a resize
// cursor; any other hit code, such as inside or outside, gets the arrow.
Qt::CursorShape HandleCursor(int hit)
{
    switch (hit) {
    case 0:
    case 4: return Qt::SizeVerCursor;
    case 1:
    case 5: return Qt::SizeBDiagCursor;
    case 2:
    case 6: return Qt::SizeHorCursor;
    case 3:
    case 7: return Qt::SizeFDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

// The paint box reaches the card only through the callbacks set here, and the card reaches this
// controller only through the listener; paintBox_ is a guarded copy of paintClient_ that lets the
// destructor tell whether the paint box is still alive.
CanvasController::CanvasController(ObjManager& card, CardView& view, QWidget* editPanel, TPaintBox* paintClient,
                                   QScrollBar* hScrollBar, QScrollBar* vScrollBar, QComboBox* ratioComboBox,
                                   QMenu* popupMenu, QObject* parent)
    : QObject(parent), card_(card), view_(view), editPanel_(editPanel), paintClient_(paintClient),
      hScrollBar_(hScrollBar), vScrollBar_(vScrollBar), ratioComboBox_(ratioComboBox), popupMenu_(popupMenu),
      paintBox_(paintClient)
{
    hScrollBar_->setMinimum(0);
    vScrollBar_->setMinimum(0);
    paintClient_->OnPaint = [this](Canvas& canvas, const QRect& area) { PaintClientPaint(canvas, area); };
    paintClient_->OnMouseDown = [this](QMouseEvent* e) {
        PaintClientMouseDown(e->button(), e->modifiers(), e->position().toPoint());
    };
    paintClient_->OnMouseMove = [this](QMouseEvent* e) { PaintClientMouseMove(e->buttons(), e->position().toPoint()); };
    paintClient_->OnMouseUp = [this](QMouseEvent* e) { PaintClientMouseUp(e->button(), e->position().toPoint()); };
    paintClient_->OnDoubleClick = [this](QMouseEvent* e) {
        if (e->button() == Qt::LeftButton)
            PaintClientDblClick();
    };
    // The listener id is kept so the destructor can remove exactly this listener.
    listener_ = card_.AddListener([this](const CardChange& change) { CardChanged(change); });
    // Adds the key, wheel and pinch callbacks and the nudge-run timer.
    AttachHabits();
}

CanvasController::~CanvasController()
{
    card_.RemoveListener(listener_);
    // Ends a drag still under way, so the blank override cursor it pushed is popped.
    SetDragging(false);
    // Null when the paint box was destroyed first; its callbacks then need no clearing.
    if (paintBox_) {
        paintBox_->OnPaint = nullptr;
        paintBox_->OnMouseDown = paintBox_->OnMouseMove = paintBox_->OnMouseUp = paintBox_->OnDoubleClick = nullptr;
        DetachHabits();
    }
    view_.canvas = nullptr; // it drew into the paint box's surface
}

// ---- zoom and scrolling ----

void CanvasController::SetZoom(int percent)
{
    const int32_t cw = card_.CardWidth(), ch = card_.CardHeight();
    // Both extents are recomputed from the card size, so a new card size takes effect on the next
    // SetZoom.
    ZoomWidth = ZoomedLength(PixelsPerInch, cw, percent);
    ZoomHeight = ZoomedLength(PixelsPerInch, ch, percent);
    // The layout is computed from the current scroll values, so the visible part stays put where
    // the bars allow.
    const ZoomLayout l = LayoutZoom(editPanel_->width(), editPanel_->height(), ZoomWidth, ZoomHeight, cw, ch,
                                    hScrollBar_->value(), vScrollBar_->value());
    paintClient_->setGeometry(0, 0, l.paintWidth, l.paintHeight);
    {
        // The mapping below already follows the kept positions.
        const QSignalBlocker hb(hScrollBar_), vb(vScrollBar_);
        hScrollBar_->setGeometry(0, l.paintHeight, l.paintWidth, HScrollBarHeight);
        ApplyAxis(hScrollBar_, l.h);
        vScrollBar_->setGeometry(l.paintWidth, 0, VScrollBarWidth, l.paintHeight);
        ApplyAxis(vScrollBar_, l.v);
    }
    l.ApplyTo(view_);
    Zoom = percent;
    // A change typed into the combo box sets InZoomChange, so the text being typed is left alone;
    // otherwise the combo shows the new percent, with its signals blocked so RatioComboBoxChange
    // is not re-entered.
    if (!InZoomChange) {
        const QSignalBlocker b(ratioComboBox_);
        ratioComboBox_->setEditText(QString::number(percent) + QLatin1Char('%'));
    }
    if (TitleChanged)
        TitleChanged();
    InvalidateAll();
}

int CanvasController::CurrentZoom() const
{
    // The combo text may carry a "%" sign, so only the integer it starts with counts.
    return LeadingInteger(ratioComboBox_->currentText().toStdString());
}

std::vector<int> CanvasController::ComboItems() const
{
    // One zoom value per combo entry, in list order; the zoom-in and zoom-out steps are picked
    // from these.
    std::vector<int> items;
    for (int i = 0; i < ratioComboBox_->count(); ++i)
        items.push_back(LeadingInteger(ratioComboBox_->itemText(i).toStdString()));
    return items;
}

void CanvasController::RatioComboBoxChange()
{
    if (InZoomChange)
        return;
    // A typed value is clamped before use; the flag makes SetZoom skip rewriting the combo text.
    const int percent = ClampZoom(CurrentZoom());
    InZoomChange = true;
    SetZoom(percent);
    InZoomChange = false;
}

void CanvasController::CmZoomInClick()
{
    // The step functions give no value when there is no further step, and the zoom then stays.
    if (const auto next = ZoomInStep(CurrentZoom(), ComboItems()))
        SetZoom(*next);
}

void CanvasController::CmZoomOutClick()
{
    if (const auto next = ZoomOutStep(CurrentZoom(), ComboItems()))
        SetZoom(*next);
}

void CanvasController::CmFitInWindowClick()
{
    // Fits the card into the paint client's present size at the screen's dots per inch.
    SetZoom(FitPercent(paintClient_->width(), paintClient_->height(), PixelsPerInch, card_.CardWidth(),
                       card_.CardHeight()));
}

void CanvasController::HScrollBarChange()
{
    // Only the origin moves: a scroll changes what part of the card is shown, not its scale.
    view_.CardOrigin.x = ScrolledCardOrigin(card_.CardWidth(), hScrollBar_->value(), ZoomWidth);
    InvalidateAll();
}

void CanvasController::VScrollBarChange()
{
    view_.CardOrigin.y = ScrolledCardOrigin(card_.CardHeight(), vScrollBar_->value(), ZoomHeight);
    InvalidateAll();
}

void CanvasController::InvalidateAll()
{
    paintClient_->Invalidate();
}

void CanvasController::InvalidateCardArea(const Rect& r)
{
    if (r.IsEmpty())
        return;
    // Both corners are mapped and then ordered with min and max, so the rectangle comes out right
    // whichever way the mapping runs.
    const Point p1 = view_.CardToDevice(r.Left, r.Top);
    const Point p2 = view_.CardToDevice(r.Right, r.Bottom);
    // The margin covers the handles, which reach 2 pixels beyond the frame.
    const int64_t l = std::min(p1.x, p2.x) - 2, t = std::min(p1.y, p2.y) - 2;
    // QRect's bottom-right corner is inclusive, hence +3 and then -1 below: for a frame spanning
    // device x 10 to 50, l is 8 and the rect runs 8 to 52, two pixels each side.
    const int64_t rr = std::max(p1.x, p2.x) + 3, b = std::max(p1.y, p2.y) + 3;
    // Clamping to the range -1 to 2^30 keeps the 64-bit values inside int; an area wholly off the
    // left or top edge collapses to an empty rect and nothing is invalidated.
    auto fit = [](int64_t v) { return int(std::clamp<int64_t>(v, -1, 1 << 30)); };
    const QRect area(QPoint(fit(l), fit(t)), QPoint(fit(rr) - 1, fit(b) - 1));
    if (!area.isEmpty())
        paintClient_->Invalidate(area);
}

void CanvasController::InvalidateSelection()
{
    const CardObject* o = card_.GetSelected();
    if (!o)
        return;
    // Left plus width is summed in 64 bits before narrowing, so a large object does not overflow
    // int32.
    InvalidateCardArea({o->Left, o->Top, int32_t(int64_t(o->Left) + o->Width), int32_t(int64_t(o->Top) + o->Height)});
}

void CanvasController::CardChanged(const CardChange& change)
{
    // Any change not made by a nudge ends the nudge run, so the next nudge starts a run of its
    // own.
    if (!nudging_)
        EndNudgeRun();
    switch (change.Kind) {
    case CardChangeKind::Whole:
    case CardChangeKind::CardSize:
    case CardChangeKind::Background: InvalidateAll(); break;
    // The frame of a new selection is drawn by the mouse handling itself.
    case CardChangeKind::Selection:
    case CardChangeKind::Modified: break;
    default: InvalidateCardArea(change.Area); break;
    }
}

// ---- painting ----

void CanvasController::PaintClientPaint(Canvas& canvas, const QRect& area)
{
    BusyCursor busy;
    // Around the page and its shadow the panel's texture shows.
    const Rect p = PageRect(view_);
    const QRect page(QPoint(p.Left, p.Top), QPoint(p.Right - 1, p.Bottom - 1));
    const QRect shadowRight(QPoint(p.Right, p.Top + 6), QPoint(p.Right + 5, p.Bottom - 1));
    const QRect shadowBottom(QPoint(p.Left + 6, p.Bottom), QPoint(p.Right + 5, p.Bottom + 5));
    // Subtracting the page and its two shadow strips leaves the rectangles that show the backdrop;
    // the strips start 6 pixels in and are 6 pixels wide.
    for (const QRect& rest : QRegion(area) - page - shadowRight - shadowBottom)
        paintClient_->PaintBackdrop(rest);
    // During a drag the frame being dragged is the one on the surface: the
    // next step erases it, so a repaint must draw that one.
    PaintPage(canvas, view_, card_, Dragging);
}

// ---- mouse ----

void CanvasController::SetDragging(bool on)
{
    // Returning early keeps each setOverrideCursor matched by exactly one restoreOverrideCursor.
    if (on == Dragging)
        return;
    Dragging = on;
    // The XOR frame stands for the pointer while dragging.
    if (on)
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

Canvas& CanvasController::AttachSurface()
{
    Canvas& canvas = paintClient_->SurfaceCanvas();
    // The clip is reset so an XOR step draws the whole frame, not just the last repainted area.
    canvas.ResetClip();
    view_.canvas = &canvas;
    return canvas;
}

QRect CanvasController::FrameBounds() const
{
    // The box spans every handle and grows by 2 pixels on each side, matching the margin
    // InvalidateCardArea adds.
    int x0 = view_.Handles[0].x, x1 = x0, y0 = view_.Handles[0].y, y1 = y0;
    for (const Point& h : view_.Handles) {
        x0 = std::min(x0, h.x);
        x1 = std::max(x1, h.x);
        y0 = std::min(y0, h.y);
        y1 = std::max(y1, h.y);
    }
    return QRect(QPoint(x0 - 2, y0 - 2), QPoint(x1 + 2, y1 + 2));
}

void CanvasController::SetFrameToSelection(const CardObject& o)
{
    // The far edges are summed in 64 bits before narrowing, as in InvalidateSelection.
    view_.SetFrame(o.Left, o.Top, int32_t(int64_t(o.Left) + o.Width), int32_t(int64_t(o.Top) + o.Height));
}

void CanvasController::PaintClientMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos)
{
    // The zoom combo box must stop receiving keys.
    paintClient_->setFocus(Qt::MouseFocusReason);
    EndNudgeRun();
    // A drag needs the left button, a press that is not a double click's second, and at least one
    // object past place 0, the places SelectNeighbour walks.
    if (button == Qt::LeftButton && !SkipMouseDown && card_.Count() >= 2) {
        // After Escape no frame is on the surface: nothing to erase or hit.
        const bool framed = card_.GetSelected() != nullptr;
        SetDragging(true);
        AttachSurface();
        const Point p = view_.DeviceToCard(pos.x(), pos.y());
        // Without a selection no frame is hit-tested and the press counts as outside.
        DragHit = uint8_t(framed ? view_.FrameHitTest(p.x, p.y) : HitOutside);
        DownPos = LastPos = pos;
        const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
        // The press selects anew when it lands outside the frame, when Shift is held, or inside
        // where another object covers the selection and Ctrl is not held; a press on a handle, or
        // inside an uncovered selection, drags the current frame.
        if ((DragHit == HitInside && card_.IsSelectionCoveredAt(p.x, p.y) && !ctrl) || DragHit == HitOutside || shift) {
            const QRect before = framed ? FrameBounds() : QRect();
            if (framed)
                view_.DrawFrame();
            if (!card_.SelectAt(p.x, p.y, shift))
                SetDragging(false); // the top object is selected; no drag follows
            SetFrameToSelection(*card_.GetSelected());
            view_.DrawFrame();
            // The hit is retested against the new frame, so a drag that follows moves the new
            // selection.
            DragHit = uint8_t(view_.FrameHitTest(p.x, p.y));
            // Both the old and the new frame area are flushed, so the erase and the new frame
            // reach the screen.
            paintClient_->Flush(before);
            paintClient_->Flush(FrameBounds());
        }
    } else if (button == Qt::RightButton && !Dragging && popupMenu_) {
        QMenu* menu = popupMenu_;
        const Point p = view_.DeviceToCard(pos.x(), pos.y());
        // Right and bottom edges are exclusive, and the far edges are computed in 64 bits.
        if (const CardObject* o = card_.GetSelected(); o && ObjectMenu && p.x >= o->Left && p.y >= o->Top &&
                                                        p.x < int64_t(o->Left) + o->Width &&
                                                        p.y < int64_t(o->Top) + o->Height)
            if (QMenu* own = ObjectMenu())
                menu = own;
        menu->popup(paintClient_->mapToGlobal(pos));
    }
    // Cleared on every press, so only the press right after a double click is skipped.
    SkipMouseDown = false;
}

void CanvasController::PaintClientMouseMove(Qt::MouseButtons, QPoint pos)
{
    if (Dragging) {
        AttachSurface();
        // With no frame under the press nothing moves, yet the drag stays on until release.
        if (DragHit == HitOutside)
            return;
        // Only the frame moves: erase it, draw it at its new place.
        const QRect before = FrameBounds();
        view_.DrawFrame();
        const Point now = view_.DeviceToCard(pos.x(), pos.y()), last = view_.DeviceToCard(LastPos.x(), LastPos.y());
        // The step is the card-unit difference between the last and the present pointer positions,
        // and the frame accumulates it move by move; DragRect moves the whole frame or just the
        // grabbed handle's edges, as DragHit says.
        const Rect r = DragRect(view_.Frame, now.x - last.x, now.y - last.y, DragHit);
        view_.SetFrame(r.Left, r.Top, r.Right, r.Bottom);
        view_.DrawFrame();
        LastPos = pos;
        paintClient_->Flush(before);
        paintClient_->Flush(FrameBounds());
        return;
    }
    if (!card_.GetSelected())
        return;
    const Point p = view_.DeviceToCard(pos.x(), pos.y());
    // Without a drag only the cursor follows the pointer: the move cursor inside the frame, a
    // resize cursor over a handle.
    const int hit = view_.FrameHitTest(p.x, p.y);
    if (hit == HitInside)
        paintClient_->setCursor(FrameCursor);
    else
        paintClient_->setCursor(HandleCursor(hit));
}

void CanvasController::PaintClientMouseUp(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton || !Dragging)
        return;
    // The drag ends before the card changes, so the pointer is back even when the change below
    // fails.
    SetDragging(false);
    AttachSurface();
    const Point now = view_.DeviceToCard(pos.x(), pos.y()), last = view_.DeviceToCard(LastPos.x(), LastPos.y());
    const QRect drawn = FrameBounds();
    if (DragHit == HitInside) {
        // An unmoved click changes nothing and leaves the XOR frame on the surface, since it
        // matches the selection.
        if (pos == DownPos)
            return; // a click moves nothing
        // The frame already stands at LastPos, so only the step from there to the release point is
        // added.
        const int32_t left = view_.Frame.Left + (now.x - last.x), top = view_.Frame.Top + (now.y - last.y);
        card_.MoveSelected(left, top);
        paintClient_->Invalidate(drawn); // where the last XOR frame is, if the release moved on
    } else if (DragHit < HitHandleCount) {
        // The XOR frame is erased before the new bounds are set.
        view_.DrawFrame();
        paintClient_->Flush(drawn);
        const Rect r = DragRect(view_.Frame, now.x - last.x, now.y - last.y, DragHit);
        if (!IsUsableBounds(r))
            return; // unchanged; the frame stays erased until the next paint
        card_.SetSelectedBounds(r);
    }
}

void CanvasController::PaintClientDblClick()
{
    if (const CardObject* o = card_.GetSelected(); o && EditObject)
        EditObject(*o);
    // The second press of the double click follows and must start no drag.
    SkipMouseDown = true;
}

} // namespace morvaine
