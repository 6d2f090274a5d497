/*
 * Qt Test suite that checks a text-properties font dialog and an insert-picture dialog, together
 * with the free-standing rules behind each: size parsing, memo lines, face lookup, sample
 * placement, picture masks, size text, CD folders and fitting. initTestCase builds a scratch
 * install tree of good, broken and non-picture files once, and routes every error message into
 * errors_. Tests run in declaration order and share that tree, so folders created by earlier tests
 * stay for later ones. Modal steps are queued with Soon so they run inside the event loop that
 * exec() starts.
 */
#include "codecs/Codecs.h"
#include "dialogs/FontDlgRules.h"
#include "dialogs/InsImageRules.h"
#include "dialogs/TFontDlg.h"
#include "dialogs/TInsImageDlg.h"
#include "dialogs/TPMultiImageBox.h"
#include "dialogs/TSamplePaintBox.h"
#include "document/ObjectPlacement.h"
#include "platform/Drives.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"
#include "platform/FontEngine.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace morvaine;

namespace {

// Drive list whose answers are whatever the test last stored. Drives returns a copy of List, and
// VolumeLabel returns Label for every entry. A test can change either between dialog activations
// to change what the next activation sees.
class FakeDrives : public DriveList {
public:
    std::vector<DriveEntry> List;
    std::optional<std::string> Label;
    std::vector<DriveEntry> Drives() const override { return List; }
    std::optional<std::string> VolumeLabel(const DriveEntry&) const override { return Label; }
};

// Decimal mark first, thousands mark second: 1536 bytes gives "1.5 KB" and 2097152 bytes gives
// "2,048 KB" in fileSizeText.
const NumberSeparators English{".", ","};
// Face used by the vertical tests; an "@" before it names its vertical variant, as the
// arrangementFaces rules use.
const char* const Cjk = "Noto Sans CJK TC";

std::string Local(const QString& path)
{
    // Encodes the path in the local 8-bit file-name encoding, so std::filesystem and the dialogs
    // get the same bytes the tests later compare against.
    return QFile::encodeName(path).toStdString();
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

QStringList Q(const std::vector<std::string>& list)
{
    // Converts each element in order, so QCOMPARE prints readable lists when a test fails.
    QStringList out;
    for (const std::string& s : list)
        out << Q(s);
    return out;
}

// A w x h picture, red on the left half and blue on the right.
Dib TwoColours(int w, int h)
{
    // For w = 40, columns 0 to 19 are red and columns 20 to 39 are blue.
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, x < w / 2 ? Rgb(220, 20, 20) : Rgb(20, 20, 220));
    return d;
}

// A mask that shows only the right half.
Dib RightHalfMask(int w, int h)
{
    // A 1-bit mask starts with every pixel at 0; only columns from w / 2 up are set to 1. For w =
    // 40 that is columns 20 to 39, which is why insertDialogListsPreviewsAndMasks reads black at x
    // 5 and white at x 35.
    Dib m(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            m.SetPixel(x, y, 1);
    return m;
}

// The bounding box of the non-white pixels of a 32-bit picture.
QRect Ink(const Dib& d)
{
    // Starts as a null rectangle; uniting a null QRect with a pixel gives just that pixel, so an
    // all-white picture returns a null QRect.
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
    // A zero-delay single shot runs f on the next pass of the event loop. When the following call
    // is exec() or a click that opens a modal dialog, f therefore runs inside that nested loop.
    // This lets it press OK or Cancel, and the locals f captures by reference are still alive
    // there.
    QTimer::singleShot(0, std::move(f));
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the slot of the
// same name. All slots share one scratch folder and one error list for the whole run.
class TextPictureDialogsTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    // Install folder handed to the dialogs; Path appends names directly, so they must not start
    // with a slash.
    std::string install_; // ends in "/"
    // Every message the error handler receives, in order; tests clear it just before the steps
    // whose messages they count.
    std::vector<std::string> errors_;
    // Three faces given to most TFontDlg instances; the face combo then holds exactly these three
    // entries.
    std::vector<std::string> faces_;

    std::string Path(const std::string& name) const { return install_ + name; }

private slots:
    void initTestCase()
    {
        // Every later path lives under this folder, so nothing else can run if it was not created.
        QVERIFY(scratch_.isValid());
        install_ = Local(scratch_.path()) + "/";
        // Sets the locale variable for this process before any dialog or font code runs.
        qputenv("LC_ALL", "C");
        // Collects messages instead of displaying them; the lambda keeps a pointer to this test
        // object, which outlives every test.
        SetErrorHandler([this](const std::string& m) { errors_.push_back(m); });
        faces_ = {"DejaVu Sans", "DejaVu Serif", "Liberation Sans"};

        namespace fs = std::filesystem;
        // Image itself holds only folders. Animals holds a PNG with a mask, a JPEG with an
        // upper-case extension, a text file and a GIF containing only a short header. Flowers
        // holds one unmasked PNG.
        fs::create_directories(Path("Image/Animals"));
        fs::create_directories(Path("Image/Flowers"));
        codecs::EncodePngFile(TwoColours(40, 20), RightHalfMask(40, 20), Path("Image/Animals/cat.png"));
        // At 600 x 300 the JPEG must be scaled down in the preview, giving the 200 x 100 rectangle
        // that insertDialogListsPreviewsAndMasks checks.
        codecs::EncodeJpegFile(TwoColours(600, 300), Path("Image/Animals/Dog.JPG"), 90, 0);
        std::ofstream(Path("Image/Animals/notes.txt")) << "not a picture";
        std::ofstream(Path("Image/Animals/zz-broken.gif")) << "GIF89a but nothing else";
        codecs::EncodePngFile(TwoColours(10, 10), Dib(), Path("Image/Flowers/rose.png"));
    }

    // ----- text properties: plain rules -----

    void sizeRules_data()
    {
        QTest::addColumn<QString>("text");
        // Non-negative rows give the expected result of FontSizeFromText(text, 13). A row of -1
        // expects the conversion error instead.
        QTest::addColumn<int>("size"); // -1: the conversion error
        // Sizes of 0 or below become 8, sizes above 32767 become 32767, and empty text returns the
        // current size passed in (13).
        QTest::newRow("zero") << "0" << 8;
        QTest::newRow("negative") << "-5" << 8;
        QTest::newRow("too large") << "40000" << 32767;
        QTest::newRow("empty keeps the size") << "" << 13;
        QTest::newRow("plain") << "36" << 36;
        // Leading blanks and a plus sign are accepted, but a decimal, a trailing blank, a lone
        // sign or a value beyond 32 bits is rejected.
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
        // Rows that expect a number compare it directly; the rest must throw Error with the text
        // quoted in its message.
        if (size >= 0) {
            QCOMPARE(FontSizeFromText(text.toStdString(), 13), size);
            return;
        }
        try {
            FontSizeFromText(text.toStdString(), 13);
            // Reached only when no exception was thrown.
            QFAIL("no error");
        } catch (const Error& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("'%1' is not a valid integer value").arg(text));
        }
    }

    void sizeList()
    {
        // The sixteen preset sizes; fontDialogStartsFromTheDefaultFont checks that the size combo
        // holds this many.
        const std::vector<int> expected = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
        QCOMPARE(FontSizeList(), expected);
        // FontSizeText clamps below 1 to "1". FontSizeFromText instead maps "0" to 8, so the two
        // rules differ.
        QCOMPARE(Q(FontSizeText(0)), QStringLiteral("1"));
        QCOMPARE(Q(FontSizeText(-3)), QStringLiteral("1"));
        QCOMPARE(Q(FontSizeText(30)), QStringLiteral("30"));
    }

    void memoLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // Splitting on line breaks ignores one final break. So "" gives no lines, "\n" gives one
        // empty line, and "Happy\n\n" keeps only the second empty line.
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
        // The second check requires MemoText to join lines in a way that splitting again returns
        // the same list, including a trailing empty line.
        const std::vector<std::string> got = MemoLines(text.toStdString());
        QCOMPARE(Q(got), lines);
        // The memo text for these lines gives them back.
        QCOMPARE(Q(MemoLines(MemoText(got))), lines);
    }

    void arrangementFaces()
    {
        // FaceForArrangement returns the index of the face to switch to, or -1 to keep the current
        // one. For vertical it looks up "@" plus the name; otherwise it drops the "@" and looks up
        // the plain name, ignoring case both ways.
        const std::vector<std::string> faces = {"@Ming", "Arial", "Ming"};
        QCOMPARE(FaceForArrangement(faces, "Ming", true), 0);
        QCOMPARE(FaceForArrangement(faces, "ming", true), 0); // without regard to case
        QCOMPARE(FaceForArrangement(faces, "Arial", true), -1);
        QCOMPARE(FaceForArrangement(faces, "@Ming", true), -1); // already vertical
        QCOMPARE(FaceForArrangement(faces, "@Ming", false), 2);
        QCOMPARE(FaceForArrangement(faces, "@Arial", false), 1);
        QCOMPARE(FaceForArrangement(faces, "@Gone", false), -1);
        QCOMPARE(FaceForArrangement(faces, "Arial", false), -1);
        // FindFace also ignores case; "ARIAL" matches entry 1.
        QCOMPARE(FindFace(faces, "ARIAL"), 1);
        // The sample uses the first memo line, or the face name when the memo is empty.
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
        // Arrangement 0 is left, 1 centre, 2 right and 3 vertical, the same numbering the font
        // dialog's Arrangement uses.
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
        // Width and height come from the same engine the sample uses, so the limits below follow
        // whatever font is actually installed.
        const int w = engine.TextWidth(font, "Sample"), h = engine.TextHeight(font);
        const QRect left = Ink(RenderSample(font, "Sample", 289, 109, 0));
        const QRect right = Ink(RenderSample(font, "Sample", 289, 109, 2));
        const QRect vertical = Ink(RenderSample(font, "Sample", 289, 109, 3));
        // A small margin allows for the glyph's side bearing rather than requiring ink at column
        // 0.
        QVERIFY(left.left() >= 0 && left.left() <= 3);
        QVERIFY(right.right() <= 288 && right.right() >= 288 - 4);
        // Left and right ink differ by exactly the box width minus the text width, the same rule
        // PlaceSample applies for arrangement 2.
        QCOMPARE(right.left() - left.left(), 289 - w);
        // Vertical: at the right edge from the top, reading downwards.
        QVERIFY(vertical.left() >= 289 - h);
        QVERIFY(vertical.top() <= 4);
        QVERIFY(vertical.height() > vertical.width());
        QCOMPARE(vertical.height(), left.width());
        // The text is in the font's colour on white.
        const Dib sample = RenderSample(font, "H", 289, 109, 0);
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
        // The italic extra is about h / 2 here, with a 4-pixel margin.
        QVERIFY(rightItalic.right() <= 288 - h / 2 + 4);
        // Huge sizes render only what shows, without error.
        Font huge = font;
        huge.Size = 32767;
        // A maximum-size vertical sample still returns a bitmap as wide as the box.
        QCOMPARE(RenderSample(huge, "W", 289, 109, 3).Width(), 289);
    }

    // ----- text properties: the dialog -----

    void fontDialogStartsFromTheDefaultFont()
    {
        // Before FormShow the size combo shows "30" while WorkFont holds 8. FormShow is what
        // copies WorkFont into the controls, so callers set WorkFont first and then call it.
        TFontDlg dialog(faces_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Font Style"));
        QCOMPARE(dialog.FontSizeCB->count(), 16);
        QCOMPARE(dialog.FontSizeCB->currentText(), QStringLiteral("30"));
        QCOMPARE(dialog.FontCB->count(), 3);
        // Default font: this face, size 8, no style, 96 pixels per inch, with left alignment
        // checked.
        QCOMPARE(Q(dialog.WorkFont.Name), QStringLiteral("Liberation Sans"));
        QCOMPARE(dialog.WorkFont.Size, 8);
        QCOMPARE(int(dialog.WorkFont.Style), 0);
        QCOMPARE(dialog.WorkFont.PixelsPerInch, 96);
        QVERIFY(dialog.LeftJustifyBtn->isChecked());
        QCOMPARE(dialog.BoldBtn->toolTip(), QStringLiteral("Bold"));
        QCOMPARE(dialog.StrikeOutBtn->toolTip(), QStringLiteral("Strike Line"));
        QCOMPARE(dialog.CenterJustifyBtn->toolTip(), QStringLiteral("Algn Center"));
        QCOMPARE(dialog.VerJustifyBtn->toolTip(), QStringLiteral("Vertical Arrangement"));
        QCOMPARE(dialog.SamplePaintBox->size(), QSize(289, 109));
        QCOMPARE(dialog.SamplePaintBox->objectName(), QStringLiteral("SamplePaintBox"));

        dialog.FormShow();
        QCOMPARE(dialog.FontSizeCB->currentText(), QStringLiteral("8"));
        QCOMPARE(dialog.FontCB->currentText(), QStringLiteral("Liberation Sans"));
        // An empty memo shows the face name.
        QCOMPARE(Q(dialog.SampleTxt), QStringLiteral("Liberation Sans"));
        // Setting memo lines changes SampleTxt at once, without another FormShow.
        dialog.SetMemoLines({"Happy", "Birthday"});
        QCOMPARE(Q(dialog.SampleTxt), QStringLiteral("Happy"));
    }

    void fontDialogLoadsACopiedFont()
    {
        TFontDlg dialog(faces_);
        // The face is matched ignoring case, and the combo shows the listed spelling.
        dialog.WorkFont.Name = "dejavu serif"; // matched without regard to case
        // A size of 0 is shown as "1" and written back into WorkFont.Size as 1.
        dialog.WorkFont.Size = 0;
        dialog.WorkFont.Style = fsItalic | fsStrikeOut;
        dialog.WorkFont.Color = Rgb(1, 2, 3);
        dialog.FormShow();
        QCOMPARE(dialog.FontCB->currentText(), QStringLiteral("DejaVu Serif"));
        QCOMPARE(dialog.FontSizeCB->currentText(), QStringLiteral("1"));
        QCOMPARE(dialog.WorkFont.Size, 1);
        QVERIFY(!dialog.BoldBtn->isChecked() && dialog.ItalicBtn->isChecked());
        QVERIFY(!dialog.UnderLineBtn->isChecked() && dialog.StrikeOutBtn->isChecked());
        // The colour sample's window background shows WorkFont.Color.
        QCOMPARE(dialog.ColorSample->palette().color(QPalette::Window), QColor(1, 2, 3));

        // A face that is not listed selects the first entry.
        TFontDlg other(faces_);
        other.WorkFont.Name = "No Such Face";
        other.FormShow();
        QCOMPARE(other.FontCB->currentText(), QStringLiteral("DejaVu Sans"));
    }

    void fontDialogSizeErrorSkipsTheRestOfTheUpdate()
    {
        TFontDlg dialog(faces_);
        dialog.FormShow();
        errors_.clear();
        // setChecked emits no click, so Bold reaches WorkFont only on the next update.
        dialog.BoldBtn->setChecked(true); // no click: the next update takes it
        // Edit text changes trigger the update. An invalid size reports one error and stops before
        // the style is read, so the size stays 8 and the style stays 0.
        dialog.FontSizeCB->setEditText(QStringLiteral("big"));
        QCOMPARE(errors_, std::vector<std::string>{"'big' is not a valid integer value"});
        QCOMPARE(dialog.WorkFont.Size, 8);
        QCOMPARE(int(dialog.WorkFont.Style), 0);
        // The next valid size is clamped to 32767 and also picks up the pending Bold; empty text
        // then keeps 32767.
        dialog.FontSizeCB->setEditText(QStringLiteral("40000"));
        QCOMPARE(dialog.WorkFont.Size, 32767);
        QCOMPARE(int(dialog.WorkFont.Style), int(fsBold));
        dialog.FontSizeCB->setEditText(QString());
        QCOMPARE(dialog.WorkFont.Size, 32767);
        // A typed face that is not installed is taken as typed.
        dialog.FontCB->setEditText(QStringLiteral("Typed Face"));
        QCOMPARE(Q(dialog.WorkFont.Name), QStringLiteral("Typed Face"));
        QCOMPARE(errors_.size(), size_t(1));
        // Style buttons clicked take effect at once.
        dialog.UnderLineBtn->click();
        QCOMPARE(int(dialog.WorkFont.Style), int(fsBold | fsUnderline));
    }

    void fontDialogVerticalFaces()
    {
        // Index 0 is the vertical variant of the CJK face; "DejaVu Sans" has none.
        const std::vector<std::string> faces = {"@" + std::string(Cjk), "DejaVu Sans", Cjk};
        TFontDlg dialog(faces);
        dialog.WorkFont.Name = Cjk;
        dialog.FormShow();
        // Clicking vertical checks that button alone and swaps the name to the "@" variant. Right
        // alignment swaps it back and gives arrangement 2.
        dialog.VerJustifyBtn->click();
        QVERIFY(dialog.VerJustifyBtn->isChecked() && !dialog.LeftJustifyBtn->isChecked());
        QCOMPARE(Q(dialog.WorkFont.Name), "@" + QString::fromLatin1(Cjk));
        dialog.RightJustifyBtn->click();
        QCOMPARE(Q(dialog.WorkFont.Name), QString::fromLatin1(Cjk));
        QCOMPARE(dialog.Arrangement(), 2);
        // No "@" variant listed: the face stays.
        dialog.FontCB->setCurrentIndex(1);
        dialog.VerJustifyBtn->click();
        QCOMPARE(Q(dialog.WorkFont.Name), QStringLiteral("DejaVu Sans"));
        QCOMPARE(dialog.Arrangement(), 3);
    }

    void fontDialogVerticalSampleStandsAtTheRightEdge()
    {
        // Depends on that exact face being installed, so the test skips rather than fails without
        // it.
        if (!FontEngine::Instance().IsInstalledExactly(Cjk))
            QSKIP("Noto Sans CJK TC is not installed (fonts-noto-cjk)");
        // Built without a face list, the dialog is expected to list the vertical variant of the
        // installed face.
        TFontDlg dialog;
        QVERIFY(dialog.FontCB->findText("@" + QString::fromLatin1(Cjk)) >= 0);
        dialog.WorkFont.Name = "@" + std::string(Cjk);
        dialog.WorkFont.Size = 20;
        // Arrangement and memo are set before FormShow, as a caller would set them.
        dialog.SetArrangement(3);
        dialog.SetMemoLines({"春眠不覺曉", "處處聞啼鳥"});
        dialog.FormShow();
        // Repaints so Surface holds the current sample before its ink is measured.
        dialog.SamplePaintBox->Repaint();
        const QRect ink = Ink(dialog.SamplePaintBox->Surface());
        // Height of one line for the vertical face: the ink must stay within that many columns
        // from the right edge.
        const int h = FontEngine::Instance().TextHeight(dialog.WorkFont);
        QVERIFY(ink.left() >= 289 - h);
        QVERIFY(ink.top() <= 8);
        // Five characters reach past the bottom of the box.
        QVERIFY(ink.bottom() >= 105);
        QVERIFY(ink.height() > 2 * ink.width());
    }

    void fontDialogColour()
    {
        TFontDlg dialog(faces_);
        dialog.FormShow();
        // ColorRef keeps red in the low byte, green in the next and blue in bits 16 to 23, as the
        // shifts below read it.
        const ColorRef before = dialog.WorkFont.Color;
        // Runs inside the colour dialog that the click opens: it picks a colour, then cancels.
        Soon([&] {
            dialog.ColorDialog1->setCurrentColor(QColor(10, 200, 30));
            dialog.ColorDialog1->reject();
        });
        QTest::mouseClick(dialog.ColorSample, Qt::LeftButton);
        // A rejected colour dialog leaves WorkFont.Color unchanged.
        QCOMPARE(dialog.WorkFont.Color, before);
        Soon([&] {
            // The dialog opens on the current colour. Accepting then stores the new colour in
            // WorkFont and in the sample's background.
            QCOMPARE(dialog.ColorDialog1->currentColor(), QColor(int(before & 0xFF), int(before >> 8 & 0xFF),
                                                                int(before >> 16 & 0xFF)));
            dialog.ColorDialog1->setCurrentColor(QColor(10, 200, 30));
            dialog.ColorDialog1->accept();
        });
        QTest::mouseClick(dialog.ColorSample, Qt::LeftButton);
        QCOMPARE(dialog.WorkFont.Color, Rgb(10, 200, 30));
        QCOMPARE(dialog.ColorSample->palette().color(QPalette::Window), QColor(10, 200, 30));
    }

    void fontDialogCallerProtocol()
    {
        // As Text Properties uses it: fill, show, edit, OK, read back.
        TFontDlg dialog(faces_);
        // Memo lines, arrangement and WorkFont are all set before exec(); the checks in Soon show
        // that exec loads them into the controls.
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
            // The memo is expected to hold focus whenever the window is active. A window that
            // never became active cannot have focus, so that case passes too.
            QVERIFY(dialog.TextMemo->hasFocus() || !dialog.isActiveWindow());
            dialog.TextMemo->appendPlainText(QStringLiteral("Three"));
            dialog.ItalicBtn->click();
            dialog.OkBtn->click();
        });
        // OK ends exec() with 1, and MemoLines then reads the edited memo, including the appended
        // line.
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(Q(dialog.MemoLines()), QStringList({"One", "Two", "Three"}));
        QCOMPARE(dialog.Arrangement(), 1);
        QCOMPARE(int(dialog.WorkFont.Style), int(fsBold | fsItalic));
        QCOMPARE(dialog.WorkFont.Color, Rgb(0, 0, 255));

        // The sample canvas measures: one empty line (upright) has no width
        // unless the text properties rule gives it the width of "A".
        dialog.SetMemoLines({""});
        QCOMPARE(dialog.MemoLines().size(), size_t(1));
        Canvas& canvas = dialog.SamplePaintBox->SampleCanvas();
        Font upright = dialog.WorkFont;
        upright.Style = fsBold;
        // With the last argument false the empty line measures 0 wide. True gives it a positive
        // width, which the comment above ties to the width of "A".
        QCOMPARE(MeasureText(canvas, upright, dialog.MemoLines(), 0, false).x, 0);
        QVERIFY(MeasureText(canvas, upright, dialog.MemoLines(), 0, true).x > 0);

        // Cancel ends exec() with 2, and so does Escape.
        Soon([&] { dialog.CancelBtn->click(); });
        QCOMPARE(dialog.exec(), 2);
        Soon([&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(dialog.exec(), 2);
    }

    // ----- insert picture: plain rules -----

    void pictureMask_data()
    {
        // Extensions match ignoring case. Only the last extension counts, so "a.png.bak" fails,
        // and a bare "png" has no extension to match.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::newRow("bmp") << "a.bmp" << true;
        QTest::newRow("upper case") << "B.JPG" << true;
        QTest::newRow("jpeg") << "c.jpeg" << true;
        QTest::newRow("gif") << "d.gif" << true;
        QTest::newRow("png") << "e.png" << true;
        QTest::newRow("tif") << "f.tif" << true;
        QTest::newRow("tiff") << "g.TIFF" << true;
        QTest::newRow("webp") << "h.webp" << true;
        QTest::newRow("text") << "notes.txt" << false;
        QTest::newRow("backup") << "a.png.bak" << false;
        QTest::newRow("no extension") << "png" << false;
        QTest::newRow("card") << "card.ziv" << false;
    }

    void pictureMask()
    {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QCOMPARE(MatchesPictureMask(name.toStdString()), listed);
        // The mask text used as the file-name field's default begins with these three patterns.
        QVERIFY(QString::fromLatin1(PictureFileMask).startsWith(QStringLiteral("*.bmp;*.jpg;*.gif;")));
    }

    void fileSizeText_data()
    {
        // Kilobytes are bytes / 1024 with at most two decimals and no leading zero. For example,
        // 1000 / 1024 = 0.9765... gives ".98", 2097152 / 1024 = 2048 gets a thousands mark, and 0
        // leaves only " KB".
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("1536 bytes") << 1536ull << "1.5 KB" << "1,5 KB";
        QTest::newRow("2 MB") << 2097152ull << "2,048 KB" << "2.048 KB";
        QTest::newRow("below one") << 512ull << ".5 KB" << ",5 KB";
        QTest::newRow("rounded") << 1000ull << ".98 KB" << ",98 KB";
        QTest::newRow("empty file") << 0ull << " KB" << " KB";
    }

    void fileSizeText()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QCOMPARE(Q(FileSizeText(bytes, English)), english);
        QCOMPARE(Q(FileSizeText(bytes, NumberSeparators{",", "."})), german);
    }

    void cdFolders()
    {
        namespace fs = std::filesystem;
        // Twenty subfolders, a hidden folder and a file are created under Image.
        const std::string cd = Path("cd20/");
        for (int i = 0; i < 20; ++i)
            fs::create_directories(cd + "Image/set" + std::to_string(i));
        fs::create_directories(cd + "Image/.hidden");
        std::ofstream(cd + "Image/file.png") << "x";
        // Expects 14 entries: the Image folder itself first, then 13 subfolders. The hidden folder
        // and the file never appear, since every entry after the first must start with "set".
        const std::vector<CdFolder> folders = CdPictureFolders(cd);
        QCOMPARE(folders.size(), size_t(14));
        QCOMPARE(Q(folders[0].Path), Q(cd + "Image"));
        QCOMPARE(Q(folders[0].Hint), QStringLiteral("Insert Image File(CD)"));
        for (size_t n = 1; n < folders.size(); ++n) {
            const std::string name = folders[n].Path.substr(folders[n].Path.rfind('/') + 1);
            QVERIFY(name.starts_with("set"));
            QCOMPARE(Q(folders[n].Hint), "Insert Image File(CD) - " + Q(name));
        }
        // Without the CD folder the result still holds the Image entry alone.
        QCOMPARE(CdPictureFolders(Path("no-cd/")).size(), size_t(1));
    }

    void fitCentred()
    {
        // 600 x 300 into 200 x 170: the scale is 1/3, giving 200 x 100 and y = (170 - 100) / 2 =
        // 35. For 10 x 40 the scale is 170 / 40 = 4.25, giving 42 wide and x = (200 - 42) / 2 =
        // 79. A zero dimension gives an empty rectangle.
        QCOMPARE(FitCentred(600, 300, 200, 170), QRect(0, 35, 200, 100));
        QCOMPARE(FitCentred(10, 40, 200, 170), QRect(79, 0, 42, 170));
        QCOMPARE(FitCentred(0, 40, 200, 170), QRect());
    }

    // ----- insert picture: the dialog -----

    void insertDialogListsPreviewsAndMasks()
    {
        FakeDrives drives;
        // The drive list is empty here, so no CD folders are offered.
        TInsImageDlg dialog(install_, drives, install_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Insert Image File"));
        QCOMPARE(dialog.HDPathBtn->toolTip(), QStringLiteral("Insert Image File(System)"));
        QCOMPARE(dialog.CDBtn[0]->toolTip(), QStringLiteral("Insert Image File(CD)"));
        QCOMPARE(dialog.CDBtn[13]->text(), QStringLiteral("D"));
        QVERIFY(dialog.NetDiskBtn->isHidden());
        // Shown without a folder: the program's clip art, which holds only folders.
        dialog.show();
        QCOMPARE(Q(dialog.Directory()), Q(Path("Image")));
        QCOMPARE(dialog.FileListBox1->count(), 0);
        QCOMPARE(dialog.FileNameEdit->text(), QString::fromLatin1(PictureFileMask));
        QVERIFY(dialog.ChosenPath.empty());

        errors_.clear();
        // The trailing slash is dropped from Directory(). The text file is filtered out, and
        // cat.png comes before Dog.JPG, so upper case is not sorted first.
        dialog.SetDirectory(Path("Image/Animals/"));
        QCOMPARE(Q(dialog.Directory()), Q(Path("Image/Animals")));
        QStringList names;
        for (int i = 0; i < dialog.FileListBox1->count(); ++i)
            names << dialog.FileListBox1->item(i)->text();
        QCOMPARE(names, QStringList({"cat.png", "Dog.JPG", "zz-broken.gif"}));
        // The first file is selected and shown, with its mask.
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Animals/cat.png")));
        QCOMPARE(dialog.FileNameEdit->text(), QStringLiteral("cat.png"));
        // Both the decoded picture and its 1-bit mask reach the preview; the mask reads black on
        // the left and white on the right.
        const Dib& picture = dialog.PreviewBox->Picture();
        QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(40, 20));
        const Dib& mask = dialog.PreviewBox->Mask();
        QVERIFY(!mask.Empty());
        QCOMPARE(mask.BitCount(), 1);
        QCOMPARE(mask.GetPixel(5, 5), 0x000000u);
        QCOMPARE(mask.GetPixel(35, 5), 0xFFFFFFu);
        const auto size = std::filesystem::file_size(Path("Image/Animals/cat.png"));
        // The size label uses the user's own number separators, not the fixed English ones.
        QCOMPARE(dialog.FileSizeLabel->text(), Q(FileSizeText(size, UserNumberSeparators())));
        QVERIFY(errors_.empty());

        // A JPEG: opaque, its pixels decoded.
        dialog.FileListBox1->setCurrentRow(1);
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Animals/Dog.JPG")));
        QCOMPARE(dialog.PreviewBox->Picture().Width(), 600);
        QVERIFY(dialog.PreviewBox->Mask().Empty());
        QCOMPARE(dialog.PreviewBox->PictureRect(), QRect(0, 35, 200, 100));

        // A file that does not decode: its error, and no picture of the file
        // before standing in for it.
        dialog.FileListBox1->setCurrentRow(2);
        QCOMPARE(errors_.size(), size_t(1));
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Animals/zz-broken.gif")));
        QVERIFY(dialog.PreviewBox->Picture().Empty());

        // The shortcut back to the program's clip art.
        dialog.HDPathBtn->click();
        QCOMPARE(Q(dialog.Directory()), Q(Path("Image")));
        // The chosen path stays the last file selected.
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Animals/zz-broken.gif")));
    }

    void insertDialogOkRightAwayTakesTheFirstFile()
    {
        FakeDrives drives;
        TInsImageDlg dialog(install_, drives, install_);
        // SetDirectory before exec() already selects the first listed file, so an immediate OK
        // takes rose.png.
        dialog.SetDirectory(Path("Image/Flowers"));
        Soon([&] { dialog.OKBtn->click(); });
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Flowers/rose.png")));
        QCOMPARE(Q(dialog.Directory()), Q(Path("Image/Flowers")));
        QCOMPARE(dialog.PreviewBox->Picture().Width(), 10);

        // Double click on a file acts as OK; Cancel closes with 2.
        TInsImageDlg second(install_, drives, install_);
        second.SetDirectory(Path("Image/Animals"));
        Soon([&] {
            // A double click selects the row with its first press.
            second.FileListBox1->setCurrentRow(1);
            emit second.FileListBox1->itemActivated(second.FileListBox1->item(1));
        });
        QCOMPARE(second.exec(), 1);
        QCOMPARE(Q(second.ChosenPath), Q(Path("Image/Animals/Dog.JPG")));
        Soon([&] { second.CancelBtn->click(); });
        QCOMPARE(second.exec(), 2);

        // A folder without pictures: OK leaves the path empty.
        TInsImageDlg empty(install_, drives, install_);
        empty.SetDirectory(Path("Image"));
        empty.OKBtnClick();
        QCOMPARE(empty.result(), 1);
        QVERIFY(empty.ChosenPath.empty());
    }

    void insertDialogChoosesOnlyFromTheListShown_data()
    {
        QTest::addColumn<QStringList>("folders"); // set by the caller before showing, in order
        QTest::addColumn<QString>("chosen");
        // The clip folder belongs to a separate program folder passed as the first constructor
        // argument.
        const QString clip = Q(Path("clip/Image")), pictures = Q(Path("Image")), flowers = Q(Path("Image/Flowers"));
        // Each row applies its folders in order. The chosen path must come only from the last
        // folder shown, so an empty last folder leaves it empty even after Flowers.
        QTest::newRow("remembered folder without pictures") << QStringList{pictures} << QString();
        QTest::newRow("remembered folder with pictures") << QStringList{flowers} << flowers + "/rose.png";
        QTest::newRow("no folder set: the clip art") << QStringList{} << clip + "/star.png";
        QTest::newRow("a folder set, then an empty one") << QStringList{flowers, pictures} << QString();
    }

    void insertDialogChoosesOnlyFromTheListShown()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, chosen);
        // A program whose clip-art folder holds a picture of its own.
        std::filesystem::create_directories(Path("clip/Image"));
        codecs::EncodePngFile(TwoColours(6, 6), Dib(), Path("clip/Image/star.png"));
        FakeDrives drives;
        TInsImageDlg dialog(Path("clip/"), drives, install_);
        for (const QString& f : folders)
            dialog.SetDirectory(Local(f));
        Soon([&] { dialog.OKBtn->click(); });
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(Q(dialog.ChosenPath), chosen);
    }

    void insertDialogTakesATypedPath_data()
    {
        QTest::addColumn<QString>("typed");
        // Rows with result 1 expect Enter to close the dialog.
        QTest::addColumn<int>("result");   // 2: still open after Enter, then cancelled
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("folder"); // shown afterwards
        QTest::addColumn<QString>("error");  // the start of the one message shown, or none
        const QString animals = Q(Path("Image/Animals")), flowers = Q(Path("Image/Flowers"));
        // Absolute paths and names relative to the current folder (Flowers) are both taken. A
        // folder opens instead of closing the dialog; a missing file, a non-picture or an
        // undecodable picture each give one error and keep it open.
        QTest::newRow("a picture elsewhere") << animals + "/Dog.JPG" << 1 << animals + "/Dog.JPG" << animals << "";
        QTest::newRow("a name in this folder") << "rose.png" << 1 << flowers + "/rose.png" << flowers << "";
        QTest::newRow("a relative path") << "../Animals/cat.png" << 1 << animals + "/cat.png" << animals << "";
        QTest::newRow("a folder opens") << "../Animals" << 2 << QString() << animals << "";
        QTest::newRow("a file that is not there")
            << "lily.png" << 2 << QString() << flowers << "Cannot open file \"" + flowers + "/lily.png\"";
        QTest::newRow("not a picture") << animals + "/notes.txt" << 2 << QString() << animals
                                       << "\"" + animals + "/notes.txt\" is not one of the picture files";
        QTest::newRow("a picture that does not decode")
            << animals + "/zz-broken.gif" << 2 << QString() << animals << "GIF";
    }

    void insertDialogTakesATypedPath()
    {
        QFETCH(QString, typed);
        QFETCH(int, result);
        QFETCH(QString, chosen);
        QFETCH(QString, folder);
        QFETCH(QString, error);
        FakeDrives drives;
        TInsImageDlg dialog(install_, drives, install_);
        dialog.SetDirectory(Path("Image/Flowers"));
        errors_.clear();
        bool openAfterEnter = false;
        Soon([&] {
            dialog.FileNameEdit->clear();
            QTest::keyClicks(dialog.FileNameEdit, typed);
            QTest::keyClick(dialog.FileNameEdit, Qt::Key_Return);
            // Visibility right after Enter shows whether Enter closed the dialog. If it did not,
            // Cancel ends exec() with 2.
            openAfterEnter = dialog.isVisible();
            if (openAfterEnter)
                dialog.CancelBtn->click();
        });
        QCOMPARE(dialog.exec(), result);
        // Never closed without taking what was typed.
        QCOMPARE(openAfterEnter, result == 2);
        // The folder shown afterwards is that of the typed path, even when taking the file failed.
        QCOMPARE(Q(dialog.Directory()), folder);
        if (result == 1) {
            QCOMPARE(Q(dialog.ChosenPath), chosen);
            QVERIFY(!dialog.PreviewBox->Picture().Empty());
        }
        if (error.isEmpty()) {
            QCOMPARE(errors_.size(), size_t(0));
        } else {
            QCOMPARE(errors_.size(), size_t(1));
            // Only the start of the message is compared; the failure output prints the whole
            // message.
            QVERIFY2(Q(errors_[0]).startsWith(error), errors_[0].c_str());
        }
    }

    void insertDialogFileGoneAfterListing()
    {
        namespace fs = std::filesystem;
        // Two pictures of different sizes, so the preview width shows which file is loaded.
        fs::create_directories(Path("Image/Vanishing"));
        codecs::EncodePngFile(TwoColours(12, 12), Dib(), Path("Image/Vanishing/a.png"));
        codecs::EncodePngFile(TwoColours(14, 14), Dib(), Path("Image/Vanishing/b.png"));
        FakeDrives drives;
        TInsImageDlg dialog(install_, drives, install_);
        dialog.SetDirectory(Path("Image/Vanishing"));
        const QString sizeText = dialog.FileSizeLabel->text();
        QCOMPARE(dialog.PreviewBox->Picture().Width(), 12);
        // The file disappears after the list was filled, so the list still offers it.
        fs::remove(Path("Image/Vanishing/b.png"));
        errors_.clear();
        dialog.FileListBox1->setCurrentRow(1);
        QCOMPARE(errors_.size(), size_t(1));
        // Selecting the missing file gives one "Cannot open file" error. The path still becomes
        // that file, the preview is cleared and the size label keeps the earlier file's text.
        QVERIFY(errors_[0].starts_with("Cannot open file \"" + Path("Image/Vanishing/b.png") + "\""));
        // The path is that file's; no picture of the file before stands in for it.
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Vanishing/b.png")));
        QVERIFY(dialog.PreviewBox->Picture().Empty());
        QCOMPARE(dialog.FileSizeLabel->text(), sizeText);
    }

    void insertDialogCdButtons()
    {
        namespace fs = std::filesystem;
        const std::string cd = Path("cdrom");
        fs::create_directories(cd + "/Image/Birds");
        // A hidden folder beside Birds must not get its own button.
        fs::create_directories(cd + "/Image/.trash");
        codecs::EncodePngFile(TwoColours(8, 8), Dib(), cd + "/Image/Birds/owl.png");
        FakeDrives drives;
        TInsImageDlg noCd(install_, drives, install_);
        // FormActivate reads the drive list. With no drives every CD button is hidden while the
        // install-folder button stays visible.
        noCd.FormActivate();
        for (QPushButton* b : noCd.CDBtn)
            QVERIFY(b->isHidden());
        QVERIFY(!noCd.HDPathBtn->isHidden());

        // A drive with a volume label: button 0 opens its Image folder, button 1 the one visible
        // subfolder, and the rest stay hidden.
        drives.List = {{cd, "/dev/sr0", "iso9660"}};
        drives.Label = "Morvaine";
        TInsImageDlg dialog(install_, drives, install_);
        dialog.FormActivate();
        QVERIFY(!dialog.CDBtn[0]->isHidden());
        QVERIFY(!dialog.CDBtn[1]->isHidden());
        QVERIFY(dialog.CDBtn[2]->isHidden());
        QCOMPARE(dialog.CDBtn[1]->toolTip(), QStringLiteral("Insert Image File(CD) - Birds"));
        // Opening a CD folder selects its first picture.
        dialog.CDBtn[1]->click();
        QCOMPARE(Q(dialog.Directory()), Q(cd + "/Image/Birds"));
        QCOMPARE(Q(dialog.ChosenPath), Q(cd + "/Image/Birds/owl.png"));
        dialog.CDBtn[0]->click();
        QCOMPARE(Q(dialog.Directory()), Q(cd + "/Image"));

        // The CD taken out: the next activation hides its buttons again.
        drives.Label.reset();
        dialog.FormActivate();
        QVERIFY(dialog.CDBtn[0]->isHidden() && dialog.CDBtn[1]->isHidden());
        QVERIFY(dialog.CDPathList.empty());
    }
};

// QTEST_MAIN creates the application and runs each private slot in order. The moc include is
// needed because this source file declares a Q_OBJECT class.
QTEST_MAIN(TextPictureDialogsTest)
#include "TextPictureDialogsTest.moc"
