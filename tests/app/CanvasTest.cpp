// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CanvasController.h"
#include "app/TPaintBox.h"
#include "document/ZoomMath.h"
#include "platform/NumberFormat.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace morvaine;

namespace {

// The canvas part of the main window without the window: an edit panel with
// the paint box and both bars, a zoom combo and a popup menu.
struct Harness {
    QWidget panel;
    QWidget toolbar;
    TPaintBox* box;
    QScrollBar* hbar;
    QScrollBar* vbar;
    QComboBox* combo;
    QMenu* menu;
    ObjManager card;
    CardView view;
    // Declared after card and view, so it is destroyed before them and before the widgets it was
    // given.
    std::unique_ptr<CanvasController> ctl;
    int titles = 0;
    std::vector<QRect> painted;
    const CardObject* edited = nullptr;

    explicit Harness(QSize size = {800, 600})
    {
        panel.resize(size);
        box = new TPaintBox(&panel);
        box->Backdrop = QBrush(QColor(0, 128, 128));
        hbar = new QScrollBar(Qt::Horizontal, &panel);
        vbar = new QScrollBar(Qt::Vertical, &panel);
        combo = new QComboBox(&toolbar);
        combo->setEditable(true);
        combo->addItems({"25%", "50%", "75%", "100%", "200%", "300%", "400%"});
        combo->setEditText("100%");
        menu = new QMenu(&panel);
        menu->addAction("&Undo");
        ctl = std::make_unique<CanvasController>(card, view, &panel, box, hbar, vbar, combo, menu);
        // Counts every title change so the zoom tests can tell a real zoom step from a call that
        // changed nothing.
        ctl->TitleChanged = [this] { ++titles; };
        // Keeps the address of the object handed over, so a test can compare it with the pointer
        // AddImage returned.
        ctl->EditObject = [this](const CardObject& o) { edited = &o; };
        // The bars drive the view only through these connections, so setValue on a bar moves
        // CardOrigin in the tests below.
        QObject::connect(hbar, &QScrollBar::valueChanged, ctl.get(), &CanvasController::HScrollBarChange);
        QObject::connect(vbar, &QScrollBar::valueChanged, ctl.get(), &CanvasController::VScrollBarChange);
        // Record what each paint was asked to cover.
        auto paint = box->OnPaint;
        box->OnPaint = [this, paint](Canvas& c, const QRect& area) {
            painted.push_back(area);
            paint(c, area);
        };
        panel.show();
        // QVERIFY returns from the constructor on failure, so a harness whose panel never got
        // exposed is left without a shown paint box.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
    }
    // Runs the event loop several times, because handling one round of events can post more, such
    // as a repaint queued after an invalidate.
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Masks off the alpha byte of the surface pixel, so pixels are compared as plain 0xRRGGBB
    // values.
    uint32_t Pixel(int x, int y) const { return box->Surface().pixel(x, y) & 0xFFFFFF; }
};

// A 600 x 500 card shown one card unit to a pixel, its corner at (20, 20),
// with A (50, 50, 200 x 100), B over A's right part, and C apart on top.
struct MouseHarness : Harness {
    static constexpr int Off = 20;
    CardObject *a, *b, *c;
    MouseHarness()
    {
        // The three images get the indices 1, 2 and 3 in the order they are added, as the
        // SelectedIndex checks below show; C, added last, starts out selected.
        card.SetCardSize(600, 500);
        a = AddImage(50, 50, 200, 100, 0xFF0000);
        b = AddImage(100, 80, 100, 100, 0x00FF00);
        c = AddImage(300, 300, 50, 50, 0x0000FF);
        // Clearing undo and the modified flag after the adds lets the tests check that a click
        // changes neither.
        card.ClearUndo();
        card.SetModified(false);
        ctl->SetZoom(100);
        // With both extents equal to 600 x 500 the view maps one card unit to one device pixel
        // whatever the zoom, and only the 20-pixel offset separates the two spaces.
        view.DeviceOrigin = {Off, Off};
        view.DeviceExtent = view.CardExtent = {600, 500};
        view.CardOrigin = {0, 0};
        // Forces a full repaint and settles, so the surface already shows the page and C's frame
        // when a test starts.
        ctl->InvalidateAll();
        Settle();
    }
    // A 2 x 2 picture of one colour stretched to the given bounds is enough to test hits and
    // pixels; the card takes ownership, and the returned raw pointer stays valid while the card
    // holds the object.
    CardObject* AddImage(int l, int t, int w, int h, uint32_t rgb)
    {
        auto o = std::make_unique<ImageObject>();
        o->Picture = Dib(2, 2, 24);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                o->Picture.SetPixel(x, y, PixelToColorRef(rgb));
        o->Left = l, o->Top = t, o->Width = w, o->Height = h;
        CardObject* raw = o.get();
        card.Add(std::move(o));
        return raw;
    }
    // Card to device: card (60, 60) is device (80, 80).
    static QPoint Dev(int x, int y) { return {x + Off, y + Off}; }
    // Down, Move and Up call the controller's handlers directly, leaving out the paint box's own
    // event path; only Click settles afterwards.
    void Down(int x, int y, Qt::KeyboardModifiers mods = {})
    {
        ctl->PaintClientMouseDown(Qt::LeftButton, mods, Dev(x, y));
    }
    void Move(int x, int y) { ctl->PaintClientMouseMove(Qt::LeftButton, Dev(x, y)); }
    void Up(int x, int y) { ctl->PaintClientMouseUp(Qt::LeftButton, Dev(x, y)); }
    void Click(int x, int y, Qt::KeyboardModifiers mods = {})
    {
        Down(x, y, mods);
        Up(x, y);
        Settle();
    }
    static QList<int> Bounds(const CardObject* o) { return {o->Left, o->Top, o->Width, o->Height}; }
};

} // namespace

class CanvasTest : public QObject {
    Q_OBJECT
private slots:
    void ZoomLaysOutPaintBoxAndBars();
    void TypedZoomIsClampedAndKept_data();
    void TypedZoomIsClampedAndKept();
    void ZoomStepsFollowTheCombo_data();
    void ZoomStepsFollowTheCombo();
    void FitIgnoresTheComboRange();
    void PaintsPageShadowBorderAndFrame();
    void InvalidateSelectionRepaintsOnlyItsArea();
    void ClickSelects_data();
    void ClickSelects();
    void DragMovesWithUndo();
    void DragStepOnlyMovesTheFrame();
    void CornerDragKeepsAspect();
    void HandleDraggedPastTheOppositeEdgeChangesNothing();
    void ShiftClickWalksDownAndWraps();
    void CtrlClickDragsACoveredObject();
    void DoubleClickGuardsTheSecondPress();
    void RightButtonPopsUpWithoutSelecting();
    void HoverCursorFollowsTheHitCode_data();
    void HoverCursorFollowsTheHitCode();
};

void CanvasTest::ZoomLaysOutPaintBoxAndBars()
{
    Harness h;
    h.ctl->SetZoom(100);
    // At 100% ZoomWidth equals ZoomedLength(96, 1000, 100), as the typed-zoom test checks for
    // every zoom.
    QCOMPARE(h.ctl->ZoomWidth, 377);
    QCOMPARE(h.ctl->ZoomHeight, 566);
    QCOMPARE(h.box->geometry(), QRect(0, 0, 800, 600));
    QVERIFY(!h.hbar->isVisibleTo(&h.panel) && !h.vbar->isVisibleTo(&h.panel));
    QCOMPARE(h.combo->currentText(), QString("100%"));
    QCOMPARE(h.titles, 1);
    // The page is centred in the box: (800 - 377) / 2 = 211 and (600 - 566) / 2 = 17.
    QCOMPARE(h.view.DeviceOrigin, (Point{211, 17}));

    // Both overflow: the paint box gives up room to both bars.
    h.ctl->SetZoom(400);
    // The box loses 18 pixels of width to the vertical bar and 17 of height to the horizontal one:
    // 800 - 18 = 782, 600 - 17 = 583.
    QCOMPARE(h.box->geometry(), QRect(0, 0, 782, 583));
    QCOMPARE(h.hbar->geometry(), QRect(0, 583, 782, 17));
    QCOMPARE(h.vbar->geometry(), QRect(782, 0, 18, 583));
    QVERIFY(h.hbar->isVisibleTo(&h.panel) && h.vbar->isVisibleTo(&h.panel));
    QCOMPARE(h.ctl->ZoomWidth, 1511);
    // The bar covers the zoomed width less what the box shows: 1511 - 782 = 729.
    QCOMPARE(h.hbar->maximum(), 1511 - 782);
    QCOMPARE(h.hbar->pageStep(), 729);
    QCOMPARE(h.hbar->singleStep(), 72);
    QCOMPARE(h.combo->currentText(), QString("400%"));
    h.hbar->setValue(500);
    // Bar values are zoomed pixels, which the view maps back to card units: 1000 * 500 / 1511 =
    // 330.
    QCOMPARE(h.view.CardOrigin.x, 1000 * 500 / 1511);
    // The visible card width follows the same ratio: 1000 * 782 / 1511 = 517.
    QCOMPARE(h.view.CardExtent.x, 1000 * 782 / 1511);

    // Zooming back keeps the position only up to the new maximum.
    h.ctl->SetZoom(200);
    QCOMPARE(h.hbar->value(), 782 - 755); // |755 - 782|

    // Only the width overflows: only the horizontal bar shows.
    h.panel.resize(390, 600);
    // The box keeps the full 390 width but loses 17 rows to the horizontal bar, and 566 rows still
    // fit in the 583 left, so the vertical bar stays hidden.
    h.ctl->SetZoom(100);
    QVERIFY(h.hbar->isVisibleTo(&h.panel));
    QVERIFY(!h.vbar->isVisibleTo(&h.panel));
    QCOMPARE(h.box->size(), QSize(390, 583));
}

void CanvasTest::TypedZoomIsClampedAndKept_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("zoom");
    QTest::newRow("item") << "200%" << 200;
    // Below the smallest allowed zoom the value is raised to 10, and text with no leading number
    // ends up at 10 as well.
    QTest::newRow("too small") << "5%" << 10;
    QTest::newRow("letters") << "abc" << 10;
    // Without a percent sign the leading number is still read, and anything above 1600 is lowered
    // to 1600.
    QTest::newRow("too large") << "5000" << 1600;
}

void CanvasTest::TypedZoomIsClampedAndKept()
{
    QFETCH(QString, typed);
    QFETCH(int, zoom);
    Harness h;
    h.combo->setEditText(typed);
    h.ctl->RatioComboBoxChange();
    QCOMPARE(h.ctl->ZoomWidth, ZoomedLength(96, 1000, zoom));
    // The clamped value is applied while the combo keeps the text exactly as typed.
    QCOMPARE(h.combo->currentText(), typed);
    // The re-entrancy flag must be cleared again, or later combo changes would be ignored.
    QVERIFY(!h.ctl->InZoomChange);
}

void CanvasTest::ZoomStepsFollowTheCombo_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("in");
    QTest::addColumn<QString>("after");
    // A zoom between two combo items steps to the next item in the given direction: from 87 in to
    // 100, out to 75.
    QTest::newRow("87 in") << "87%" << true << "100%";
    QTest::newRow("87 out") << "87%" << false << "75%";
    // At either end of the item list a step in that direction does nothing.
    QTest::newRow("400 in") << "400%" << true << "400%";
    QTest::newRow("25 out") << "25%" << false << "25%";
    // A zoom above every item steps out to the largest item, 400.
    QTest::newRow("1600 out") << "1600%" << false << "400%";
}

void CanvasTest::ZoomStepsFollowTheCombo()
{
    QFETCH(QString, start);
    QFETCH(bool, in);
    QFETCH(QString, after);
    Harness h;
    // LeadingInteger reads the number before the percent sign, so "87%" gives 87.
    h.ctl->SetZoom(LeadingInteger(start.toStdString()));
    const int titles = h.titles;
    in ? h.ctl->CmZoomInClick() : h.ctl->CmZoomOutClick();
    QCOMPARE(h.combo->currentText(), after);
    QCOMPARE(h.ctl->ZoomWidth, ZoomedLength(96, 1000, LeadingInteger(after.toStdString())));
    // No step: nothing happens at all.
    QCOMPARE(h.titles, titles + (after == start ? 0 : 1));
}

void CanvasTest::FitIgnoresTheComboRange()
{
    Harness h;
    h.ctl->SetZoom(100);
    h.ctl->CmFitInWindowClick();
    // For the 800 x 600 panel the 1500-unit height decides the fit, giving 102%, a value not among
    // the combo items.
    QCOMPARE(h.combo->currentText(), QString("102%"));
    QCOMPARE(h.ctl->ZoomHeight, ZoomedLength(96, 1500, 102));

    // A paint box narrower than the vertical bar fits at 1%; the next
    // resize brings it to the combo's smallest zoom.
    h.panel.resize(15, 600);
    h.ctl->SetZoom(100);
    // Fitting is computed without the combo's limits, so a box narrower than the vertical bar
    // yields 1%, below the 10 that typed values are raised to.
    h.ctl->CmFitInWindowClick();
    QCOMPARE(h.combo->currentText(), QString("1%"));
    QCOMPARE(h.ctl->ZoomWidth, ZoomedLength(96, 1000, 1));
    // Reading the combo again applies the clamp to the "1%" that fitting left there, bringing the
    // zoom to 10.
    h.ctl->RatioComboBoxChange();
    QCOMPARE(h.ctl->ZoomWidth, ZoomedLength(96, 1000, 10));
}

void CanvasTest::PaintsPageShadowBorderAndFrame()
{
    MouseHarness h;
    // Page (20, 20) .. (620, 520); C at (320, 320) .. (370, 370) is selected.
    QCOMPARE(h.Pixel(5, 5), 0x008080u);       // backdrop
    QCOMPARE(h.Pixel(622, 22), 0x008080u);    // the right shadow starts 6 pixels down
    QCOMPARE(h.Pixel(622, 26), 0x000000u);
    QCOMPARE(h.Pixel(625, 300), 0x000000u);
    QCOMPARE(h.Pixel(25, 523), 0x008080u);    // the bottom shadow starts 6 pixels in
    QCOMPARE(h.Pixel(26, 520), 0x000000u);
    QCOMPARE(h.Pixel(625, 525), 0x000000u);   // its far corner
    QCOMPARE(h.Pixel(626, 300), 0x008080u);
    QCOMPARE(h.Pixel(20, 20), 0x000000u);     // dotted border, first dot
    QCOMPARE(h.Pixel(21, 20), 0xFFFFFFu);     // ... then a gap
    // The border's far corner sits at (619, 519), one pixel inside the page's far edge at (620,
    // 520).
    QCOMPARE(h.Pixel(619, 519), 0x000000u);   // its last corner is one pixel inside
    QCOMPARE(h.Pixel(400, 400), 0xFFFFFFu);   // page
    QCOMPARE(h.Pixel(90, 90), 0xFF0000u);     // A
    QCOMPARE(h.Pixel(150, 150), 0x00FF00u);   // B over A
    QCOMPARE(h.Pixel(345, 345), 0x0000FFu);   // C
    // Frame handles invert what lies under them: blue C turns yellow and the white page around it
    // turns black.
    QCOMPARE(h.Pixel(322, 322), 0xFFFF00u);   // the frame's top-left handle inverts C
    QCOMPARE(h.Pixel(318, 318), 0x000000u);   // ... and the page
}

void CanvasTest::InvalidateSelectionRepaintsOnlyItsArea()
{
    MouseHarness h;
    // Only paints requested after this point are recorded.
    h.painted.clear();
    const QImage before = h.box->Surface();
    h.ctl->InvalidateSelection();
    h.Settle();
    // C spans (320, 320) .. (370, 370) on the device: 2 pixels more each side, 3 at the far ones.
    QCOMPARE(h.painted, (std::vector<QRect>{QRect(QPoint(318, 318), QPoint(372, 372))}));
    // Repainting the same area leaves the surface unchanged.
    QCOMPARE(h.box->Surface(), before);
}

void CanvasTest::ClickSelects_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("selected");
    QTest::newRow("A alone") << QPoint(60, 60) << 1;
    QTest::newRow("B over A") << QPoint(150, 120) << 2;
    // A click on empty card, or outside the card, selects the top object, index 3, rather than
    // clearing the selection.
    QTest::newRow("empty card: top object") << QPoint(500, 100) << 3;
    QTest::newRow("outside the card: top object") << QPoint(-10, -10) << 3;
}

void CanvasTest::ClickSelects()
{
    QFETCH(QPoint, at);
    QFETCH(int, selected);
    MouseHarness h;
    h.Click(60, 60); // start from A
    h.Click(at.x(), at.y());
    QCOMPARE(h.card.SelectedIndex(), selected);
    // A plain click must not leave a drag running or record an undo step.
    QVERIFY(!h.ctl->Dragging);
    QVERIFY(!h.card.CanUndo());
    QVERIFY(!h.card.Modified());
    QCOMPARE(MouseHarness::Bounds(h.a), (QList<int>{50, 50, 200, 100}));
}

void CanvasTest::DragMovesWithUndo()
{
    MouseHarness h;
    // Through the paint box's own mouse events.
    QTest::mousePress(h.box, Qt::LeftButton, {}, h.Dev(60, 60));
    QVERIFY(h.ctl->Dragging);
    // While a drag runs the cursor is overridden with a blank one; the release must remove the
    // override completely.
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    QTest::mouseRelease(h.box, Qt::LeftButton, {}, h.Dev(60, 60));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!h.card.CanUndo()); // a click moves nothing

    QTest::mousePress(h.box, Qt::LeftButton, {}, h.Dev(60, 60));
    QTest::mouseMove(h.box, h.Dev(75, 70));
    QTest::mouseMove(h.box, h.Dev(90, 80));
    QTest::mouseRelease(h.box, Qt::LeftButton, {}, h.Dev(90, 80));
    h.Settle();
    // Dragged from (60, 60) to (90, 80), A moves by (30, 20): from (50, 50) to (80, 70), size
    // unchanged.
    QCOMPARE(MouseHarness::Bounds(h.a), (QList<int>{80, 70, 200, 100}));
    QCOMPARE(h.card.UndoKind(), uint8_t(UndoMove));
    // The surface is checked after the release, so the card has been repainted with A at its new
    // place.
    QCOMPARE(h.Pixel(h.Dev(85, 75).x(), h.Dev(85, 75).y()), 0xFF0000u);  // repainted at its new place
    QCOMPARE(h.Pixel(h.Dev(60, 60).x(), h.Dev(60, 60).y()), 0xFFFFFFu);  // and gone from the old one
    h.card.Undo();
    QCOMPARE(MouseHarness::Bounds(h.a), (QList<int>{50, 50, 200, 100}));
}

void CanvasTest::DragStepOnlyMovesTheFrame()
{
    MouseHarness h;
    h.Click(60, 60);
    const QImage rest = h.box->Surface();
    h.painted.clear();
    h.Down(60, 60);
    // While dragging nothing is repainted through OnPaint; only the frame drawn on the surface
    // changes.
    h.Move(70, 65);
    h.Move(140, 90);
    h.Settle();
    QVERIFY(h.painted.empty());
    QVERIFY(h.box->Surface() != rest);
    // Back at the start the frame is exactly where it was drawn by the paint.
    h.Move(60, 60);
    h.Settle();
    // Drawing the frame at a place and back restores the surface exactly, so each step takes away
    // the frame of the previous one before drawing the next.
    QCOMPARE(h.box->Surface(), rest);
    QVERIFY(h.painted.empty());
    h.Up(60, 60);
    // A drag that ends where it started records no undo step.
    QVERIFY(!h.card.CanUndo());
}

void CanvasTest::CornerDragKeepsAspect()
{
    MouseHarness h;
    h.Click(60, 60);
    // Bottom-right handle of A at (250, 150): 10 right and 10 down.
    h.Down(250, 150);
    // A press on the bottom-right handle is hit code 3.
    QCOMPARE(int(h.ctl->DragHit), 3);
    h.Move(260, 160);
    h.Up(260, 160);
    // The aspect ratio of 2:1 is kept: the height grows from 100 to 110 and the width follows from
    // 200 to 220, rather than to 210 as the pointer alone would give.
    QCOMPARE(MouseHarness::Bounds(h.a), (QList<int>{50, 50, 220, 110}));
    QCOMPARE(h.card.UndoKind(), uint8_t(UndoBounds));
}

void CanvasTest::HandleDraggedPastTheOppositeEdgeChangesNothing()
{
    MouseHarness h;
    h.Click(60, 60);
    h.Down(150, 50); // top centre of A
    // A press on the top-centre handle is hit code 0.
    QCOMPARE(int(h.ctl->DragHit), 0);
    h.Move(150, 120);
    h.Move(150, 200);
    // The top edge is pulled past the bottom edge at 150, which would leave a negative height, so
    // the object stays as it was.
    h.Up(150, 220);
    QCOMPARE(MouseHarness::Bounds(h.a), (QList<int>{50, 50, 200, 100}));
    QVERIFY(!h.card.CanUndo());
    QVERIFY(!h.card.Modified());
}

void CanvasTest::ShiftClickWalksDownAndWraps()
{
    MouseHarness h;
    QCOMPARE(h.card.SelectedIndex(), 3);
    // (150, 120) lies in B and in A.
    const int expect[] = {2, 1, 3, 2};
    for (int want : expect) {
        h.Down(150, 120, Qt::ShiftModifier);
        QCOMPARE(h.card.SelectedIndex(), want);
        QCOMPARE(h.ctl->Dragging, want != 3); // below the last one: the top object, no drag
        h.Up(150, 120);
    }
    QVERIFY(!h.card.CanUndo());
}

void CanvasTest::CtrlClickDragsACoveredObject()
{
    MouseHarness h;
    h.Click(60, 60); // A
    // Ctrl takes the object below the one on top at that point, here A under B, and starts a drag
    // on it.
    h.Down(150, 120, Qt::ControlModifier);
    QCOMPARE(h.card.SelectedIndex(), 1);
    QCOMPARE(int(h.ctl->DragHit), 8);
    h.Move(170, 120);
    h.Up(170, 120);
    // A moves 20 to the right while B, on top at that point, stays where it was.
    QCOMPARE(MouseHarness::Bounds(h.a), (QList<int>{70, 50, 200, 100}));
    QCOMPARE(MouseHarness::Bounds(h.b), (QList<int>{100, 80, 100, 100}));

    // Without Ctrl the object on top at that point is taken.
    h.Down(150, 120);
    QCOMPARE(h.card.SelectedIndex(), 2);
    h.Up(150, 120);
}

void CanvasTest::DoubleClickGuardsTheSecondPress()
{
    MouseHarness h;
    h.Click(60, 60);
    // The double-click's second press must not start a drag; instead the object under it is handed
    // to EditObject.
    QTest::mouseDClick(h.box, Qt::LeftButton, {}, h.Dev(60, 60));
    QCOMPARE(h.edited, h.a);
    QVERIFY(!h.ctl->Dragging);
    // The guard set by the double-click is cleared again, and no blank drag cursor is left behind.
    QVERIFY(!h.ctl->SkipMouseDown);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // The guard lasts for one press only.
    h.Down(60, 60);
    // The next ordinary press drags again, so the guard covered one press only.
    QVERIFY(h.ctl->Dragging);
    h.Up(60, 60);
}

void CanvasTest::RightButtonPopsUpWithoutSelecting()
{
    MouseHarness h;
    h.Click(60, 60);
    // A right press shows the popup menu and leaves A selected even though it lies over C.
    h.ctl->PaintClientMouseDown(Qt::RightButton, {}, h.Dev(330, 330)); // over C
    QCOMPARE(h.card.SelectedIndex(), 1);
    QVERIFY(h.menu->isVisible());
    h.menu->hide();

    // A right release does not end a left drag.
    h.Down(60, 60);
    h.Move(70, 60);
    // A right-button release during a left drag is ignored, so the drag keeps running until the
    // left release.
    h.ctl->PaintClientMouseUp(Qt::RightButton, h.Dev(70, 60));
    QVERIFY(h.ctl->Dragging);
    h.Up(80, 60);
    QVERIFY(!h.ctl->Dragging);
    // The left release at (80, 60), 20 right of the press at (60, 60), moves A 20 to the right.
    QCOMPARE(MouseHarness::Bounds(h.a), (QList<int>{70, 50, 200, 100}));
}

void CanvasTest::HoverCursorFollowsTheHitCode_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<int>("shape");
    // A: 50, 50 .. 250, 150.
    QTest::newRow("top") << QPoint(150, 50) << int(Qt::SizeVerCursor);
    // Points a few pixels outside A's edges still hit the corner and side handles, here one pixel
    // out on both axes.
    QTest::newRow("top-right") << QPoint(251, 49) << int(Qt::SizeBDiagCursor);
    QTest::newRow("right") << QPoint(250, 100) << int(Qt::SizeHorCursor);
    QTest::newRow("bottom-right") << QPoint(252, 152) << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom") << QPoint(150, 150) << int(Qt::SizeVerCursor);
    QTest::newRow("bottom-left") << QPoint(50, 150) << int(Qt::SizeBDiagCursor);
    QTest::newRow("left") << QPoint(48, 100) << int(Qt::SizeHorCursor);
    QTest::newRow("top-left") << QPoint(50, 50) << int(Qt::SizeFDiagCursor);
    QTest::newRow("inside") << QPoint(100, 70) << int(Qt::SizeAllCursor);
    // Outside the selected object the hit code gives the plain arrow.
    QTest::newRow("outside") << QPoint(400, 70) << int(Qt::ArrowCursor);
}

void CanvasTest::HoverCursorFollowsTheHitCode()
{
    QFETCH(QPoint, at);
    QFETCH(int, shape);
    MouseHarness h;
    // A is selected first, since the handle hits checked here belong to the selected object.
    h.Click(60, 60);
    // A move with no button held only updates the cursor.
    h.ctl->PaintClientMouseMove(Qt::NoButton, h.Dev(at.x(), at.y()));
    QCOMPARE(int(h.box->cursor().shape()), shape);
}

QTEST_MAIN(CanvasTest)
#include "CanvasTest.moc"
