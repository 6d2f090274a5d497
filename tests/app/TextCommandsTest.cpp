// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TMainForm.h"
#include "rules/FontDlgRules.h"
#include "dialogs/TFontDlg.h"
#include "document/ObjectPlacement.h"
#include "document/TextObject.h"
#include "mail/Dudodade.h"
#include "platform/Canvas.h"
#include "platform/ErrorDisplay.h"
#include "platform/FontEngine.h"

#include "app/WindowTestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace morvaine;
using morvaine::test::ModalAnswerer;

namespace {

// Wraps a dialog action as a ModalAnswerer answer: a TFontDlg gets the action, and any other
// QDialog is rejected so the modal loop ends instead of hanging the test.
std::function<void(QWidget*)> WithFontDlg(std::function<void(TFontDlg&)> act)
{
    return [act](QWidget* w) {
        if (auto* d = qobject_cast<TFontDlg*>(w))
            act(*d);
        else if (auto* any = qobject_cast<QDialog*>(w))
            any->reject();
    };
}

// Converts to QString so QCOMPARE on font names prints both values when they differ.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Adds a selected one-line text of 400 x 300 at (2000, 3000).
TextObject* AddTitle(TMainForm& form, const Font& font, int arrangement)
{
    auto title = std::make_unique<TextObject>();
    title->Lines = {"Hi"};
    title->Font = font;
    title->Arrangement = uint8_t(arrangement);
    title->Left = 2000;
    title->Top = 3000;
    title->Width = 400;
    title->Height = 300;
    TextObject* t = title.get();
    // ObjMgr takes ownership; the returned raw pointer stays valid while the form lives.
    form.ObjMgr.Add(std::move(title));
    // Clearing undo means a later Undo reverts only the Text Properties edit, not the insertion.
    form.ObjMgr.ClearUndo();
    form.RefreshCommands();
    return t;
}

// Text Properties, the memo's text replaced (a null text touches nothing), then OK.
void EditText(TMainForm& form, const QString& text)
{
    // Must exist before the trigger: the dialog runs modally inside trigger(), and the answerer's
    // timer answers it from within that loop.
    ModalAnswerer answers;
    answers.Answers.push_back(WithFontDlg([text](TFontDlg& d) {
        if (!text.isNull())
            d.TextMemo->setPlainText(text);
        d.OkBtn->click();
    }));
    form.CmTextProperties->trigger();
    // Together with the next check, this proves exactly one dialog opened and was answered.
    QVERIFY(answers.Unexpected.isEmpty());
    QVERIFY(answers.Answers.empty());
}

} // namespace

// Insert Text and Text Properties through the main window and the real dialog.
class TextCommandsTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    std::vector<std::string> errors_;

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        // Points the executable path and config folder into the scratch directory so the test
        // neither reads nor writes real settings.
        Dudodade::SetExecutablePath(QFile::encodeName(scratch_.filePath("morvaine")).toStdString());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch_.filePath("config")));
        qputenv("LC_ALL", "C");
        TMainForm::QueueStartUpCommand = false;
        // Error messages are collected rather than shown, so tests can assert that none were
        // raised.
        SetErrorHandler([this](const std::string& m) { errors_.push_back(m); });
    }

    // Runs before each test function, so errors_ holds only the current test's messages.
    void init() { errors_.clear(); }

    void insertTextStartsInTheDesktopFace()
    {
        // Debian's list starts with a vertical "@" face and ends with CJK and
        // symbol faces; new text takes none of them but the desktop's face.
        FontEngine& engine = FontEngine::Instance();
        // The expected face, computed from the installed families and the engine's default text
        // face.
        const std::string desktop = DefaultFace(engine.Families(), engine.DefaultTextFace());
        QVERIFY(!desktop.empty() && desktop[0] != '@');
        TMainForm form;
        ModalAnswerer answers;
        QString shownFace, shownSize;
        answers.Answers.push_back(WithFontDlg([&](TFontDlg& d) {
            shownFace = d.FontCB->currentText();
            shownSize = d.FontSizeCB->currentText();
            d.TextMemo->setPlainText(QStringLiteral("Happy birthday"));
            d.OkBtn->click();
        }));
        form.CmInsertText->trigger();
        QVERIFY(answers.Unexpected.isEmpty());
        QVERIFY(answers.Answers.empty());
        // The dialog must already show the desktop face and size 8 before anything is typed.
        QCOMPARE(shownFace, Q(desktop));
        QCOMPARE(shownSize, QStringLiteral("8"));
        const CardObject* o = form.ObjMgr.GetSelected();
        QVERIFY(o && o->Kind == KindText);
        const auto& text = static_cast<const TextObject&>(*o);
        QCOMPARE(Q(text.Font.Name), Q(desktop));
        QCOMPARE(text.Font.Size, 8);
        QCOMPARE(int(text.Arrangement), int(ArrangeLeft));
        // It draws in that face itself.
        QCOMPARE(Q(engine.ResolvedFamily(text.Font)), Q(desktop));
        QVERIFY(text.Width > 0 && text.Height > 0);
        QVERIFY(errors_.empty());
    }

    void textPropertiesKeepsAFaceThatIsNotInstalled()
    {
        // A card file's unknown faces are read as this one, which Debian
        // draws through a substitute and does not list.
        Font font;
        font.Name = "Times New Roman";
        font.Size = 24;
        font.Style = fsItalic;
        font.Color = Rgb(0, 0, 255);
        TMainForm form;
        TextObject* t = AddTitle(form, font, ArrangeLeft);
        // A null QString leaves the memo untouched, so only OK is pressed with the dialog's
        // initial values.
        EditText(form, QString());
        // The uninstalled face, size, style and colour must survive the dialog's round trip
        // unchanged.
        QVERIFY(t->Font == font);
        QCOMPARE(t->Lines, std::vector<std::string>{"Hi"});
        // Pressing OK counts as a modification even when nothing differs.
        QVERIFY(form.ObjMgr.Modified());
    }

    void textPropertiesKeepsTheAnchor_data()
    {
        QTest::addColumn<int>("arrangement");
        QTest::newRow("left") << int(ArrangeLeft);
        QTest::newRow("center") << int(ArrangeCenter);
        QTest::newRow("right") << int(ArrangeRight);
        QTest::newRow("vertical") << int(ArrangeVertical);
    }

    void textPropertiesKeepsTheAnchor()
    {
        QFETCH(int, arrangement);
        Font font;
        font.Name = "DejaVu Serif";
        font.Size = 24;
        TMainForm form;
        TextObject* t = AddTitle(form, font, arrangement);
        // The words change and the block grows; it stays where its
        // arrangement reads from.
        EditText(form, QStringLiteral("Happy birthday, Anna"));
        QCOMPARE(t->Lines, std::vector<std::string>{"Happy birthday, Anna"});
        QCOMPARE(t->Top, 3000);
        // 64-bit so left + right cannot overflow int.
        const int64_t left = t->Left, right = int64_t(t->Left) + t->Width;
        switch (arrangement) {
        case ArrangeCenter:
            QVERIFY(t->Width > 400);
            // The old centre is 2000 + 400 / 2 = 2200, so left + right must stay 4400; one unit of
            // slack allows for an odd width growth being split by truncation.
            QVERIFY2(std::abs(left + right - 2 * 2200) <= 1, qPrintable(QString::number(left + right)));
            break;
        case ArrangeRight:
            QVERIFY(t->Width > 400);
            // The right edge stays at the old 2000 + 400 = 2400.
            QCOMPARE(right, int64_t(2400));
            break;
        // Left and vertical arrangements both keep the left edge at 2000.
        default:
            QCOMPARE(left, int64_t(2000));
            break;
        }
        // Undo puts the old place back too.
        form.ObjMgr.Undo();
        // Undo restores the whole original rectangle, not only the text.
        QCOMPARE((QList<int>{t->Left, t->Top, t->Width, t->Height}), (QList<int>{2000, 3000, 400, 300}));
    }

    void textsAreSizedAsTheirLinesMeasure()
    {
        // Measured here on a canvas of our own: widths depend on the font alone.
        Dib surface(8, 8, 32);
        Canvas canvas(surface);
        TMainForm form;
        ModalAnswerer answers;
        answers.Answers.push_back(WithFontDlg([](TFontDlg& d) {
            d.TextMemo->setPlainText(QStringLiteral("Happy birthday\nAnna"));
            d.OkBtn->click();
        }));
        form.CmInsertText->trigger();
        QVERIFY(answers.Unexpected.isEmpty() && answers.Answers.empty());
        const TextObject* inserted = form.ObjMgr.SelectedText();
        QVERIFY(inserted);
        // The expected box is the left-arranged measurement of the same two lines in the inserted
        // object's font.
        const Point lines = MeasureText(canvas, inserted->Font, {"Happy birthday", "Anna"}, ArrangeLeft, false);
        QVERIFY(lines.x > 0 && lines.y > 0);
        QCOMPARE((QList<int>{inserted->Width, inserted->Height}), (QList<int>{lines.x, lines.y}));

        // Text Properties gives a line with nothing to see the size of "A".
        Font font;
        font.Name = "DejaVu Serif";
        font.Size = 24;
        TextObject* t = AddTitle(form, font, ArrangeLeft);
        answers.Answers.push_back(WithFontDlg([](TFontDlg& d) {
            // One empty line, which has nothing to measure.
            d.SetMemoLines({""});
            d.OkBtn->click();
        }));
        form.CmTextProperties->trigger();
        QVERIFY(answers.Unexpected.isEmpty() && answers.Answers.empty());
        QCOMPARE(t->Lines, std::vector<std::string>{""});
        // An empty line is sized as the letter "A", so the object keeps a nonzero width and
        // height.
        const Point letter = MeasureText(canvas, t->Font, {"A"}, ArrangeLeft, false);
        QVERIFY(letter.x > 0);
        // The top-left corner stays at (2000, 3000) while the size shrinks to the letter's.
        QCOMPARE((QList<int>{t->Left, t->Top, t->Width, t->Height}), (QList<int>{2000, 3000, letter.x, letter.y}));
    }
};

// QTEST_MAIN builds a QApplication, which TMainForm and its dialogs need.
QTEST_MAIN(TextCommandsTest)
#include "TextCommandsTest.moc"
