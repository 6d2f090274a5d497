// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/FontDlgRules.h"
#include "dialogs/TFontDlg.h"
#include "dialogs/TSamplePaintBox.h"
#include "document/ObjectPlacement.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"
#include "platform/FontEngine.h"

#include "RunDialogSupport.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QListView>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace morvaine;

namespace {

// The CJK family used by the vertical-face tests. The rendering test skips itself when this exact
// family is not installed.
const char* const Cjk = "Noto Sans CJK TC";

// Converts a std::string, read as UTF-8, to QString so that QCOMPARE prints both sides readably
// when a check fails.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// List overload that keeps order and duplicates, so vector results can be compared with
// QStringList literals.
QStringList Q(const std::vector<std::string>& list)
{
    QStringList out;
    for (const std::string& s : list)
        out << Q(s);
    return out;
}

// The bounding box of the non-white pixels of a 32-bit picture.
QRect Ink(const Dib& d)
{
    // Starts as a null rect. Uniting a null QRect with a 1 x 1 rect gives that rect, so an
    // all-white picture returns a null box.
    QRect box;
    for (int y = 0; y < d.Height(); ++y)
        for (int x = 0; x < d.Width(); ++x)
            if (d.GetPixel(x, y) != 0xFFFFFF)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Runs f once the dialog's event loop is running.
void Soon(std::function<void()> f)
{
    // A zero-delay single-shot timer fires on the next pass of whatever event loop is running.
    // When it is queued just before exec(), that is the dialog's own modal loop, after the dialog
    // has been filled and shown. Calling f directly would run it before exec() starts.
    QTimer::singleShot(0, std::move(f));
}

} // namespace

// The text properties dialog and the rules beside it.
class FontDlgTest : public QObject {
    Q_OBJECT

    std::vector<std::string> errors_;
    // Faces handed to most dialogs below. None of them has an "@" variant, so arrangement buttons
    // never change the face.
    std::vector<std::string> faces_;

private slots:
    void initTestCase()
    {
        // Puts LC_ALL=C into the process environment, so code that reads the locale afterwards
        // sees the C locale.
        qputenv("LC_ALL", "C");
        // Collects reported errors in errors_ instead of displaying them, so tests can assert on
        // exact messages. The handler captures this and stays installed for the whole run.
        SetErrorHandler([this](const std::string& m) { errors_.push_back(m); });
        faces_ = {"DejaVu Sans", "DejaVu Serif", "Liberation Sans"};
    }

    // ----- plain rules -----

    void sizeRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size"); // -1: the conversion error
        // The current size passed in is 13. Zero and negative text clamp up to 8, "40000" clamps
        // down to 32767, and empty text keeps 13.
        QTest::newRow("zero") << "0" << 8;
        QTest::newRow("negative") << "-5" << 8;
        QTest::newRow("too large") << "40000" << 32767;
        QTest::newRow("empty keeps the size") << "" << 13;
        QTest::newRow("plain") << "36" << 36;
        // Leading blanks and a plus sign are accepted. Trailing blanks, decimals, a lone sign and
        // values past 32 bits are rejected rather than clamped.
        QTest::newRow("leading blanks and plus") << " +14" << 14;
        QTest::newRow("largest") << "32767" << 32767;
        QTest::newRow("not a number") << "abc" << -1;
        QTest::newRow("decimal") << "12.5" << -1;
        QTest::newRow("trailing blank") << "12 " << -1;
        QTest::newRow("beyond 32 bits") << "99999999999" << -1;
        QTest::newRow("sign alone") << "-" << -1;
    }

    void sizeRules()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        // Rows with a non-negative size expect a value. Rows with -1 expect an Error.
        if (size >= 0) {
            QCOMPARE(FontSizeFromText(text.toStdString(), 13), size);
            return;
        }
        try {
            FontSizeFromText(text.toStdString(), 13);
            QFAIL("no error");
        } catch (const Error& e) {
            // The message quotes the text exactly as given, blanks included, inside single quotes.
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }

    void sizeList()
    {
        // The sixteen sizes offered, which is why FontSizeCB holds 16 items in the dialog tests.
        const std::vector<int> expected = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
        QCOMPARE(FontSizeList(), expected);
        // Zero and negative sizes are shown as 1. Other sizes are shown as their number, whether
        // or not they are in the list.
        QCOMPARE(Q(FontSizeText(0)), QStringLiteral("1"));
        QCOMPARE(Q(FontSizeText(-3)), QStringLiteral("1"));
        QCOMPARE(Q(FontSizeText(30)), QStringLiteral("30"));
    }

    void memoLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // Empty text gives no lines, but a lone break gives one empty line. A final break does not
        // open a new line, so "Happy\n\n" is two lines, the second one empty.
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("one empty line") << "\n" << QStringList({""});
        QTest::newRow("two lines") << "Happy\nBirthday" << QStringList({"Happy", "Birthday"});
        QTest::newRow("final break") << "Happy\nBirthday\n" << QStringList({"Happy", "Birthday"});
        QTest::newRow("empty last line") << "Happy\n\n" << QStringList({"Happy", ""});
        QTest::newRow("empty middle line") << "a\n\nb" << QStringList({"a", "", "b"});
    }

    void memoLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        const std::vector<std::string> got = MemoLines(text.toStdString());
        QCOMPARE(Q(got), lines);
        // The memo text for these lines gives them back.
        QCOMPARE(Q(MemoLines(MemoText(got))), lines);
    }

    void faceSearchAndRecentFaces()
    {
        // Every word of the search is part of the name, without regard to case.
        QVERIFY(FaceMatches("DejaVu Sans Mono", ""));
        // Search words match in any order and anywhere in the name. An empty search matches every
        // face.
        QVERIFY(FaceMatches("DejaVu Sans Mono", "mono dejavu"));
        QVERIFY(!FaceMatches("DejaVu Sans Mono", "serif"));
        // A leading "@" does not prevent a match on the rest of the name.
        QVERIFY(FaceMatches("@Noto Sans CJK JP", "cjk"));
        // The last five faces, most recent first, each once.
        QCOMPARE(Q(RememberFace("", "Lato")), QStringLiteral("Lato"));
        // Adding F to a full list of five puts F first and drops E, the oldest.
        QCOMPARE(Q(RememberFace("A|B|C|D|E", "F")), QStringLiteral("F|A|B|C|D"));
        // A face equal ignoring case replaces the old entry, moves to the front and keeps the new
        // spelling: "b" removes "B".
        QCOMPARE(Q(RememberFace("A|B|C", "b")), QStringLiteral("b|A|C"));
        // An empty face leaves the stored list unchanged.
        QCOMPARE(Q(RememberFace("A|B", "")), QStringLiteral("A|B"));
        // Reading the stored string skips empty entries and case duplicates ("a" after "A") and
        // keeps at most five.
        QCOMPARE(RecentFaceList("A||B|a|C|D|E|F"), (std::vector<std::string>{"A", "B", "C", "D", "E"}));

        const std::vector<std::string> faces = {"DejaVu Sans", "DejaVu Serif", "Liberation Sans", "Lato"};
        TFontDlg dialog(faces);
        // Recent faces are copied to the top of FontCB with the listed spelling ("lato" becomes
        // "Lato"). Faces not listed ("Gone Face") are dropped. Four faces plus two recent copies
        // give six items.
        dialog.SetRecentFaces({"lato", "Gone Face", "DejaVu Serif"});
        QCOMPARE(dialog.FontCB->count(), 6);
        QCOMPARE(dialog.FontCB->itemText(0), QStringLiteral("Lato"));
        QCOMPARE(dialog.FontCB->itemText(1), QStringLiteral("DejaVu Serif"));
        QCOMPARE(dialog.FontCB->itemText(2), QStringLiteral("DejaVu Sans"));
        // Typing in the search box hides the faces it does not name and
        // moves off a face it hides.
        dialog.FontCB->setCurrentIndex(2);
        auto* view = qobject_cast<QListView*>(dialog.FontCB->view());
        QVERIFY(view);
        // keyClicks types one character at a time, so filtering runs after each of "l", "li" and
        // "lib". Only Liberation Sans is left visible.
        QTest::keyClicks(dialog.FaceSearch, "lib");
        for (int i = 0; i < dialog.FontCB->count(); ++i)
            QCOMPARE(view->isRowHidden(i), dialog.FontCB->itemText(i) != QStringLiteral("Liberation Sans"));
        QCOMPARE(dialog.FontCB->currentText(), QStringLiteral("Liberation Sans"));
        dialog.FaceSearch->clear();
        // Clearing the search shows every row again, recent copies included.
        for (int i = 0; i < dialog.FontCB->count(); ++i)
            QVERIFY(!view->isRowHidden(i));
    }

    void faceListSamples()
    {
        // A face with Latin letters shows its name; a CJK face ideographs and
        // kana of its own; a symbol face some of its own symbols.
        FontEngine& engine = FontEngine::Instance();
        Font f;
        f.CellHeight = 20;
        f.Name = "DejaVu Sans";
        // A Latin face's sample is its own name.
        QCOMPARE(Q(engine.FaceSample(f, f.Name)), QStringLiteral("DejaVu Sans"));
        f.Name = "Noto Sans CJK JP";
        // Checks for optional fonts run only when the font is present, so a machine without them
        // still passes.
        if (engine.IsInstalledExactly(f.Name))
            QCOMPARE(Q(engine.FaceSample(f, "Noto Sans CJK JP")), QStringLiteral("Noto Sans CJK JP"));
        f.Name = "FontAwesome";
        if (engine.IsInstalled(f.Name)) {
            const std::string sample = engine.FaceSample(f, f.Name);
            // A symbol face gets a non-empty sample that differs from its name.
            QVERIFY(!sample.empty() && sample != f.Name);
            // The family that draws the sample's first character must be the one the font resolves
            // to, so the sample shows the face itself rather than a fallback.
            QCOMPARE(engine.FamilyAt(f, sample, 0), engine.ResolvedFamily(f));
        }
    }

    void arrangementFaces()
    {
        const std::vector<std::string> faces = {"@Ming", "Arial", "Ming"};
        // Asking for vertical looks up the "@" form of the face, ignoring case: "Ming" finds
        // "@Ming" at 0. Arial has no "@" form and "@Ming" is already vertical, so both give -1.
        QCOMPARE(FaceForArrangement(faces, "Ming", true), 0);
        QCOMPARE(FaceForArrangement(faces, "ming", true), 0); // without regard to case
        QCOMPARE(FaceForArrangement(faces, "Arial", true), -1);
        QCOMPARE(FaceForArrangement(faces, "@Ming", true), -1); // already vertical
        // Asking for upright strips the "@": "@Ming" finds "Ming" at 2 and "@Arial" finds "Arial"
        // at 1. Unlisted or already plain faces give -1.
        QCOMPARE(FaceForArrangement(faces, "@Ming", false), 2);
        QCOMPARE(FaceForArrangement(faces, "@Arial", false), 1);
        QCOMPARE(FaceForArrangement(faces, "@Gone", false), -1);
        QCOMPARE(FaceForArrangement(faces, "Arial", false), -1);
        // FindFace looks up a face ignoring case and returns its index.
        QCOMPARE(FindFace(faces, "ARIAL"), 1);
        // The list shows plain faces first; "@" faces follow in their own order.
        const std::vector<std::string> listed = {"Arial", "Ming", "Song", "@Ming", "@Song"};
        QCOMPARE(FaceListOrder({"@Ming", "@Song", "Arial", "Ming", "Song"}), listed);
        // The sample text is the first memo line, or the face name when there are no lines.
        QCOMPARE(Q(SampleText({}, "Arial")), QStringLiteral("Arial"));
        QCOMPARE(Q(SampleText({"first", "second"}, "Arial")), QStringLiteral("first"));
    }

    void samplePlacement_data()
    {
        QTest::addColumn<int>("arrangement");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<bool>("turned");
        // A 101 x 30 line in the 289 x 109 box.
        QTest::newRow("left") << 0 << QPoint(0, 39) << false;
        QTest::newRow("center") << 1 << QPoint(94, 39) << false;
        QTest::newRow("right") << 2 << QPoint(188, 39) << false;
        QTest::newRow("vertical") << 3 << QPoint(259, 0) << true;
    }

    void samplePlacement()
    {
        QFETCH(int, arrangement);
        QFETCH(QPoint, place);
        QFETCH(bool, turned);
        const SamplePlace p = PlaceSample(289, 109, 101, 30, arrangement);
        QCOMPARE(QPoint(p.X, p.Y), place);
        QCOMPARE(p.Turned, turned);
        // A line wider than the box: halves truncate toward zero.
        QCOMPARE(PlaceSample(289, 109, 400, 30, 1).X, -55);
    }

    void sampleRendering()
    {
        Font font;
        font.Name = "DejaVu Sans";
        font.Size = 20;
        font.Color = Rgb(200, 0, 0);
        FontEngine& engine = FontEngine::Instance();
        // The text's own width and line height bound where the ink may fall in each arrangement.
        const int w = engine.TextWidth(font, "Sample"), h = engine.TextHeight(font);
        const QRect left = Ink(RenderSample(font, "Sample", 289, 109, 0));
        const QRect right = Ink(RenderSample(font, "Sample", 289, 109, 2));
        const QRect vertical = Ink(RenderSample(font, "Sample", 289, 109, 3));
        // Left-aligned ink starts within a few pixels of the left edge, allowing for the glyph's
        // side bearing.
        QVERIFY(left.left() >= 0 && left.left() <= 3);
        QVERIFY(right.right() <= 288 && right.right() >= 288 - 4);
        // The right-aligned line is the same ink shifted by exactly the box width minus the text
        // width.
        QCOMPARE(right.left() - left.left(), 289 - w);
        // Vertical: at the right edge from the top, reading downwards.
        QVERIFY(vertical.left() >= 289 - h);
        QVERIFY(vertical.top() <= 4);
        QVERIFY(vertical.height() > vertical.width());
        // The turned text's length equals the upright text's width, so turning keeps its extent.
        QCOMPARE(vertical.height(), left.width());
        // The text is in the font's colour on white.
        const Dib sample = RenderSample(font, "H", 289, 109, 0);
        // Searches only the first 40 columns, where a left-aligned "H" sits. At least one pixel
        // must be exactly the font colour, not only antialiased blends of it.
        bool exact = false;
        for (int y = 0; y < 109 && !exact; ++y)
            for (int x = 0; x < 40; ++x)
                exact = exact || sample.GetPixel(x, y) == Rgb(200, 0, 0);
        QVERIFY(exact);
        // Italic: the sample's bitmap is wider by half the height of "I", so
        // right-aligned italic text moves left by that much.
        Font italic = font;
        italic.Style = fsItalic;
        const QRect rightItalic = Ink(RenderSample(italic, "Sample", 289, 109, 2));
        // Worked with h as the line height: the italic right edge must lie at or left of 288 - h/2
        // + 4.
        QVERIFY(rightItalic.right() <= 288 - h / 2 + 4);
        // Huge sizes render only what shows, without error.
        Font huge = font;
        huge.Size = 32767;
        // Even at the largest size the bitmap keeps the box width of 289.
        QCOMPARE(RenderSample(huge, "W", 289, 109, 3).Width(), 289);
    }

    // ----- the dialog -----

    void defaultFace_data()
    {
        QTest::addColumn<QStringList>("faces");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("face");
        // The vertical face is listed first, as font lists often give it.
        const QStringList listed = {"@Droid Sans Fallback", "DejaVu Sans", "Droid Sans Fallback", "Symbola"};
        QTest::newRow("the desktop face") << listed << "DejaVu Sans" << "DejaVu Sans";
        // A desktop face is matched ignoring case and returned with the listed spelling.
        QTest::newRow("spelt as listed") << listed << "dejavu sans" << "DejaVu Sans";
        // A desktop face missing from the list is returned as given.
        QTest::newRow("not listed") << listed << "Cantarell" << "Cantarell";
        // With no usable desktop face this list gives Symbola. A vertical desktop face is never
        // used, and a list of only "@" faces gives an empty name.
        QTest::newRow("no desktop face") << listed << "" << "Symbola";
        QTest::newRow("never vertical") << listed << "@Droid Sans Fallback" << "Symbola";
        QTest::newRow("only vertical faces") << QStringList({"@A", "@B"}) << "" << "";
    }

    void defaultFace()
    {
        QFETCH(QStringList, faces);
        QFETCH(QString, desktop);
        QFETCH(QString, face);
        std::vector<std::string> list;
        for (const QString& f : faces)
            list.push_back(f.toStdString());
        QCOMPARE(Q(DefaultFace(list, desktop.toStdString())), face);
    }

    void fontDialogStartsFromTheDefaultFont()
    {
        // A list as Debian's fonts give it: a vertical face first, CJK and
        // symbol faces last. New text starts in the desktop's text face at
        // the fresh font's size, whatever the memo's change does before show.
        const std::vector<std::string> faces = {"@Droid Sans Fallback", "DejaVu Sans", "DejaVu Serif",
                                                "Droid Sans Fallback", "Liberation Sans", "Noto Sans CJK TC"};
        // The desktop choice the dialog is expected to make must be a real, non-vertical name, or
        // the comparisons below prove nothing.
        const std::string desktop = DefaultFace(faces, FontEngine::Instance().DefaultTextFace());
        QVERIFY(!desktop.empty() && desktop[0] != '@');
        TFontDlg dialog(faces);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Font Style"));
        // Before FormShow the size box reads 30 while WorkFont holds 8, so the controls and the
        // font are separate until FormShow loads them.
        QCOMPARE(dialog.FontSizeCB->count(), 16);
        QCOMPARE(dialog.FontSizeCB->currentText(), QStringLiteral("30"));
        QCOMPARE(dialog.FontCB->count(), 6);
        // Plain faces come first and the "@" face is moved last, to index 5.
        QCOMPARE(dialog.FontCB->itemText(0), QStringLiteral("DejaVu Sans"));
        QCOMPARE(dialog.FontCB->itemText(5), QStringLiteral("@Droid Sans Fallback"));
        QCOMPARE(Q(dialog.WorkFont.Name), Q(desktop));
        QCOMPARE(dialog.WorkFont.Size, 8);
        QCOMPARE(int(dialog.WorkFont.Style), 0);
        // The fresh font: size 8, no style, 96 pixels per inch.
        QCOMPARE(dialog.WorkFont.PixelsPerInch, 96);
        QVERIFY(dialog.LeftJustifyBtn->isChecked());
        QCOMPARE(dialog.BoldBtn->toolTip(), QStringLiteral("Bold"));
        QCOMPARE(dialog.StrikeOutBtn->toolTip(), QStringLiteral("Strike Line"));
        // Tooltips are compared verbatim, spelling included.
        QCOMPARE(dialog.CenterJustifyBtn->toolTip(), QStringLiteral("Algn Center"));
        QCOMPARE(dialog.VerJustifyBtn->toolTip(), QStringLiteral("Vertical Arrangement"));
        // The same 289 x 109 box that the placement and rendering tests use.
        QCOMPARE(dialog.SamplePaintBox->size(), QSize(289, 109));
        QCOMPARE(dialog.SamplePaintBox->objectName(), QStringLiteral("SamplePaintBox"));

        // As Insert Text fills it.
        dialog.SetArrangement(0);
        dialog.SetMemoLines({});
        // FormShow loads WorkFont into the controls, so the size box moves from 30 to 8 and the
        // face box shows the desktop face.
        dialog.FormShow();
        QCOMPARE(Q(dialog.WorkFont.Name), Q(desktop));
        QCOMPARE(dialog.WorkFont.Size, 8);
        QCOMPARE(dialog.FontSizeCB->currentText(), QStringLiteral("8"));
        QCOMPARE(dialog.FontCB->currentText(), Q(desktop));
        // An empty memo shows the face name.
        QCOMPARE(Q(dialog.SampleTxt), Q(desktop));
        // Setting memo lines updates SampleTxt at once, without another FormShow.
        dialog.SetMemoLines({"Happy", "Birthday"});
        QCOMPARE(Q(dialog.SampleTxt), QStringLiteral("Happy"));
    }

    void fontDialogLoadsACopiedFont()
    {
        TFontDlg dialog(faces_);
        dialog.WorkFont.Name = "dejavu serif"; // matched without regard to case
        // Size 0 is clamped to 1 on show, both in the size box and in WorkFont.
        dialog.WorkFont.Size = 0;
        dialog.WorkFont.Style = fsItalic | fsStrikeOut;
        dialog.WorkFont.Color = Rgb(1, 2, 3);
        dialog.FormShow();
        QCOMPARE(dialog.FontCB->currentText(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(dialog.FontSizeCB->currentText(), QStringLiteral("1"));
        QCOMPARE(dialog.WorkFont.Size, 1);
        QVERIFY(!dialog.BoldBtn->isChecked() && dialog.ItalicBtn->isChecked());
        QVERIFY(!dialog.UnderLineBtn->isChecked() && dialog.StrikeOutBtn->isChecked());
        // The swatch shows the colour through its palette's Window role.
        QCOMPARE(dialog.ColorSample->palette().color(QPalette::Window), QColor(1, 2, 3));
    }

    void fontDialogKeepsAFaceThatIsNotListed()
    {
        // A card's text in a face this machine lacks: OK with nothing touched
        // gives back the font as it came, not the first (vertical) entry.
        TFontDlg dialog({"@Droid Sans Fallback", "DejaVu Sans", "Droid Sans Fallback"});
        dialog.SetMemoLines({"Season's greetings"});
        dialog.SetArrangement(1);
        Font font;
        font.Name = "Times New Roman";
        font.Size = 24;
        font.Color = Rgb(0, 0, 255);
        // The font is assigned after the memo and arrangement, before exec shows it.
        dialog.WorkFont = font;
        QString shown;
        // Runs inside exec()'s loop. Capturing by reference is fine because exec blocks until the
        // lambda closes the dialog.
        Soon([&] {
            shown = dialog.FontCB->currentText();
            // An arrangement pressed finds no variant to switch to.
            dialog.LeftJustifyBtn->click();
            dialog.CenterJustifyBtn->click();
            dialog.OkBtn->click();
        });
        // OK ends exec with 1.
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(shown, QStringLiteral("Times New Roman"));
        QCOMPARE(Q(dialog.WorkFont.Name), QStringLiteral("Times New Roman"));
        // The whole font comes back equal: the unlisted name, size and colour are untouched by
        // show and OK.
        QVERIFY(dialog.WorkFont == font);
        QCOMPARE(dialog.Arrangement(), 1);
    }

    void fontDialogSizeErrorSkipsTheRestOfTheUpdate()
    {
        TFontDlg dialog(faces_);
        dialog.FormShow();
        errors_.clear();
        // setChecked emits no click, so WorkFont.Style changes only at the next full update. The
        // failed size update below skips it: one error, size still 8, style still 0.
        dialog.BoldBtn->setChecked(true); // no click: the next update takes it
        dialog.FontSizeCB->setEditText(QStringLiteral("big"));
        QCOMPARE(errors_, std::vector<std::string>{"'big' is not a valid integer value"});
        QCOMPARE(dialog.WorkFont.Size, 8);
        QCOMPARE(int(dialog.WorkFont.Style), 0);
        // A valid size clamps 40000 to 32767 and now also takes the pending bold.
        dialog.FontSizeCB->setEditText(QStringLiteral("40000"));
        QCOMPARE(dialog.WorkFont.Size, 32767);
        QCOMPARE(int(dialog.WorkFont.Style), int(fsBold));
        // Empty size text keeps the current size, 32767.
        dialog.FontSizeCB->setEditText(QString());
        QCOMPARE(dialog.WorkFont.Size, 32767);
        // A typed face that is not installed is taken as typed.
        dialog.FontCB->setEditText(QStringLiteral("Typed Face"));
        QCOMPARE(Q(dialog.WorkFont.Name), QStringLiteral("Typed Face"));
        // The error count stays at one, so a typed face that is not installed raises no error.
        QCOMPARE(errors_.size(), size_t(1));
        // Style buttons clicked take effect at once.
        dialog.UnderLineBtn->click();
        // click() fires the button's handler, so underline is added to bold at once.
        QCOMPARE(int(dialog.WorkFont.Style), int(fsBold | fsUnderline));
    }

    void fontDialogVerticalFaces()
    {
        // The "@" variant, an unrelated plain face and the plain CJK face.
        const std::vector<std::string> faces = {"@" + std::string(Cjk), "DejaVu Sans", Cjk};
        TFontDlg dialog(faces);
        dialog.WorkFont.Name = Cjk;
        dialog.FormShow();
        // The vertical button switches to the "@" variant and unchecks Left, since only one
        // arrangement is down at a time.
        dialog.VerJustifyBtn->click();
        QVERIFY(dialog.VerJustifyBtn->isChecked() && !dialog.LeftJustifyBtn->isChecked());
        QCOMPARE(Q(dialog.WorkFont.Name), "@" + QString::fromLatin1(Cjk));
        // Right switches back to the plain face and sets arrangement 2.
        dialog.RightJustifyBtn->click();
        QCOMPARE(Q(dialog.WorkFont.Name), QString::fromLatin1(Cjk));
        QCOMPARE(dialog.Arrangement(), 2);
        // No "@" variant listed: the face stays.
        dialog.FontCB->setCurrentIndex(dialog.FontCB->findText(QStringLiteral("DejaVu Sans")));
        dialog.VerJustifyBtn->click();
        QCOMPARE(Q(dialog.WorkFont.Name), QStringLiteral("DejaVu Sans"));
        QCOMPARE(dialog.Arrangement(), 3);
    }

    void fontDialogVerticalSampleStandsAtTheRightEdge()
    {
        if (!FontEngine::Instance().IsInstalledExactly(Cjk))
            QSKIP("Noto Sans CJK TC is not installed (fonts-noto-cjk)");
        TFontDlg dialog;
        // A default-constructed dialog must list the "@" variant of the installed CJK face.
        QVERIFY(dialog.FontCB->findText("@" + QString::fromLatin1(Cjk)) >= 0);
        dialog.WorkFont.Name = "@" + std::string(Cjk);
        dialog.WorkFont.Size = 20;
        dialog.SetArrangement(3);
        dialog.SetMemoLines({"春眠不覺曉", "處處聞啼鳥"});
        dialog.FormShow();
        // Repaint draws into the box's Surface bitmap, which can be inspected without the dialog
        // on screen.
        dialog.SamplePaintBox->Repaint();
        const QRect ink = Ink(dialog.SamplePaintBox->Surface());
        const int h = FontEngine::Instance().TextHeight(dialog.WorkFont);
        QVERIFY(ink.left() >= 289 - h);
        QVERIFY(ink.top() <= 8);
        // Five characters reach past the bottom of the box.
        QVERIFY(ink.bottom() >= 105);
        // The ink is more than twice as tall as it is wide, so the text runs downwards.
        QVERIFY(ink.height() > 2 * ink.width());
    }

    void fontDialogColour()
    {
        TFontDlg dialog(faces_);
        dialog.FormShow();
        const ColorRef before = dialog.WorkFont.Color;
        // Clicking the swatch opens the colour dialog modally, and this lambda runs inside its
        // loop. Rejecting discards the colour set here, so WorkFont keeps its colour.
        Soon([&] {
            dialog.ColorDialog1->setCurrentColor(QColor(10, 200, 30));
            dialog.ColorDialog1->reject();
        });
        QTest::mouseClick(dialog.ColorSample, Qt::LeftButton);
        QCOMPARE(dialog.WorkFont.Color, before);
        Soon([&] {
            // ColorRef holds red in the low byte, then green, then blue; Rgb(1, 2, 3) gives red 1.
            // The colour dialog opens on WorkFont's current colour.
            QCOMPARE(dialog.ColorDialog1->currentColor(), QColor(int(before & 0xFF), int(before >> 8 & 0xFF),
                                                                int(before >> 16 & 0xFF)));
            dialog.ColorDialog1->setCurrentColor(QColor(10, 200, 30));
            dialog.ColorDialog1->accept();
        });
        QTest::mouseClick(dialog.ColorSample, Qt::LeftButton);
        // Accepting copies the chosen colour to WorkFont and to the swatch's palette.
        QCOMPARE(dialog.WorkFont.Color, Rgb(10, 200, 30));
        QCOMPARE(dialog.ColorSample->palette().color(QPalette::Window), QColor(10, 200, 30));
    }

    void fontDialogCallerProtocol()
    {
        // Filled, shown, edited, OK, read back from its controls.
        TFontDlg dialog(faces_);
        dialog.SetMemoLines({"One", "Two"});
        dialog.SetArrangement(1);
        Font font;
        font.Name = "DejaVu Serif";
        font.Size = 24;
        font.Style = fsBold;
        font.Color = Rgb(0, 0, 255);
        dialog.WorkFont = font;
        Soon([&] {
            QCOMPARE(dialog.FontCB->currentText(), QStringLiteral("DejaVu Serif"));
            QCOMPARE(dialog.FontSizeCB->currentText(), QStringLiteral("24"));
            // Focus starts in the memo. On a window that is not active, focus cannot be checked,
            // so that case is let through.
            QVERIFY(dialog.TextMemo->hasFocus() || !dialog.isActiveWindow());
            dialog.TextMemo->appendPlainText(QStringLiteral("Three"));
            dialog.ItalicBtn->click();
            dialog.OkBtn->click();
        });
        QCOMPARE(dialog.exec(), 1);
        // MemoLines() is read back from TextMemo after exec returns, including the appended third
        // line.
        QCOMPARE(Q(dialog.MemoLines()), QStringList({"One", "Two", "Three"}));
        QCOMPARE(dialog.Arrangement(), 1);
        // Italic clicked inside the dialog is added to the bold it came with.
        QCOMPARE(int(dialog.WorkFont.Style), int(fsBold | fsItalic));
        QCOMPARE(dialog.WorkFont.Color, Rgb(0, 0, 255));

        // The sample canvas measures: one empty line (upright) has no width
        // unless the text properties rule gives it the width of "A".
        dialog.SetMemoLines({""});
        QCOMPARE(dialog.MemoLines().size(), size_t(1));
        Canvas& canvas = dialog.SamplePaintBox->SampleCanvas();
        Font upright = dialog.WorkFont;
        // Bold only, so italic's extra width cannot affect the measurements below.
        upright.Style = fsBold;
        // With the last argument false, a single empty line measures zero wide. With true it is
        // given the width of "A".
        QCOMPARE(MeasureText(canvas, upright, dialog.MemoLines(), 0, false).x, 0);
        QVERIFY(MeasureText(canvas, upright, dialog.MemoLines(), 0, true).x > 0);

        // Cancel, and Escape on the dialog, both end exec with 2, while OK ends it with 1.
        Soon([&] { dialog.CancelBtn->click(); });
        QCOMPARE(dialog.exec(), 2);
        Soon([&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(dialog.exec(), 2);
    }

    void runForANewTextStartsFresh()
    {
        // The face the dialog is expected to pick from the engine's full family list.
        const std::string desktop =
            DefaultFace(FontEngine::Instance().Families(), FontEngine::Instance().DefaultTextFace());
        Qt::CursorShape swatchCursor = Qt::ArrowCursor;
        QString shownText;
        bool leftDown = false;
        // The callback receives the TFontDlg that Run opens. Afterwards Answered and WrongDialog
        // show whether it ran and on which dialog.
        test::AnswerDialog<TFontDlg> answer([&](TFontDlg& d) {
            swatchCursor = d.ColorSample->cursor().shape();
            shownText = d.TextMemo->toPlainText();
            leftDown = d.LeftJustifyBtn->isChecked();
            d.TextMemo->setPlainText(QStringLiteral("Happy\nbirthday"));
            d.CenterJustifyBtn->click();
            d.OkBtn->click();
        });
        // Run without properties starts a new text, and the cursor given becomes the swatch's
        // cursor.
        const std::optional<TextProperties> text = TFontDlg::Run(nullptr, QCursor(Qt::CrossCursor));
        QVERIFY(answer.Answered && !answer.WrongDialog);
        QCOMPARE(swatchCursor, Qt::CrossCursor);
        QVERIFY(shownText.isEmpty());
        QVERIFY(leftDown);
        // OK yields the memo's lines, arrangement 1 from the centre click, and the fresh font:
        // desktop face, size 8, no style.
        QVERIFY(text.has_value());
        QCOMPARE(Q(text->Lines), QStringList({"Happy", "birthday"}));
        QCOMPARE(text->Arrangement, 1);
        QCOMPARE(Q(text->Font.Name), Q(desktop));
        QCOMPARE(text->Font.Size, 8);
        QCOMPARE(int(text->Font.Style), 0);
    }

    void runEditsATextsProperties_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    void runEditsATextsProperties()
    {
        QFETCH(bool, ok);
        TextProperties given;
        given.Font.Name = "DejaVu Serif";
        given.Font.Size = 24;
        given.Font.Style = fsBold;
        given.Font.Color = Rgb(0, 0, 255);
        given.Lines = {"One", "Two"};
        given.Arrangement = 2;
        QString shownSize;
        bool rightDown = false;
        QStringList shownLines;
        test::AnswerDialog<TFontDlg> answer([&](TFontDlg& d) {
            shownSize = d.FontSizeCB->currentText();
            rightDown = d.RightJustifyBtn->isChecked();
            shownLines = Q(d.MemoLines());
            d.TextMemo->appendPlainText(QStringLiteral("Three"));
            d.ItalicBtn->click();
            (ok ? d.OkBtn : d.CancelBtn)->click();
        });
        // Run with given properties loads them first: size 24 shown, Right down for arrangement 2,
        // and the two lines in the memo.
        const std::optional<TextProperties> text = TFontDlg::Run(nullptr, given, QCursor(Qt::CrossCursor));
        QVERIFY(answer.Answered && !answer.WrongDialog);
        QCOMPARE(shownSize, QStringLiteral("24"));
        QVERIFY(rightDown);
        QCOMPARE(shownLines, QStringList({"One", "Two"}));
        // OK yields the edited properties. Cancel yields no value, even though the memo and style
        // were changed.
        QCOMPARE(text.has_value(), ok);
        if (!ok)
            return;
        QCOMPARE(Q(text->Lines), QStringList({"One", "Two", "Three"}));
        QCOMPARE(text->Arrangement, 2);
        QCOMPARE(Q(text->Font.Name), QStringLiteral("DejaVu Serif"));
        QCOMPARE(text->Font.Size, 24);
        QCOMPARE(int(text->Font.Style), int(fsBold | fsItalic));
        QCOMPARE(text->Font.Color, Rgb(0, 0, 255));
    }
};

// QTEST_MAIN creates the application and runs every private slot in turn. Each _data slot supplies
// the rows for the slot of the same name.
QTEST_MAIN(FontDlgTest)
#include "FontDlgTest.moc"
