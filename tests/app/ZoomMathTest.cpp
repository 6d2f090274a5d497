// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ZoomMath.h"
#include "platform/NumberFormat.h"

#include <QTest>

using namespace morvaine;

class ZoomMathTest : public QObject {
    Q_OBJECT
private slots:
    void ParsesLeadingInteger_data();
    void ParsesLeadingInteger();
    void StepsOverTheComboItems_data();
    void StepsOverTheComboItems();
    void ZoomedSizeAndFit();
    void ScrollBarsDecidedBeforeShrinking_data();
    void ScrollBarsDecidedBeforeShrinking();
    void ScrollBarSteps();
    void ViewMappingCentredOrScrolled();
    void DragArithmetic_data();
    void DragArithmetic();
    void FlatFrameKeepsItsHeight();
    void NudgesAreScreenPixelsInCardUnits_data();
    void NudgesAreScreenPixelsInCardUnits();
    void WheelAndPinchZoomSteps_data();
    void WheelAndPinchZoomSteps();
    void ZoomKeepsThePointUnderThePixel_data();
    void ZoomKeepsThePointUnderThePixel();
};

void ZoomMathTest::ParsesLeadingInteger_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("zoom");
    QTest::newRow("item") << "100%" << 100 << 100;
    QTest::newRow("blanks and sign") << "  +75 %" << 75 << 75;
    QTest::newRow("below range") << "5%" << 5 << 10;
    QTest::newRow("letters") << "abc" << 0 << 10;
    QTest::newRow("empty") << "" << 0 << 10;
    QTest::newRow("negative") << "-40%" << -40 << 10;
    QTest::newRow("above range") << "5000" << 5000 << 1600;
    QTest::newRow("digits then junk") << "12x5" << 12 << 12;
    QTest::newRow("overflow saturates") << "99999999999999" << INT32_MAX << 1600;
}

void ZoomMathTest::ParsesLeadingInteger()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(int, zoom);
    QCOMPARE(LeadingInteger(text.toStdString()), value);
    QCOMPARE(ClampZoom(LeadingInteger(text.toStdString())), zoom);
}

void ZoomMathTest::StepsOverTheComboItems_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("in"); // 0: no step
    QTest::addColumn<int>("out");
    QTest::newRow("87") << 87 << 100 << 75;
    QTest::newRow("400") << 400 << 0 << 300;
    QTest::newRow("25") << 25 << 50 << 0;
    QTest::newRow("1600") << 1600 << 0 << 400;
    QTest::newRow("10") << 10 << 25 << 0;
}

void ZoomMathTest::StepsOverTheComboItems()
{
    QFETCH(int, current);
    QFETCH(int, in);
    QFETCH(int, out);
    const std::vector<int> items = {25, 50, 75, 100, 200, 300, 400};
    QCOMPARE(ZoomInStep(current, items).value_or(0), in);
    QCOMPARE(ZoomOutStep(current, items).value_or(0), out);
}

void ZoomMathTest::ZoomedSizeAndFit()
{
    QCOMPARE(ZoomedLength(96, 1000, 100), 377);
    QCOMPARE(ZoomedLength(96, 1500, 100), 566);
    QCOMPARE(ZoomedLength(96, 1000, 1600), 6047);
    QCOMPARE(ZoomedLength(96, 0, 100), 0);

    // a = trunc(782 / 96 x 254) = 2069, b = trunc(583 / 96 x 254) = 1542: the height decides.
    QCOMPARE(FitPercent(800, 600, 96, 1000, 1500), 102);
    QCOMPARE(FitPercent(1280, 900, 96, 1000, 1500), 155); // b = 2336
    // Not clamped to the combo's range.
    QCOMPARE(FitPercent(300, 200, 96, 10000, 10000), 4);
    // No room left beside the scroll bar.
    QCOMPARE(FitPercent(17, 600, 96, 1000, 1500), 1);
    QCOMPARE(FitPercent(800, 10, 96, 1000, 1500), 1);
    // A card far too large still fits at 1%, an empty one at a finite zoom.
    QCOMPARE(FitPercent(100, 100, 96, 2000000000, 2000000000), 1);
    QVERIFY(FitPercent(800, 600, 96, 0, 0) >= 1);
}

void ZoomMathTest::ScrollBarsDecidedBeforeShrinking_data()
{
    QTest::addColumn<QSize>("panel");
    QTest::addColumn<QSize>("zoomed");
    QTest::addColumn<bool>("h");
    QTest::addColumn<bool>("v");
    QTest::addColumn<QSize>("paint");
    QTest::newRow("fits") << QSize(800, 600) << QSize(377, 566) << false << false << QSize(800, 600);
    // The height fits the full panel but not the one the horizontal bar leaves.
    QTest::newRow("only wider") << QSize(800, 600) << QSize(790, 580) << true << false << QSize(800, 583);
    QTest::newRow("only taller") << QSize(800, 600) << QSize(700, 900) << false << true << QSize(782, 600);
    QTest::newRow("both") << QSize(800, 600) << QSize(1600, 900) << true << true << QSize(782, 583);
    // Exactly the panel less the bar does not overflow.
    QTest::newRow("edge") << QSize(800, 600) << QSize(782, 583) << false << false << QSize(800, 600);
    QTest::newRow("tiny panel") << QSize(10, 5) << QSize(100, 100) << true << true << QSize(1, 1);
}

void ZoomMathTest::ScrollBarsDecidedBeforeShrinking()
{
    QFETCH(QSize, panel);
    QFETCH(QSize, zoomed);
    QFETCH(bool, h);
    QFETCH(bool, v);
    QFETCH(QSize, paint);
    const ZoomLayout l = LayoutZoom(panel.width(), panel.height(), zoomed.width(), zoomed.height(), 1000, 1500, 0, 0);
    QCOMPARE(l.h.visible, h);
    QCOMPARE(l.v.visible, v);
    QCOMPARE(QSize(l.paintWidth, l.paintHeight), paint);
}

void ZoomMathTest::ScrollBarSteps()
{
    // Both bars: paint 782 x 583.
    ZoomLayout l = LayoutZoom(800, 600, 3000, 4000, 1000, 1500, 5000, 100);
    QCOMPARE(l.h.maximum, 3000 - 782);
    QCOMPARE(l.h.position, 3000 - 782); // beyond the new maximum: moved to it
    QCOMPARE(l.v.position, 100);         // otherwise kept
    QCOMPARE(l.h.largeChange, 782);
    QCOMPARE(l.h.smallChange, 78);
    QCOMPARE(l.v.maximum, 4000 - 583);

    // A maximum below the paint length makes the large change; a tiny one still steps by 1.
    l = LayoutZoom(800, 600, 790, 580, 1000, 1500, 0, 0);
    QCOMPARE(l.h.maximum, 10);
    QCOMPARE(l.h.largeChange, 10);
    QCOMPARE(l.h.smallChange, 1);
    QCOMPARE(l.v.maximum, 3); // |580 - 583|, bar hidden
    QCOMPARE(l.v.largeChange, 3);
    QCOMPARE(l.v.smallChange, 1);

    // Steps are 16-bit values; the small one is a tenth of the stored large one.
    l = LayoutZoom(400000, 600, 2000000, 100, 1000, 1500, 0, 0);
    QCOMPARE(l.h.largeChange, 65535);
    QCOMPARE(l.h.smallChange, 6553);
}

void ZoomMathTest::ViewMappingCentredOrScrolled()
{
    // Centred: the page is the zoomed card in the middle of the paint box.
    ZoomLayout l = LayoutZoom(800, 600, 377, 566, 1000, 1500, 0, 0);
    QCOMPARE(l.DeviceOrigin, (Point{211, 17}));
    QCOMPARE(l.DeviceExtent, (Point{377, 566}));
    QCOMPARE(l.CardOrigin, (Point{0, 0}));
    QCOMPARE(l.CardExtent, (Point{1000, 1500}));

    // Scrolled: a window of the card starting at the scroll position.
    l = LayoutZoom(800, 600, 3770, 5660, 1000, 1500, 1000, 283);
    QCOMPARE(l.DeviceOrigin, (Point{0, 0}));
    QCOMPARE(l.DeviceExtent, (Point{782, 583}));
    QCOMPARE(l.CardOrigin, (Point{1000 * 1000 / 3770, 1500 * 283 / 5660}));
    QCOMPARE(l.CardExtent, (Point{1000 * 782 / 3770, 1500 * 583 / 5660}));
    QCOMPARE(ScrolledCardOrigin(1000, 1000, 3770), 265);

    // Degenerate sizes keep both directions of the mapping defined.
    l = LayoutZoom(800, 600, 0, 0, 0, 0, 0, 0);
    QVERIFY(l.DeviceExtent.x > 0 && l.DeviceExtent.y > 0 && l.CardExtent.x > 0 && l.CardExtent.y > 0);
    QCOMPARE(ScrolledCardOrigin(1000, 5, 0), 0);
}

void ZoomMathTest::DragArithmetic_data()
{
    QTest::addColumn<int>("hit");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QList<int>>("expect"); // left, top, right, bottom
    // Frame 100, 100 .. 300, 200 (200 x 100).
    QTest::newRow("move") << 8 << QPoint(15, -5) << QList<int>{115, 95, 315, 195};
    QTest::newRow("top") << 0 << QPoint(7, 30) << QList<int>{100, 130, 300, 200};
    QTest::newRow("right") << 2 << QPoint(-40, 9) << QList<int>{100, 100, 260, 200};
    QTest::newRow("bottom") << 4 << QPoint(3, -20) << QList<int>{100, 100, 300, 180};
    QTest::newRow("left") << 6 << QPoint(25, 1) << QList<int>{125, 100, 300, 200};
    // e = dx + dy = 20, f = 20 x 100 / 200 = 10.
    QTest::newRow("bottom-right") << 3 << QPoint(10, 10) << QList<int>{100, 100, 320, 210};
    // e = dx - dy = 10 + 10, f = 10: grows up and right.
    QTest::newRow("top-right") << 1 << QPoint(10, -10) << QList<int>{100, 90, 320, 200};
    // e = dy - dx = 10 + 10, f = 10: grows down and left.
    QTest::newRow("bottom-left") << 5 << QPoint(-10, 10) << QList<int>{80, 100, 300, 210};
    // e = dx + dy = -20 moves the top-left corner out by 20 and 10.
    QTest::newRow("top-left") << 7 << QPoint(-10, -10) << QList<int>{80, 90, 300, 200};
    // Truncation toward zero: e = -3, f = -3 x 100 / 200 = -1.
    QTest::newRow("truncates") << 3 << QPoint(-1, -2) << QList<int>{100, 100, 297, 199};
    QTest::newRow("outside") << 9 << QPoint(10, 10) << QList<int>{100, 100, 300, 200};
}

void ZoomMathTest::DragArithmetic()
{
    QFETCH(int, hit);
    QFETCH(QPoint, delta);
    QFETCH(QList<int>, expect);
    const Rect r = DragRect(Rect{100, 100, 300, 200}, delta.x(), delta.y(), hit);
    QCOMPARE((QList<int>{r.Left, r.Top, r.Right, r.Bottom}), expect);
}

void ZoomMathTest::FlatFrameKeepsItsHeight()
{
    // A frame dragged to no width has no proportions left to keep.
    const Rect r = DragRect(Rect{100, 100, 100, 200}, 10, 10, 3);
    QCOMPARE((QList<int>{r.Left, r.Top, r.Right, r.Bottom}), (QList<int>{100, 100, 120, 200}));
    QVERIFY(!IsUsableBounds(Rect{100, 100, 100, 200}));
    QVERIFY(!IsUsableBounds(Rect{100, 300, 200, 200}));
    QVERIFY(IsUsableBounds(Rect{100, 100, 101, 101}));
}

void ZoomMathTest::NudgesAreScreenPixelsInCardUnits_data()
{
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("cardExtent");
    QTest::addColumn<int>("deviceExtent");
    QTest::addColumn<int>("units");
    // 96 pixels per inch at 100%: 254 card units show on 96 pixels.
    QTest::newRow("one pixel at 100%") << 1 << 254 << 96 << 3;
    QTest::newRow("ten pixels at 100%") << 10 << 254 << 96 << 26;
    QTest::newRow("left ten pixels") << -10 << 254 << 96 << -26;
    QTest::newRow("deep zoom still moves") << 1 << 254 << 1536 << 1;
    QTest::newRow("deep zoom, leftwards") << -1 << 254 << 1536 << -1;
    QTest::newRow("far out") << 1 << 1000 << 10 << 100;
    QTest::newRow("no pixels") << 0 << 254 << 96 << 0;
    QTest::newRow("huge card saturates") << 10 << INT32_MAX << 1 << INT32_MAX;
}

void ZoomMathTest::NudgesAreScreenPixelsInCardUnits()
{
    QFETCH(int, pixels);
    QFETCH(int, cardExtent);
    QFETCH(int, deviceExtent);
    QFETCH(int, units);
    QCOMPARE(NudgeDistance(pixels, cardExtent, deviceExtent), units);
}

void ZoomMathTest::WheelAndPinchZoomSteps_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<double>("factor");
    QTest::addColumn<int>("zoom");
    QTest::newRow("one notch in") << 100 << WheelZoomFactor(120) << 125;
    QTest::newRow("one notch out") << 125 << WheelZoomFactor(-120) << 100;
    QTest::newRow("two notches in") << 100 << WheelZoomFactor(240) << 156;
    QTest::newRow("fine wheel still moves") << 100 << WheelZoomFactor(1) << 101;
    QTest::newRow("pinch out at the bottom stays") << 10 << 0.99 << 10;
    QTest::newRow("small pinch in at the bottom") << 10 << 1.01 << 11;
    QTest::newRow("fit below the range comes in") << 1 << 1.25 << 10;
    QTest::newRow("top of the range") << 1600 << 1.25 << 1600;
    QTest::newRow("typed beyond the range") << 5000 << 0.8 << 1600;
    QTest::newRow("no factor") << 87 << 0.0 << 87;
}

void ZoomMathTest::WheelAndPinchZoomSteps()
{
    QFETCH(int, current);
    QFETCH(double, factor);
    QFETCH(int, zoom);
    QCOMPARE(ScaledZoom(current, factor), zoom);
}

void ZoomMathTest::ZoomKeepsThePointUnderThePixel_data()
{
    QTest::addColumn<int>("fromZoom");
    QTest::addColumn<int>("toZoom");
    QTest::addColumn<int>("hPosition");
    QTest::addColumn<QPoint>("pixel");
    QTest::newRow("in at the middle") << 200 << 250 << 300 << QPoint(400, 300);
    QTest::newRow("in near the corner") << 200 << 400 << 0 << QPoint(10, 20);
    QTest::newRow("out far right") << 400 << 300 << 1500 << QPoint(780, 580);
}

// Scrolled to the position KeepPointPosition gives, the layout at the new
// zoom shows the card point that was under the pixel at the old zoom at
// that pixel.
void ZoomMathTest::ZoomKeepsThePointUnderThePixel()
{
    QFETCH(int, fromZoom);
    QFETCH(int, toZoom);
    QFETCH(int, hPosition);
    QFETCH(QPoint, pixel);
    const int32_t cw = 2000, ch = 1500;
    auto layout = [&](int zoom, int h, int v) {
        return LayoutZoom(818, 617, ZoomedLength(96, cw, zoom), ZoomedLength(96, ch, zoom), cw, ch, h, v);
    };
    CardView before, after;
    layout(fromZoom, hPosition, hPosition / 2).ApplyTo(before);
    const Point keep = before.DeviceToCard(pixel.x(), pixel.y());
    const int h = KeepPointPosition(keep.x, cw, ZoomedLength(96, cw, toZoom), pixel.x());
    const int v = KeepPointPosition(keep.y, ch, ZoomedLength(96, ch, toZoom), pixel.y());
    const ZoomLayout l = layout(toZoom, h, v);
    QCOMPARE(l.h.position, h); // within the bars' range: nothing clamped
    QCOMPARE(l.v.position, v);
    l.ApplyTo(after);
    // Whole card units and truncating maps leave up to two pixels.
    const Point at = after.CardToDevice(keep.x, keep.y);
    QVERIFY2(std::abs(at.x - pixel.x()) <= 2 && std::abs(at.y - pixel.y()) <= 2,
             qPrintable(QString("(%1, %2) now shows at (%3, %4)").arg(keep.x).arg(keep.y).arg(at.x).arg(at.y)));
}

QTEST_APPLESS_MAIN(ZoomMathTest)
#include "ZoomMathTest.moc"
