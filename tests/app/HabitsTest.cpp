// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard, wheel, pinch, caption and popup habits of the main window.
#include "app/CanvasController.h"
#include "app/CommandLine.h"
#include "app/TMainForm.h"
#include "app/WindowTestSupport.h"
#include "app/TPaintBox.h"
#include "document/ImageObject.h"
#include "document/TextObject.h"
#include "document/ZoomMath.h"
#include "mail/Dudodade.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <optional>

using namespace morvaine;

namespace {

// A 4000 x 3000 card at 100% in a window too small for it (both bars
// shown), with pictures P1 (200, 200, 400 x 300) and P2 (900, 600, 300 x 300)
// and the text T (1500, 1000, 600 x 200) on top, selected; no history.
struct Window {
    TMainForm form;
    // Declared after form so that form is built first; card is the form's own object manager, so
    // every helper and test edits the very card the window paints.
    ObjManager& card = form.ObjMgr;

    // The window is shown and made active before anything is added, so later key clicks and focus
    // changes reach it; a failed wait only warns, leaving the tests to fail on their own checks.
    Window()
    {
        form.resize(900, 700);
        form.show();
        QApplication::setActiveWindow(&form);
        if (!QTest::qWaitForWindowActive(&form))
            qWarning("window not active");
        card.SetCardSize(4000, 3000);
        // Added in this order, the pictures and the text take indices 1, 2 and 3, the numbers the
        // tests pass to Select, Item and SelectedIndex; the tests expect Count() to be 4 with
        // these three.
        AddPicture(200, 200, 400, 300);
        AddPicture(900, 600, 300, 300);
        auto text = std::make_unique<TextObject>();
        text->Lines = {"Hi"};
        text->Font.Size = 20;
        text->Left = 1500, text->Top = 1000, text->Width = 600, text->Height = 200;
        card.Add(std::move(text));
        // Emptying the history and clearing the modified mark let tests expect exactly one undo
        // step after one action, and a caption without its "*" until something changes.
        card.ClearUndo();
        card.SetModified(false);
        form.Controller->SetZoom(100);
        // Key clicks go to the focused widget, so the canvas must hold the focus for arrows, Tab
        // and Escape to reach the controller.
        form.PaintClient->setFocus();
        Settle();
    }
    void AddPicture(int l, int t, int w, int h)
    {
        auto o = std::make_unique<ImageObject>();
        o->Picture = Dib(2, 2, 24);
        o->Left = l, o->Top = t, o->Width = w, o->Height = h;
        card.Add(std::move(o));
    }
    static void Settle()
    {
        // A fixed four rounds of processEvents run posted events such as repaints and deferred
        // updates; it does not wait for timers.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    const CardView& View() const { return form.View; }
    QPoint Device(int32_t x, int32_t y) const
    {
        // Card units to paint-box pixels through the view, for mouse positions and for measuring
        // on-screen moves.
        const Point p = form.View.CardToDevice(x, y);
        return {p.x, p.y};
    }
    void Key(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(form.PaintClient, Qt::Key(key), mods); }
    void Wheel(QPoint pos, QPoint angle, Qt::KeyboardModifiers mods)
    {
        // Only an angle delta is set: no pixel delta, no buttons, no scroll phase and not
        // inverted. One notch is 120; a negative y turns the wheel toward the user. sendEvent
        // delivers at once, so the effect is visible when Wheel returns.
        QWheelEvent e(QPointF(pos), QPointF(form.PaintClient->mapToGlobal(pos)), QPoint(), angle, Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(form.PaintClient, &e);
    }
    void Pinch(QPoint pos, double value)
    {
        // A two-finger zoom gesture whose value is the amount of zoom; local, scene and global
        // positions all describe the same point.
        QNativeGestureEvent e(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(pos),
                              QPointF(pos), QPointF(form.PaintClient->mapToGlobal(pos)), value, QPointF());
        QApplication::sendEvent(form.PaintClient, &e);
    }
    // Whether what the paint box shows is what a full repaint would show:
    // no frame left behind, none missing.
    bool SurfaceIsCurrent()
    {
        // Pending repaints land first, so only a real mismatch makes the two images differ.
        Settle();
        // copy() takes a deep snapshot, so the full repaint that follows cannot change what was
        // recorded.
        const QImage shown = form.PaintClient->Surface().copy();
        form.Controller->InvalidateAll();
        Settle();
        return shown == form.PaintClient->Surface();
    }
    // Read from the window handle, so the test sees the title the window actually carries.
    QString Caption() const { return form.windowHandle()->title(); }
};

QStringList Names(const QMenu* menu)
{
    // Object names of the menu's actions in menu order, separators skipped, for comparison with
    // the expected command lists.
    QStringList names;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            names << a->objectName();
    return names;
}

} // namespace

class HabitsTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        // Settings go to the scratch directory, so runs neither read nor change the user's own
        // settings.
        test::UsePrivateSettings(scratch_.path());
        // Set once, before any TMainForm is built in this run.
        TMainForm::QueueStartUpCommand = false;
    }

    void shortcutsReachTheirCommands_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("shown"); // the key the menu item shows
        // Rows marked false are second keys: they appear in shortcuts() but are not the action's
        // primary shortcut().
        QTest::newRow("new") << QKeySequence("Ctrl+N") << "CmNew" << true;
        QTest::newRow("open") << QKeySequence("Ctrl+O") << "CmOpen" << true;
        QTest::newRow("save") << QKeySequence("Ctrl+S") << "CmSave" << true;
        QTest::newRow("save as") << QKeySequence("Ctrl+Shift+S") << "CmSaveAs" << true;
        QTest::newRow("print") << QKeySequence("Ctrl+P") << "CmPrint" << true;
        QTest::newRow("mail") << QKeySequence("Ctrl+E") << "CmSendMail" << true;
        QTest::newRow("exit") << QKeySequence("Ctrl+Q") << "CmExit" << true;
        QTest::newRow("undo") << QKeySequence("Ctrl+Z") << "CmUndo1" << true;
        QTest::newRow("undo, the menu's own") << QKeySequence("Alt+Backspace") << "CmUndo1" << false;
        QTest::newRow("redo") << QKeySequence("Ctrl+Shift+Z") << "CmRedo" << true;
        QTest::newRow("redo, second key") << QKeySequence("Ctrl+Y") << "CmRedo" << false;
        QTest::newRow("delete") << QKeySequence("Del") << "CmDelete1" << true;
        QTest::newRow("zoom in") << QKeySequence("Ctrl++") << "CmZoomIn" << true;
        QTest::newRow("zoom in without shift") << QKeySequence("Ctrl+=") << "CmZoomIn" << false;
        QTest::newRow("zoom out") << QKeySequence("Ctrl+-") << "CmZoomOut" << true;
        QTest::newRow("fit") << QKeySequence("Ctrl+0") << "CmFitInWindow" << true;
        QTest::newRow("manual") << QKeySequence("F1") << "CmHelp" << true;
    }

    // Each key, pressed on the canvas, runs its command once (no other
    // command claims it), and the menu shows the usual key.
    void shortcutsReachTheirCommands()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, command);
        QFETCH(bool, shown);
        Window w;
        // Save, Undo, Redo and Delete enabled.
        w.card.MoveSelected(10, 10);
        w.card.MoveSelected(20, 20);
        w.card.Undo();
        auto* action = w.form.findChild<QAction*>(command);
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        // shortcut() is the primary key only, so this tells apart the key the menu shows from an
        // extra one.
        QCOMPARE(action->shortcut() == keys, shown);
        QVERIFY(action->shortcuts().contains(keys));
        // The command itself would open dialogs: only its arrival is watched.
        QObject::disconnect(action, SIGNAL(triggered(bool)), nullptr, nullptr);
        QSignalSpy spy(action, &QAction::triggered);
        QTest::keySequence(w.form.PaintClient, keys);
        // When two actions share a key, Qt emits activatedAmbiguously and triggers neither, so a
        // count of one also proves no other action claims the key.
        QCOMPARE(spy.count(), 1);
    }

    void zoomKeysStepThroughTheZoomBox()
    {
        Window w;
        // From 100%, the expected texts trace 100 → 200 → 100 → 75, so the steps follow the box's
        // list, not a fixed factor.
        QTest::keySequence(w.form.PaintClient, QKeySequence("Ctrl++"));
        QCOMPARE(w.form.RatioComboBox->currentText(), QString("200%"));
        QTest::keySequence(w.form.PaintClient, QKeySequence("Ctrl+-"));
        QTest::keySequence(w.form.PaintClient, QKeySequence("Ctrl+-"));
        QCOMPARE(w.form.RatioComboBox->currentText(), QString("75%"));
    }

    // While the zoom box has the focus, its keys edit the typed zoom and
    // reach neither the card nor the shortcuts they also are.
    void zoomBoxKeepsItsKeys()
    {
        Window w;
        // One undo step for Ctrl+Z to take back, if it wrongly reached the card.
        w.card.MoveSelected(100, 100);
        QLineEdit* edit = w.form.RatioComboBox->lineEdit();
        w.form.RatioComboBox->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Position of T (item 3), recorded to prove the arrow keys nudged nothing.
        const std::string before = std::to_string(w.card.Item(3)->Left) + "," + std::to_string(w.card.Item(3)->Top);
        edit->setText("150%");
        edit->setCursorPosition(0);
        // Delete at the start removes the "1" of "150%", giving "50%"; on the canvas the same key
        // would delete T, which the count of 4 rules out.
        QTest::keyClick(edit, Qt::Key_Delete);
        QCOMPARE(edit->text(), QString("50%"));
        // On the canvas these would nudge T and clear the selection; the selection and position
        // checks below prove they stayed in the edit.
        for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Escape})
            QTest::keyClick(edit, key);
        QTest::keySequence(edit, QKeySequence("Ctrl+Z"));
        QCOMPARE(w.card.Count(), 4);
        QVERIFY(w.card.GetSelected());
        QCOMPARE(std::to_string(w.card.Item(3)->Left) + "," + std::to_string(w.card.Item(3)->Top), before);
        // Still one step: Ctrl+Z did not undo the earlier move.
        QCOMPARE(w.card.UndoDepth(), size_t(1));
    }

    void wheelScrolls_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<int>("sign"); // of the bar's move
        // A notch toward the user (negative y) raises the vertical bar; Shift sends the same notch
        // to the horizontal bar; a tilt to the left (positive x) lowers the horizontal bar.
        QTest::newRow("down") << QPoint(0, -120) << 0 << false << 1;
        QTest::newRow("up") << QPoint(0, 120) << 0 << false << -1;
        QTest::newRow("shift turns it sideways") << QPoint(0, -120) << int(Qt::ShiftModifier) << true << 1;
        QTest::newRow("tilted wheel") << QPoint(120, 0) << 0 << true << -1;
    }

    // The wheel moves one bar by its line steps and the card with it.
    void wheelScrolls()
    {
        QFETCH(QPoint, angle);
        QFETCH(int, modifiers);
        QFETCH(bool, horizontal);
        QFETCH(int, sign);
        Window w;
        QVERIFY(!w.form.HScrollBar->isHidden() && !w.form.VScrollBar->isHidden());
        // Starting both bars at 300 leaves room to move either way; the clamp below covers a
        // smaller maximum.
        w.form.HScrollBar->setValue(300);
        w.form.VScrollBar->setValue(300);
        QScrollBar* moved = horizontal ? w.form.HScrollBar : w.form.VScrollBar;
        QScrollBar* kept = horizontal ? w.form.VScrollBar : w.form.HScrollBar;
        const Point origin = w.View().CardOrigin;
        w.Wheel({50, 50}, angle, Qt::KeyboardModifiers(modifiers));
        // One notch is the system's wheel lines times the bar's line step; with 3 lines and a step
        // of 20, a notch down takes the bar from 300 to 360.
        const int step = QApplication::wheelScrollLines() * moved->singleStep();
        QCOMPARE(moved->value(), std::clamp(300 + sign * step, 0, moved->maximum()));
        // Guards against the clamp hiding a missing scroll by leaving the bar at 300.
        QVERIFY(moved->value() != 300);
        QCOMPARE(kept->value(), 300);
        const Point now = w.View().CardOrigin;
        // The card origin must shift the same way as the moved bar, while the other axis stays
        // put.
        QCOMPARE(sign * ((horizontal ? now.x : now.y) - (horizontal ? origin.x : origin.y)) > 0, true);
        QCOMPARE(horizontal ? now.y : now.x, horizontal ? origin.y : origin.x);
        // A plain or Shift wheel never zooms.
        QCOMPARE(w.form.Controller->Zoom, 100);
    }

    void wheelLeavesAFittedCardWhereItIs()
    {
        Window w;
        // At 10% the 4000 x 3000 card is 400 x 300 pixels and fits the 900 x 700 window, so both
        // bars hide.
        w.form.Controller->SetZoom(10);
        QVERIFY(w.form.HScrollBar->isHidden() && w.form.VScrollBar->isHidden());
        const Point origin = w.View().DeviceOrigin;
        // Both directions are tried; with nothing to scroll, bars stay at 0 and the card keeps its
        // place on screen.
        w.Wheel({50, 50}, {0, -120}, {});
        w.Wheel({50, 50}, {0, -120}, Qt::ShiftModifier);
        QCOMPARE(w.form.HScrollBar->value(), 0);
        QCOMPARE(w.form.VScrollBar->value(), 0);
        QCOMPARE(w.View().DeviceOrigin.x, origin.x);
        QCOMPARE(w.View().CardOrigin.y, 0);
    }

    void zoomAboutThePointer_data()
    {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<int>("wheel");    // Ctrl+wheel angle, or 0
        QTest::addColumn<double>("pinch"); // else a pinch of this value
        QTest::addColumn<int>("zoom");
        // Each notch zooms by 1.25 from 100%: one notch in gives 125, two give 100 × 1.25 × 1.25 =
        // 156.25, shown as 156, one out gives 100 / 1.25 = 80. Pinch values of 0.5 and -0.2 are
        // expected to give 150 and 80.
        QTest::newRow("wheel in, middle") << QPoint(300, 250) << 120 << 0.0 << 125;
        QTest::newRow("wheel in, near a corner") << QPoint(20, 30) << 240 << 0.0 << 156;
        QTest::newRow("wheel out") << QPoint(500, 400) << -120 << 0.0 << 80;
        QTest::newRow("pinch in") << QPoint(400, 100) << 0 << 0.5 << 150;
        QTest::newRow("pinch out") << QPoint(100, 400) << 0 << -0.2 << 80;
    }

    // The card point under the pointer stays under it.
    void zoomAboutThePointer()
    {
        QFETCH(QPoint, pointer);
        QFETCH(int, wheel);
        QFETCH(double, pinch);
        QFETCH(int, zoom);
        Window w;
        // Scrolled away from the top left, so the pointer rests on an inner card point and the
        // zoom must also move the origin to keep it there.
        w.form.HScrollBar->setValue(200);
        w.form.VScrollBar->setValue(150);
        // The card point under the pointer before the zoom; afterwards it must map back to about
        // the same pixel.
        const Point keep = w.View().DeviceToCard(pointer.x(), pointer.y());
        if (wheel)
            w.Wheel(pointer, {0, wheel}, Qt::ControlModifier);
        else
            w.Pinch(pointer, pinch);
        QCOMPARE(w.form.Controller->Zoom, zoom);
        QCOMPARE(w.form.RatioComboBox->currentText(), QString::number(zoom) + "%");
        // Whole card units and truncating maps leave up to two pixels.
        const Point at = w.View().CardToDevice(keep.x, keep.y);
        QVERIFY2(std::abs(at.x - pointer.x()) <= 2 && std::abs(at.y - pointer.y()) <= 2,
                 qPrintable(QString("(%1, %2) now shows at (%3, %4)").arg(keep.x).arg(keep.y).arg(at.x).arg(at.y)));
    }

    void arrowsNudgeByScreenPixels_data()
    {
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QPoint>("pixels");
        // A plain arrow moves one screen pixel and Shift ten, at every zoom.
        QTest::newRow("right") << 100 << int(Qt::Key_Right) << false << QPoint(1, 0);
        QTest::newRow("left") << 100 << int(Qt::Key_Left) << false << QPoint(-1, 0);
        QTest::newRow("down") << 100 << int(Qt::Key_Down) << false << QPoint(0, 1);
        QTest::newRow("shift up") << 100 << int(Qt::Key_Up) << true << QPoint(0, -10);
        QTest::newRow("shift right at 50%") << 50 << int(Qt::Key_Right) << true << QPoint(10, 0);
        QTest::newRow("right at 400%") << 400 << int(Qt::Key_Right) << false << QPoint(1, 0);
        QTest::newRow("shift left at 400%") << 400 << int(Qt::Key_Left) << true << QPoint(-10, 0);
    }

    // The selected object moves on screen by the pixels asked for (within
    // the rounding to whole card units), as one step that Undo takes back.
    void arrowsNudgeByScreenPixels()
    {
        QFETCH(int, zoom);
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(QPoint, pixels);
        Window w;
        w.form.Controller->SetZoom(zoom);
        // Selects P2.
        w.card.Select(2);
        const CardObject* o = w.card.GetSelected();
        const int32_t left = o->Left, top = o->Top;
        const QPoint before = w.Device(left, top);
        w.Key(key, shift ? Qt::ShiftModifier : Qt::NoModifier);
        const QPoint moved = w.Device(o->Left, o->Top) - before;
        QVERIFY2(std::abs(moved.x() - pixels.x()) <= 1 && std::abs(moved.y() - pixels.y()) <= 1,
                 qPrintable(QString("moved by (%1, %2)").arg(moved.x()).arg(moved.y())));
        // Only the axis of the arrow may change in card units, and it must change.
        QCOMPARE(o->Left != left, pixels.x() != 0);
        QCOMPARE(o->Top != top, pixels.y() != 0);
        QCOMPARE(w.card.UndoDepth(), size_t(1));
        // The nudge is recorded as exactly one step named "Move".
        QCOMPARE(QString::fromStdString(w.card.UndoName()), QString("Move"));
        QVERIFY(w.SurfaceIsCurrent());
        // Undo goes through the menu action, so the command path and not only the card restores
        // the position.
        w.form.CmUndo1->trigger();
        QCOMPARE(o->Left, left);
        QCOMPARE(o->Top, top);
    }

    void nudgeRunIsOneUndoStep_data()
    {
        QTest::addColumn<QString>("between");
        QTest::newRow("nothing") << "";
        QTest::newRow("another selection") << "select";
        QTest::newRow("a command") << "command";
        QTest::newRow("a mouse press") << "press";
        QTest::newRow("a pause") << "pause";
    }

    // Presses in a row undo at once; a selection change, another command, a
    // mouse press or a pause starts a new step.
    void nudgeRunIsOneUndoStep()
    {
        QFETCH(QString, between);
        Window w;
        w.card.Select(1);
        const CardObject* o = w.card.GetSelected();
        const int32_t start = o->Left;
        // Three quick presses form one run and so one undo step.
        for (int i = 0; i < 3; ++i)
            w.Key(Qt::Key_Right);
        const int32_t afterRun = o->Left;
        QVERIFY(afterRun > start);
        QCOMPARE(w.card.UndoDepth(), size_t(1));
        // The controller's run timer is found by name; it runs after each press, and the run ends
        // when it fires after NudgeRunPauseMs.
        auto* timer = w.form.Controller->findChild<QTimer*>("NudgeRunTimer");
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), w.form.Controller->NudgeRunPauseMs);
        if (between == "select") {
            // Tab then Shift+Tab moves the selection away from P1 and back, so the same object is
            // selected but the run is broken.
            w.Key(Qt::Key_Tab);
            w.Key(Qt::Key_Backtab);
        } else if (between == "command") {
            w.form.CmZoomIn->trigger();
        } else if (between == "press") {
            // Ten card units inside the object's corner, so the click keeps it selected, as
            // checked below.
            QTest::mouseClick(w.form.PaintClient, Qt::LeftButton, {}, w.Device(o->Left + 10, o->Top + 10));
        } else if (between == "pause") {
            // start(0) makes the timer fire on the next loop turn; QTRY waits until it has.
            timer->start(0); // the pause, cut short
            QTRY_VERIFY(!timer->isActive());
        }
        QCOMPARE(w.card.GetSelected(), o);
        const int32_t before = o->Left;
        w.Key(Qt::Key_Right);
        QVERIFY(o->Left > before);
        // A joined press stays in the single step; any break gives a second one.
        QCOMPARE(w.card.UndoDepth(), size_t(between.isEmpty() ? 1 : 2));
        w.card.Undo();
        // One Undo returns to the start if the press joined the run, else only to where the second
        // run began.
        QCOMPARE(o->Left, between.isEmpty() ? start : before);
        if (!between.isEmpty()) {
            w.card.Undo();
            QCOMPARE(o->Left, start);
        }
    }

    // Tab walks up the stack and around, Shift+Tab down; Escape leaves
    // nothing selected, so the object commands rest; a click selects again.
    // The screen keeps up without stale frames.
    void tabWalksTheStackAndEscapeClears()
    {
        Window w;
        // T, the topmost, is selected by the setup.
        QCOMPARE(w.card.SelectedIndex(), 3);
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            // Indices follow the stack: from T at 3, Tab wraps to 1 and goes 1 → 2 → 3 → 1;
            // Shift+Tab wraps back to 3, then 2. With nothing selected, Tab picks 1 and Shift+Tab
            // picks 3.
            int selected; // 0: none
        } steps[] = {
            {Qt::Key_Tab, {}, 1},
            {Qt::Key_Tab, {}, 2},
            {Qt::Key_Tab, {}, 3},
            {Qt::Key_Tab, {}, 1},
            {Qt::Key_Backtab, Qt::ShiftModifier, 3},
            {Qt::Key_Tab, Qt::ShiftModifier, 2},
            {Qt::Key_Escape, {}, 0},
            {Qt::Key_Tab, {}, 1},
            {Qt::Key_Escape, {}, 0},
            {Qt::Key_Backtab, Qt::ShiftModifier, 3},
            {Qt::Key_Escape, {}, 0},
        };
        int n = 0;
        for (const auto& s : steps) {
            w.Key(s.key, s.mods);
            // Step number for the failure message, to show which key went wrong.
            const QByteArray where = "step " + QByteArray::number(n++);
            if (s.selected) {
                QVERIFY2(w.card.GetSelected() == w.card.Item(s.selected), where);
            } else {
                QVERIFY2(!w.card.GetSelected(), where);
                // With nothing selected, Delete and Resize are off.
                QVERIFY2(!w.form.CmDelete1->isEnabled() && !w.form.CmResize->isEnabled(), where);
            }
            QVERIFY2(w.SurfaceIsCurrent(), where);
        }
        // Nothing is selected: a nudge moves nothing and makes no step.
        w.Key(Qt::Key_Right);
        // History was cleared at setup, so any recorded step would show here.
        QVERIFY(!w.card.CanUndo());
        // (1000, 700) lies inside P2 (900..1200 by 600..900), so the click selects index 2.
        QTest::mouseClick(w.form.PaintClient, Qt::LeftButton, {}, w.Device(1000, 700));
        QCOMPARE(w.card.SelectedIndex(), 2);
        QVERIFY(w.form.CmDelete1->isEnabled());
        QVERIFY(w.SurfaceIsCurrent());
        // The pointer over the frame shows the move cursor; with the frame
        // gone it is an arrow again.
        w.form.Controller->PaintClientMouseMove(Qt::NoButton, w.Device(1050, 750));
        QVERIFY(w.form.PaintClient->cursor().shape() != Qt::ArrowCursor);
        w.Key(Qt::Key_Escape);
        QCOMPARE(w.form.PaintClient->cursor().shape(), Qt::ArrowCursor);
    }

    // The caption marks a modified card and shows the zoom in effect with
    // its "%", whatever was typed.
    void captionMarksChangesAndShowsTheZoom()
    {
        // A change before the first caption has a place for its mark too.
        QTest::failOnWarning(QRegularExpression("placeholder"));
        {
            TMainForm early;
            // Changing the card size marks a fresh window modified before it ever set a caption.
            early.ObjMgr.SetCardSize(500, 500);
            QVERIFY(early.isWindowModified());
        }
        Window w;
        // TitleDirty forces UpdateCaption to rebuild the title.
        w.form.TitleDirty = true;
        w.form.UpdateCaption();
        QCOMPARE(w.Caption(), QString("Morvaine - [Noname](100%)"));
        // The nudge modifies the card, and the "*" appears without any call to UpdateCaption.
        w.Key(Qt::Key_Right);
        QCOMPARE(w.Caption(), QString("Morvaine - [Noname]*(100%)"));
        QLineEdit* edit = w.form.RatioComboBox->lineEdit();
        const struct {
            const char* typed;
            const char* caption;
        } typing[] = {{"150", "Morvaine - [Noname]*(150%)"}, {"5", "Morvaine - [Noname]*(10%)"}};
        for (const auto& t : typing) {
            edit->selectAll();
            QTest::keyClicks(edit, t.typed);
            QCOMPARE(edit->text(), QString(t.typed));
            QCOMPARE(w.Caption(), QString(t.caption));
        }
        // A name with Qt's placeholder in it is shown as it is.
        w.card.SetFileName("/cards/a[*]b.ziv");
        w.form.TitleDirty = true;
        w.form.UpdateCaption();
        // The literal "[*]" in the file name stays as it is, while the modified mark still follows
        // the name.
        QCOMPARE(w.Caption(), QString("Morvaine - /cards/a[*]b.ziv*(10%)"));
        w.card.SetModified(false);
        // Clearing the modified flag drops the "*" without UpdateCaption.
        QCOMPARE(w.Caption(), QString("Morvaine - /cards/a[*]b.ziv(10%)"));
    }

    void rightPressOffersTheObjectsCommands_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QPoint>("at"); // card units
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("commands");
        const QStringList common = {"CmUndo2",       "CmDelete2",      "CmObjectUp2",
                                    "CmObjectDown2", "CmObjectTop2",   "CmObjectBottom2"};
        // The object's own menu adds its clipboard commands after Undo and Delete.
        QStringList own = common;
        // CmCut and CmCopy go in after CmUndo2 and CmDelete2, giving Undo, Delete, Cut, Copy and
        // then the stacking commands.
        own.insert(2, "CmCut");
        own.insert(3, "CmCopy");
        // (300, 300) is inside P1 (200..600 by 200..500), the selected object.
        QTest::newRow("on a picture") << 1 << QPoint(300, 300) << "ObjectPopupMenu"
                                      << own + QStringList{"CmResize", "CmRotate90", "CmHSV", "CmBC", "CmMask",
                                                              "CmPBrush"};
        // (1600, 1100) is inside T (1500..2100 by 1000..1200).
        QTest::newRow("on a text") << 3 << QPoint(1600, 1100) << "ObjectPopupMenu"
                                   << own + QStringList{"CmTextProperties", "CmResize"};
        // P1 is selected but the press lands on P2, so the plain popup menu is expected.
        QTest::newRow("on another object") << 1 << QPoint(1000, 700) << "PopupMenu1" << common;
        // (1300, 150) lies outside all three objects.
        QTest::newRow("on the bare card") << 3 << QPoint(1300, 150) << "PopupMenu1" << common;
    }

    // A right press on the selected object offers the popup menu's commands
    // and the object's own; elsewhere the popup menu as it is. Neither
    // changes the selection.
    void rightPressOffersTheObjectsCommands()
    {
        QFETCH(int, selected);
        QFETCH(QPoint, at);
        QFETCH(QString, menu);
        QFETCH(QStringList, commands);
        Window w;
        w.card.Select(selected);
        // Only a press is sent: the menu is expected to open on it, without a release.
        QTest::mousePress(w.form.PaintClient, Qt::RightButton, {}, w.Device(at.x(), at.y()));
        QTRY_VERIFY(QApplication::activePopupWidget());
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(shown);
        QCOMPARE(shown->objectName(), menu);
        QCOMPARE(Names(shown), commands);
        shown->close();
        // The right press must not change what is selected.
        QCOMPARE(w.card.SelectedIndex(), selected);
    }

    void informationOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("pattern"); // of the whole output; empty: the editor starts
        // Help must start with the usage line and mention --version; short help only needs the
        // usage line.
        QTest::newRow("help") << QStringList{"--help"} << "^Usage: morvaine \\[CARD\\]\\n(.|\\n)*--version(.|\\n)*$";
        QTest::newRow("short help") << QStringList{"-h"} << "^Usage: morvaine \\[CARD\\]\\n(.|\\n)*$";
        // --version is answered even after a card name; the output is the program name, three
        // dot-separated numbers and a newline.
        QTest::newRow("version after a card") << QStringList{"card.ziv", "--version"}
                                              << "^morvaine \\d+\\.\\d+\\.\\d+\\n$";
        QTest::newRow("short version") << QStringList{"-v"} << "^morvaine \\d+\\.\\d+\\.\\d+\\n$";
        QTest::newRow("a card") << QStringList{"card.ziv"} << "";
        // After "--", "--help" is a card name, not an option, so no information is given.
        QTest::newRow("after the end of options") << QStringList{"--", "--help"} << "";
        // An unknown option gives no information either; the editor starts.
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << "";
        QTest::newRow("nothing") << QStringList{} << "";
    }

    void informationOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, pattern);
        std::vector<std::string> list;
        for (const QString& a : args)
            list.push_back(a.toStdString());
        const std::optional<std::string> out = InformationRequest(list);
        // InformationRequest returns text only for help or version requests, and nothing when the
        // editor should start.
        QCOMPARE(out.has_value(), !pattern.isEmpty());
        if (out)
            QVERIFY2(QRegularExpression(pattern).match(QString::fromStdString(*out)).hasMatch(), out->c_str());
    }
};

// QTEST_MAIN builds the QApplication and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(HabitsTest)
#include "HabitsTest.moc"
