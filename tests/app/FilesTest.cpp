// SPDX-License-Identifier: GPL-3.0-or-later
// Files: the cards last used in the File menu, the export resolution, the
// system file dialog's answers and backgrounds from the user's own pictures.
#include "app/TMainForm.h"
#include "mail/Dudodade.h"
#include "platform/ErrorDisplay.h"

#include "app/WindowTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace morvaine;
using morvaine::test::ModalAnswerer;

namespace {

std::string Local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The File menu's numbered entries, in order.
QStringList RecentEntries(const TMainForm& form)
{
    QStringList out;
    for (const QAction* a : form.RecentCardItems)
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

class FilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;

    QString Path(const QString& name) const { return scratch_.filePath(name); }

    void WriteCard(const QString& path, int32_t width, int32_t height)
    {
        ObjManager card;
        card.SetCardSize(width, height);
        card.SaveToFile(Local(path));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        // Settings and registry stay inside the scratch folder.
        Dudodade::SetExecutablePath(Local(Path("morvaine")));
        qputenv("MORVAINE_REGISTRY", QFile::encodeName(Path("absent.reg")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        qputenv("HOME", QFile::encodeName(Path("home")));
        TMainForm::QueueStartUpCommand = false;
    }

    void recentCardsOutliveTheWindowAndLoseMissingFiles()
    {
        QDir().mkpath(Path("cards"));
        for (int i = 1; i <= 10; ++i)
            WriteCard(Path("cards/c%1.ziv").arg(i), 1000 + i, 1500);
        {
            TMainForm form;
            QVERIFY(form.RecentCardItems.isEmpty());
            // Saved, then opened: each goes on top; the third is opened twice.
            form.SaveAsTo(Path("cards/c1.ziv"));
            QVERIFY(form.ObjMgr.LoadFromFile(Local(Path("cards/c2.ziv"))));
            for (int i : {3, 4, 5, 6, 7, 8, 9, 3})
                form.RunInitialCommand({Path("cards/c%1.ziv").arg(i)});
            // A picture export is not a card.
            form.SaveAsTo(Path("cards/picture.png"));
            QStringList expected;
            for (int i : {3, 9, 8, 7, 6, 5, 4, 1})
                expected << QStringLiteral("&%1 ").arg(expected.size() + 1) + Path("cards/c%1.ziv").arg(i);
            QCOMPARE(RecentEntries(form), expected);
            // At the end of the File menu, behind a separator.
            QCOMPARE(form.FileMenu->actions().mid(form.FileMenu->actions().size() - 9),
                     QList<QAction*>(form.RecentCardItems));
            QVERIFY(form.RecentCardItems.first()->isSeparator());
        } // the window closes and writes the settings

        QVERIFY(QFile::remove(Path("cards/c9.ziv")));
        TMainForm form;
        QCOMPARE(RecentEntries(form).size(), 8);
        QCOMPARE(RecentEntries(form)[1], "&2 " + Path("cards/c9.ziv"));

        // The missing card: a message, and it leaves the list.
        ModalAnswerer answerer;
        QString message;
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                message = box->text();
                box->accept();
            }
        });
        form.RecentCardItems[2]->trigger();
        QVERIFY(answerer.Unexpected.isEmpty());
        QCOMPARE(message, "The card \"" + Path("cards/c9.ziv") +
                              "\" cannot be found. It has been removed from the list of recent cards.");
        QCOMPARE(RecentEntries(form).size(), 7);
        QCOMPARE(RecentEntries(form)[1], "&2 " + Path("cards/c8.ziv"));
        QCOMPARE(form.ObjMgr.CardWidth(), 1000);

        // A card that is there opens as Open opens it, and moves to the top.
        form.RecentCardItems[4]->trigger(); // &4: c6
        QCOMPARE(QString::fromStdString(form.ObjMgr.FileName()), Path("cards/c6.ziv"));
        QCOMPARE(form.ObjMgr.CardWidth(), 1006);
        QCOMPARE(RecentEntries(form).first(), "&1 " + Path("cards/c6.ziv"));
        QCOMPARE(QString::fromStdString(Dudodade::OpenPath), Path("cards"));

        // A modified card asks first; Cancel keeps it.
        form.ObjMgr.SetCardSize(700, 700);
        answerer.Answers.push_back([&](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w))
                box->button(QMessageBox::Cancel)->click();
        });
        form.RecentCardItems[2]->trigger();
        QCOMPARE(answerer.Seen.size(), 2);
        QCOMPARE(form.ObjMgr.CardWidth(), 700);
        QVERIFY(answerer.Unexpected.isEmpty());
    }

    void recentCardCaptionsShortenHomeAndKeepAmpersands()
    {
        QDir().mkpath(Path("home/R&D"));
        WriteCard(Path("home/R&D/a.ziv"), 1000, 1500);
        TMainForm form;
        form.RunInitialCommand({Path("home/R&D/a.ziv")});
        QCOMPARE(form.RecentCardItems[1]->text(), QStringLiteral("&1 ~/R&&D/a.ziv"));
    }
};

QTEST_MAIN(FilesTest)
#include "FilesTest.moc"
