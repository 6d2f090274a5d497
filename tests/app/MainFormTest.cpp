#include "app/AppGlobals.h"
#include "app/CanvasController.h"
#include "app/Cursors.h"
#include "app/TAboutBox.h"
#include "app/TMainForm.h"
#include "app/TPaintBox.h"
#include "document/ImageObject.h"
#include "mail/Dudodade.h"
#include "widgets/SvgArt.h"
#include "widgets/TPictureButton.h"
#include "widgets/TScrollBanner.h"
#include "widgets/TToolPanel.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <functional>

using namespace morvaine;

namespace {

// Answers the modal dialogs that open while a call runs, one answer per
// dialog, in order. A dialog nobody expected is rejected and noted, so a
// wrong question fails the test instead of hanging it.
class ModalAnswerer : public QObject {
public:
    std::deque<std::function<void(QWidget*)>> Answers;
    QStringList Unexpected;

    ModalAnswerer()
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }

private:
    QTimer timer_;
    QPointer<QWidget> last_;

    void Poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last_)
            return;
        last_ = w;
        if (Answers.empty()) {
            Unexpected << w->metaObject()->className();
            if (auto* d = qobject_cast<QDialog*>(w))
                d->reject();
            return;
        }
        auto answer = std::move(Answers.front());
        Answers.pop_front();
        answer(w);
    }
};

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
};

std::function<void(QWidget*)> Press(QMessageBox::StandardButton button, SeenBox& seen)
{
    return [button, &seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << box->standardButton(b);
        box->button(button)->click();
    };
}

std::function<void(QWidget*)> CancelFileDialog(bool& seen)
{
    return [&seen](QWidget* w) {
        if (auto* d = qobject_cast<QFileDialog*>(w)) {
            seen = true;
            d->reject();
        }
    };
}

// Menu texts in order, separators as "-".
QStringList Entries(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Tool bar items in order: a button by its hint, the zoom combo as "[zoom]".
QStringList Items(const TToolPanel* panel)
{
    QStringList out;
    for (const QWidget* w : panel->Items())
        out << (qobject_cast<const QComboBox*>(w) ? QStringLiteral("[zoom]") : w->toolTip());
    return out;
}

bool HasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

bool Enabled(const QObject* o)
{
    if (const auto* a = qobject_cast<const QAction*>(o))
        return a->isEnabled();
    return static_cast<const QWidget*>(o)->isEnabled();
}

std::string Local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

    QString Path(const QString& name) const { return scratch_.filePath(name); }

    void WriteCard(const QString& path, int32_t width, int32_t height)
    {
        ObjManager card;
        card.SetCardSize(width, height);
        QVERIFY(card.SaveToFile(Local(path)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        // Settings and registry stay inside the scratch folder.
        Dudodade::SetExecutablePath(Local(Path("morvaine")));
        qputenv("MORVAINE_REGISTRY", QFile::encodeName(Path("absent.reg")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
    }

    void captionFollowsNameAndZoom()
    {
        TMainForm form;
        form.UpdateCaption();
        QCOMPARE(form.windowTitle(), QStringLiteral("Morvaine - [Noname](100%)"));
        form.Controller->SetZoom(250);
        QCOMPARE(form.windowTitle(), QStringLiteral("Morvaine - [Noname](250%)"));
        form.ObjMgr.FileName = "/cards/birthday.ziv";
        form.TitleDirty = true;
        form.UpdateCaption();
        QCOMPARE(form.windowTitle(), QStringLiteral("Morvaine - /cards/birthday.ziv(250%)"));
    }

    void initialCommandOpensOnlyCards_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("opened");
        QTest::newRow("card") << "tall.ziv" << true;
        QTest::newRow("not a card") << "notes.txt" << false;
        QTest::newRow("missing file") << "absent.ziv" << false;
        QTest::newRow("folder") << "." << false;
    }

    void initialCommandOpensOnlyCards()
    {
        QFETCH(QString, argument);
        QFETCH(bool, opened);
        WriteCard(Path("tall.ziv"), 1000, 3000);
        {
            QFile notes(Path("notes.txt"));
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write("shopping list\n");
        }
        TMainForm form;
        form.resize(800, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        form.RunInitialCommand({Path(argument)});
        QVERIFY(form.isEnabled());
        form.UpdateCaption();
        if (opened) {
            QCOMPARE(QString::fromStdString(form.ObjMgr.FileName), Path(argument));
            QCOMPARE(form.ObjMgr.CardHeight(), 3000);
            QVERIFY(!form.ObjMgr.Modified);
            QCOMPARE(form.windowTitle(),
                     "Morvaine - " + Path(argument) + "(" + form.RatioComboBox->currentText() + ")");
            // Fitted: the tall card needs no scrolling, as it would at 100%.
            QVERIFY(form.Controller->CurrentZoom() < 100);
            QVERIFY(!form.VScrollBar->isVisible());
            QVERIFY(form.Controller->ZoomHeight <= form.PaintClient->height());
        } else {
            // Another file's name must not become the card's: a Save would overwrite it.
            QVERIFY(form.ObjMgr.FileName.empty());
            QVERIFY(form.windowTitle().startsWith("Morvaine - [Noname]("));
            QCOMPARE(form.ObjMgr.CardWidth(), 1000);
            QCOMPARE(form.ObjMgr.CardHeight(), 1500);
        }
    }

    void startFitsToTheFinalWindowSizeAndFocusesTheCanvas()
    {
        WriteCard(Path("tall.ziv"), 1000, 3000);
        TMainForm form;
        form.resize(500, 400);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.RunInitialCommand({Path("tall.ziv")});
        QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.PaintClient));
        const int small = form.Controller->CurrentZoom();

        // The window manager maximises the window after the first fit.
        form.resize(1200, 1000);
        QTRY_VERIFY(form.Controller->CurrentZoom() > small);
        const int large = form.Controller->CurrentZoom();
        QVERIFY(form.Controller->ZoomHeight <= form.PaintClient->height());

        // Once the user has touched the window, a resize keeps the zoom.
        QTest::mouseClick(form.PaintClient, Qt::LeftButton, {}, QPoint(2, 2));
        form.resize(700, 600);
        QTRY_COMPARE(form.PaintClient->width() < 1000, true);
        QCOMPARE(form.Controller->CurrentZoom(), large);
    }

    void closingAsksAboutModifiedCard_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("titled");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("saveAsShown");
        QTest::addColumn<bool>("saved");
        QTest::newRow("cancel keeps the window") << int(QMessageBox::Cancel) << false << false << false << false;
        QTest::newRow("no closes without saving") << int(QMessageBox::No) << true << true << false << false;
        QTest::newRow("yes on untitled, save as cancelled")
            << int(QMessageBox::Yes) << false << true << true << false;
        QTest::newRow("yes on titled saves") << int(QMessageBox::Yes) << true << true << false << true;
    }

    void closingAsksAboutModifiedCard()
    {
        QFETCH(int, answer);
        QFETCH(bool, titled);
        QFETCH(bool, closes);
        QFETCH(bool, saveAsShown);
        QFETCH(bool, saved);
        const QString target = Path(QString("close-%1.ziv").arg(QTest::currentDataTag()).replace(' ', '-'));
        QFile::remove(target);

        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (titled)
            form.ObjMgr.FileName = Local(target);
        form.ObjMgr.SetCardSize(1200, 900);
        QVERIFY(form.ObjMgr.Modified);

        ModalAnswerer answerer;
        SeenBox box;
        bool fileDialogShown = false;
        answerer.Answers.push_back(Press(QMessageBox::StandardButton(answer), box));
        answerer.Answers.push_back(CancelFileDialog(fileDialogShown));

        QCOMPARE(form.close(), closes);
        QCOMPARE(form.isVisible(), !closes);
        QCOMPARE(box.title, QStringLiteral("Note"));
        QCOMPARE(box.text, QStringLiteral("Your file have been change. Do you want to save this file?"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons.size(), 3);
        QVERIFY(box.buttons.contains(QMessageBox::Yes) && box.buttons.contains(QMessageBox::No) &&
                box.buttons.contains(QMessageBox::Cancel));
        QCOMPARE(fileDialogShown, saveAsShown);
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(QFile::exists(target), saved);
        if (saved) {
            QVERIFY(!form.ObjMgr.Modified);
            ObjManager reread;
            QVERIFY(reread.LoadFromFile(Local(target)));
            QCOMPARE(reread.CardWidth(), 1200);
        }
    }

    void closingUnmodifiedCardAsksNothing()
    {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ModalAnswerer answerer;
        QVERIFY(form.close());
        QTest::qWait(30);
        QVERIFY(answerer.Unexpected.isEmpty());
    }

    void menusFollowCommandTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("undo") << "CmUndo1" << "&Undo" << "Alt+Backspace";
        QTest::newRow("delete") << "CmDelete1" << "D&elete" << "Del";
        QTest::newRow("manual") << "CmHelp" << "&Manual..." << "F1";
        QTest::newRow("save as") << "CmSaveAs" << "Save &As..." << "";
        QTest::newRow("background") << "CmChangeFormBitmap" << "&Change Layout(Background)..." << "";
        QTest::newRow("rotate") << "CmRotate90" << "&Revolve Image (Right 90 Degree)" << "";
        QTest::newRow("fit") << "CmFitInWindow" << "&Fill whole Window" << "";
        QTest::newRow("popup bottom") << "CmObjectBottom2" << "Move Object to &Bottom Level" << "";
    }

    void menusFollowCommandTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        TMainForm form;
        auto* action = form.findChild<QAction*>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
    }

    void commandLayout()
    {
        TMainForm form;
        QStringList titles;
        for (const QAction* a : form.menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&Object", "&View", "&Help"}));

        QCOMPARE(Entries(form.findChild<QMenu*>("FileMenu")),
                 QStringList({"Initial (Hide)", "&New File...", "&Open File...", "&Save", "Save &As...", "-",
                              "&Layout setup (Size)...", "&Change Layout(Background)...", "-",
                              "Select &TWAIN Device...", "&Print...", "-", "Send &E-Mail...", "-", "E&xit"}));
        QVERIFY(!form.CmInitial->isVisible());
        QCOMPARE(Entries(form.findChild<QMenu*>("EditMenu")),
                 QStringList({"&Undo", "D&elete", "-", "&Acquire Image File...", "Insert &Image File...",
                              "Insert Te&xt...", "-", "Move Object to &Upward Level", "Move Object to &Downward Level",
                              "Move Object to &Top Level", "Move Object to &Bottom Level"}));
        QCOMPARE(Entries(form.findChild<QMenu*>("ObjectMenu")),
                 QStringList({"Change &size...", "-", "Te&xt Property...", "-", "&Revolve Image (Right 90 Degree)",
                              "Image &Transparent...", "&Hue/Saturation Adjustment...",
                              "&Contrast/Brightness Adjustment...", "&Modify"}));
        QCOMPARE(Entries(form.PopupMenu1),
                 QStringList({"&Undo", "D&elete", "-", "Move Object to &Upward Level", "Move Object to &Downward Level",
                              "Move Object to &Top Level", "Move Object to &Bottom Level"}));

        QCOMPARE(Items(form.ToolPanel1),
                 QStringList({"New File", "Open File", "Save File", "Layout Setup (Size)", "Print", "Send E-Mail",
                              "Select TWAIN Device", "Delete", "Undo", "[zoom]", "Zoom In", "Zoom Out",
                              "Fill whole Screen"}));
        QCOMPARE(Items(form.ToolPanel2),
                 QStringList({"Input Image File from External Device", "Insert Image File", "Insert Text",
                              "Modify Text", "Right Revolve (90 Degree)", "Image Transparent",
                              "Hue/Saturation Adjustment", "Contrast/Brightness Adjustment", "Modify Image"}));
        QCOMPARE(Items(form.ToolPanel3),
                 QStringList({"Move Object to Top Level", "Move Object to Upward Level",
                              "Move Object to Downward Level", "Move Object to Bottom Level", "Change Objective Size",
                              "Chage Layout Background"}));
        QCOMPARE(form.ToolPanel1->height(), 45);
        QCOMPARE(form.RatioComboBox->width(), 66);
        QCOMPARE(form.RatioComboBox->currentText(), QStringLiteral("100%"));

        // Every button shows a picture of its own (a wrong resource path renders nothing).
        for (const auto* button : form.findChildren<TPictureButton*>()) {
            QCOMPARE(button->size(), QSize(40, 40));
            QVERIFY2(HasInk(RenderSvgImage(button->Picture(), QSize(28, 28))), qPrintable(button->objectName()));
        }
    }

    void laterCommandsStayDisabled()
    {
        TMainForm form;
        auto picture = std::make_unique<ImageObject>();
        picture->Picture = Dib(4, 4, 24);
        picture->Width = picture->Height = 100;
        form.ObjMgr.Add(std::move(picture)); // selected, and the card is modified
        form.RefreshCommands();
        QVERIFY(form.CmSave->isEnabled());
        QVERIFY(form.SaveBtn->isEnabled());
        for (QObject* o : std::initializer_list<QObject*>{form.CmDelete1, form.CmDelete2, form.DeleteBtn,
                                                          form.CmRotate90, form.MaskBtn, form.CmNew, form.OpenBtn,
                                                          form.CmPrint, form.CmObjectTop2, form.CmTextProperties}) {
            QVERIFY2(form.IsPending(o), qPrintable(o->objectName()));
            QVERIFY2(!Enabled(o), qPrintable(o->objectName()));
        }
        for (QObject* o : std::initializer_list<QObject*>{form.CmZoomIn, form.ZoomOutBtn, form.CmFitInWindow,
                                                          form.CmSaveAs, form.CmExit, form.CmHelp, form.CmAbout})
            QVERIFY2(!form.IsPending(o) && Enabled(o), qPrintable(o->objectName()));

        form.ObjMgr.Modified = false;
        form.RefreshCommands();
        QVERIFY(!form.CmSave->isEnabled());
        QVERIFY(!form.SaveBtn->isEnabled());
    }

    void cursorsAreRegistered()
    {
        for (int number = 1; number <= 5; ++number) {
            const QCursor& c = Cursors::Get(number);
            QCOMPARE(c.shape(), Qt::BitmapCursor);
            QVERIFY(HasInk(c.pixmap().toImage()));
        }
        QCOMPARE(Cursors::Get(3).hotSpot(), QPoint(16, 16));
        QCOMPARE(Cursors::Get(6).shape(), Qt::ArrowCursor);
    }

    void aboutBox()
    {
        QCOMPARE(FormatVersion(1, 2, 3, 4), QStringLiteral(" 1.02.03.04"));
        QCOMPARE(FormatVersion(12, 0, 17, 0), QStringLiteral("12.00.17.00"));
        QCOMPARE(LinkTarget("hello@morvaine.example"), QStringLiteral("mailto:hello@morvaine.example"));
        QCOMPARE(LinkTarget("https://morvaine.example"), QStringLiteral("https://morvaine.example"));

        TAboutBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About"));
        QCOMPARE(box.size(), QSize(297, 284));
        QCOMPARE(box.Version->text(), ProgramVersion());
        QCOMPARE(box.Banner->size(), QSize(277, 29));
        QVERIFY(box.Banner->Text().endsWith(' '));
    }

    void bannerScrollsOnePixelEvery31Steps()
    {
        TScrollBanner banner;
        banner.resize(277, 29);
        banner.SetText("Morvaine");
        QCOMPARE(banner.Text(), QStringLiteral("Morvaine "));
        QCOMPARE(banner.Offset(), 277);
        for (int i = 0; i < 30; ++i)
            banner.Step();
        QCOMPARE(banner.Offset(), 277);
        banner.Step();
        QCOMPARE(banner.Offset(), 276);
        // Runs off the left edge, then starts again at the right one.
        const int pixels = 276 + banner.TextWidth();
        for (int i = 0; i < pixels * 31; ++i)
            banner.Step();
        QCOMPARE(banner.Offset(), -banner.TextWidth());
        for (int i = 0; i < 31; ++i)
            banner.Step();
        QCOMPARE(banner.Offset(), 277);
    }

    void installDirIsExecutableFolder()
    {
        QCOMPARE(InstallDirOf("/opt/morvaine/bin/morvaine"), std::string("/opt/morvaine/bin/"));
        QCOMPARE(InstallDirOf("/morvaine"), std::string("/"));
        QVERIFY(TMainForm::HelpFilePath().endsWith("/Morvaine.html"));
    }
};

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
