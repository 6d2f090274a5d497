// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/CardView.h"
#include "document/ObjManager.h"

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <functional>
#include <vector>

class QComboBox;
class QMenu;
class QScrollBar;
class QTimer;
class QWidget;

namespace morvaine {

class TPaintBox;

// The main window's canvas view and mouse interaction: zoom, scroll bars,
// painting the page and the card, the selection frame and dragging it.
// The main window owns the widgets and this controller; the arithmetic lives
// in ZoomMath.h so tests reach it without a window.
class CanvasController : public QObject {
    Q_OBJECT
public:
    CanvasController(ObjManager& card, CardView& view, QWidget* editPanel, TPaintBox* paintClient,
                     QScrollBar* hScrollBar, QScrollBar* vScrollBar, QComboBox* ratioComboBox, QMenu* popupMenu,
                     QObject* parent = nullptr);
    ~CanvasController() override;

    // Screen pixels per inch: the window's logical dots per inch.
    int PixelsPerInch = 96;

    int32_t ZoomWidth = 0;
    int32_t ZoomHeight = 0;
    bool InZoomChange = false;
    bool Dragging = false;
    bool SkipMouseDown = false;
    uint8_t DragHit = HitOutside;
    QPoint DownPos, LastPos;

    void SetZoom(int percent);
    void RatioComboBoxChange();
    void CmZoomInClick();
    void CmZoomOutClick();
    void CmFitInWindowClick();
    void HScrollBarChange();
    void VScrollBarChange();
    void InvalidateSelection();
    // Repaints what a change to the card touched.
    void CardChanged(const CardChange& change);
    // The current zoom as the combo box reads.
    int CurrentZoom() const;
    // Repaints the whole paint box (undo, a new card, ...).
    void InvalidateAll();

    // The zoom laid out last (the combo may still read what was typed).
    int Zoom = 100;
    // Zooms to a percentage keeping the card point under paint-box pixel
    // `pos` where it is, as far as the scroll bars allow.
    void ZoomAbout(int percent, QPoint pos);

    // Keyboard, wheel and pinch on the paint box (CanvasHabits.cpp). Keys
    // return true when taken.
    bool PaintClientKeyDown(int key, Qt::KeyboardModifiers mods);
    void PaintClientWheel(QPoint pos, QPoint angleDelta, QPoint pixelDelta, Qt::KeyboardModifiers mods);
    void PaintClientPinch(QPoint pos, double scaleDelta);
    // Arrow keys move the selection by this many screen pixels, ten with Shift.
    void Nudge(int pixelsX, int pixelsY);
    // Tab / Shift+Tab: the next object up the stack, or down; around at the ends.
    void SelectNeighbour(int direction);
    void ClearSelection();
    // Ends a run of nudges: the next one is a step of its own. A run also ends
    // with any other change of the card, a mouse press, and a pause.
    void EndNudgeRun();
    int NudgeRunPauseMs = 1000;

    // Pointer inside the selection frame: the main window sets its own
    // "CROSSARROW" cursor here.
    QCursor FrameCursor{Qt::SizeAllCursor};

    // Hooks into the main window.
    std::function<void()> TitleChanged;              // the zoom changed: the caption must be rebuilt
    std::function<void(const CardObject&)> EditObject;     // double click on the selected object
    // A right press inside the selected object: the menu of its commands
    // (the popup menu when it gives none).
    std::function<QMenu*()> ObjectMenu;

    // Mouse handlers (positions in paint-box pixels).
    void PaintClientMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint pos);
    void PaintClientMouseMove(Qt::MouseButtons buttons, QPoint pos);
    void PaintClientMouseUp(Qt::MouseButton button, QPoint pos);
    void PaintClientDblClick();

private:
    ObjManager& card_;
    CardView& view_;
    QWidget* editPanel_;
    TPaintBox* paintClient_;
    QScrollBar* hScrollBar_;
    QScrollBar* vScrollBar_;
    QComboBox* ratioComboBox_;
    QMenu* popupMenu_;
    QPointer<TPaintBox> paintBox_; // the callbacks are detached when this goes first
    int listener_ = 0;
    bool nudgeRun_ = false;
    bool nudging_ = false; // the change being announced is a nudge's own
    // Ends a run after a pause; a child named "NudgeRunTimer".
    QTimer* nudgeTimer_ = nullptr;

    void AttachHabits();
    void DetachHabits();

    void PaintClientPaint(Canvas& canvas, const QRect& area);
    // Repaints a card area (card units) and the handles around it.
    void InvalidateCardArea(const Rect& area);
    std::vector<int> ComboItems() const;
    void SetDragging(bool on);
    // Attaches View to the surface with its clip reset, for XOR steps.
    Canvas& AttachSurface();
    // The pixels the current frame and its handles cover.
    QRect FrameBounds() const;
    void SetFrameToSelection(const CardObject& o);
};

} // namespace morvaine
