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

    // Pointer inside the selection frame: the main window sets its own
    // "CROSSARROW" cursor here.
    QCursor FrameCursor{Qt::SizeAllCursor};

    // Hooks into the main window.
    std::function<void()> TitleChanged;              // the zoom changed: the caption must be rebuilt
    std::function<void(const CardObject&)> EditObject;     // double click on the selected object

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
