// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/OpenCardRules.h"
#include "dialogs/TOpenZIVDlg.h"
#include "dialogs/TSelTemplateDlg.h"
#include "rules/TemplateListing.h"
#include "document/ObjManager.h"
#include "platform/ErrorDisplay.h"

#include "RunDialogSupport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace morvaine;

namespace {

// Stands in for the system's drive list, so the dialogs see only the drives a test puts in List;
// with List left empty there is no CD and the CD node stays empty.
class FakeDrives : public DriveList {
public:
    // Drives() returns this as it stands. Each entry is written as {mount point, device,
    // file-system type}, the order the brace lists in driveRoots use.
    std::vector<DriveEntry> List;
    // VolumeLabel gives this for every drive, whichever entry is asked about; unset means no
    // label.
    std::optional<std::string> Label;
    std::vector<DriveEntry> Drives() const override { return List; }
    std::optional<std::string> VolumeLabel(const DriveEntry&) const override { return Label; }
};

// Decimal point first, thousands separator second. With these, 900 hundredths of a centimetre read
// "9cm", 550 read "5.5cm" and 150000 read "1,500cm" in listingReadsHeadersOnly.
const NumberSeparators English{".", ","};

// Turns a Qt path into the bytes the local file system uses for names, so std::filesystem and the
// card code get the same path Qt made.
std::string Local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Saves a card whose only set property is its size, in hundredths of a centimetre, so 1500 later
// reads "15cm".
void WriteCard(const std::string& path, int32_t width, int32_t height)
{
    ObjManager card;
    card.SetCardSize(width, height);
    card.SaveToFile(path);
}

// Opens in binary mode and replaces any earlier content; used for files that must exist but must
// not be cards.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Collects the column-0 texts of an item's direct children in tree order; grandchildren are not
// included.
QStringList Children(const QTreeWidgetItem* item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out << item->child(i)->text(0);
    return out;
}

// Reduces entries to the names the dialog shows, so "Template/a-small.ziv" compares as "a-small".
// Order is kept, so comparisons against these lists also check sorting.
QStringList Names(const std::vector<TemplateEntry>& list)
{
    QStringList out;
    for (const TemplateEntry& t : list)
        out << QString::fromStdString(TemplateName(t.Path));
    return out;
}

} // namespace

// Tests the card-opening rules, the template dialog and the open-file dialog against real files
// under a temporary folder. QtTest calls the private slots in declaration order after
// initTestCase, and later tests depend on the folder contents that earlier ones leave behind.
class CardDialogsTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    std::string install_; // ends in "/"
    // Filled by the error handler set in initTestCase. Tests clear it just before the step whose
    // messages they count.
    std::vector<std::string> errors_;

    // Plain concatenation, so name must not start with "/"; a trailing slash in name is kept, as
    // in Path("Template/").
    std::string Path(const std::string& name) const { return install_ + name; }

private slots:
    // Builds the tree every later test reads: three cards at the top of Template, one card two
    // levels down, a text file that must not be listed, a hidden folder that must not appear, and
    // New holding the single card of the Empty Examples node.
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        // The "/" is appended here so Path() can add plain relative names.
        install_ = Local(scratch_.path()) + "/";
        // Size texts follow the user's locale; here the C locale's, which
        // groups no thousands.
        qputenv("LC_ALL", "C");
        // Errors go to a list, not to message boxes that would wait.
        SetErrorHandler([this](const std::string& m) { errors_.push_back(m); });
        namespace fs = std::filesystem;
        // Template/ holds three cards; Template/Birthday/Kids two levels down.
        fs::create_directories(Path("Template/Birthday/Kids"));
        fs::create_directories(Path("Template/Wedding"));
        // Starts with a dot, so the hard-disk node must skip it; templateDialogListsAndLoads
        // expects only Birthday and Wedding there.
        fs::create_directories(Path("Template/.cache"));
        fs::create_directories(Path("New"));
        // Written out of name order, so only the listing's sort can put a-small first.
        WriteCard(Path("Template/b-landscape.ziv"), 1500, 1000);
        WriteCard(Path("Template/a-small.ziv"), 900, 550);
        // 123456 hundredths becomes "1234.56cm" under the C locale, which groups no thousands.
        WriteCard(Path("Template/c-big.ziv"), 123456, 1500);
        WriteCard(Path("Template/Birthday/Kids/balloons.ziv"), 1000, 1500);
        // Not a .ziv file, so Birthday itself lists no templates.
        WriteText(Path("Template/Birthday/notes.txt"), "not a card");
        // The only card in New, so the Empty Examples node and the open dialog's home folder each
        // list exactly one.
        WriteCard(Path("New/empty.ziv"), 1000, 1000);
    }

    // Columns are client / 158 rounded down, rows are count / columns rounded up, each row is 172
    // high, and the grid is centred. For 5 in 346: 2 columns of 158 make 316 wide, 3 rows make 516
    // high, and (346 - 316) / 2 = 15 is the left margin.
    void gridGeometry_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("client");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("left");
        QTest::newRow("5 in 346") << 5 << 346 << 2 << 3 << QSize(316, 516) << 15;
        QTest::newRow("4 in 346") << 4 << 346 << 2 << 2 << QSize(316, 344) << 15;
        // With no templates the grid still gets the full width, but no rows and no height.
        QTest::newRow("none") << 0 << 346 << 2 << 0 << QSize(316, 0) << 15;
        // 500 / 158 gives 3 columns (474 pixels), 7 / 3 rounded up gives 3 rows, and (500 - 474) /
        // 2 = 13.
        QTest::newRow("7 in 500") << 7 << 500 << 3 << 3 << QSize(474, 516) << 13;
        // 100 / 158 gives 0 columns, so nothing has a size and the whole 100 is halved into a left
        // margin of 50.
        QTest::newRow("narrower than a cell") << 3 << 100 << 0 << 0 << QSize(0, 0) << 50;
    }

    void gridGeometry()
    {
        QFETCH(int, count);
        QFETCH(int, client);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QSize, size);
        QFETCH(int, left);
        const TemplateGrid g = GridFor(count, client);
        QCOMPARE(g.Columns, columns);
        QCOMPARE(g.Rows, rows);
        QCOMPARE(QSize(g.Width, g.Height), size);
        QCOMPARE(g.Left, left);
    }

    // Points are in the grid's own coordinates for 5 templates in 346 pixels: 2 columns 158 wide
    // and rows 172 high, so the index is row * 2 + column.
    void hitTesting_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("index");
        QTest::newRow("first") << 0 << 0 << 0;
        // (158, 171) is column 1 of row 0, one pixel above the second row.
        QTest::newRow("second column") << 158 << 171 << 1;
        QTest::newRow("second row") << 10 << 172 << 2;
        // x = 330 lies past the 316-pixel grid but still counts as column 1, giving 1 * 2 + 1 = 3.
        QTest::newRow("right margin is the last column") << 330 << 200 << 3;
        QTest::newRow("last template") << 10 << 400 << 4;
        // Column 1 of row 2 would be index 5, past the last of 5 templates, so the hit is -1.
        QTest::newRow("beyond the last in the last row") << 200 << 400 << -1;
        // y = 900 is clamped to row 2, giving index 4.
        QTest::newRow("below the grid is the last row") << 10 << 900 << 4;
        QTest::newRow("left of the grid") << -1 << 10 << -1;
    }

    void hitTesting()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, index);
        QCOMPARE(TemplateAt(GridFor(5, 346), 5, x, y), index);
        // An empty grid has no cell anywhere, not even at the origin.
        QCOMPARE(TemplateAt(GridFor(0, 346), 0, 0, 0), -1);
    }

    // A cell is 158 by 154, with a one-pixel raised frame around a silver face. The thumbnail is
    // centred inside, and a one-pixel sunken frame is drawn over the thumbnail's own outer pixels.
    void cellEdges()
    {
        Dib thumb(10, 6, 24);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                thumb.SetPixel(x, y, 0x0000FF);
        const Dib cell = MakeTemplateCell(thumb);
        QCOMPARE(cell.Width(), 158);
        QCOMPARE(cell.Height(), 154);
        const ColorRef white = 0xFFFFFF, grey = 0x808080, silver = 0xC0C0C0, red = 0x0000FF;
        // Raised: white left and top, grey right and bottom.
        QCOMPARE(cell.GetPixel(0, 153), white);
        QCOMPARE(cell.GetPixel(0, 0), white);
        QCOMPARE(cell.GetPixel(156, 0), white);
        // The top-right corner belongs to the grey edge, while the bottom-left corner (0, 153)
        // belongs to the white one.
        QCOMPARE(cell.GetPixel(157, 0), grey);
        QCOMPARE(cell.GetPixel(157, 153), grey);
        QCOMPARE(cell.GetPixel(1, 153), grey);
        QCOMPARE(cell.GetPixel(1, 1), silver);
        // The thumbnail at ((158 - 10) / 2, (154 - 6) / 2) = (74, 74), sunken.
        QCOMPARE(cell.GetPixel(73, 74), silver);
        // The sunken frame covers the thumbnail's outer ring: grey on column 74 and row 74, white
        // on column 83 and row 79. That leaves an 8 by 4 area of the thumbnail showing.
        QCOMPARE(cell.GetPixel(74, 79), grey);
        QCOMPARE(cell.GetPixel(74, 74), grey);
        QCOMPARE(cell.GetPixel(82, 74), grey);
        QCOMPARE(cell.GetPixel(83, 74), white);
        QCOMPARE(cell.GetPixel(83, 79), white);
        QCOMPARE(cell.GetPixel(75, 79), white);
        // (75, 75) and (82, 78) are opposite corners of that 8 by 4 area.
        QCOMPARE(cell.GetPixel(75, 75), red);
        QCOMPARE(cell.GetPixel(82, 78), red);
        // Just right of the thumbnail's frame, back on the face.
        QCOMPARE(cell.GetPixel(84, 75), silver);

        // No thumbnail: the plain raised cell.
        const Dib plain = MakeTemplateCell(Dib());
        // Where a thumbnail would sit, the plain cell shows only face colour.
        QCOMPARE(plain.GetPixel(79, 77), silver);
        QCOMPARE(plain.GetPixel(0, 0), white);
    }

    // ListTemplates must take every .ziv name, whatever the case of the extension, and must not
    // stop at a bad file. Sizes come from each card and are formatted with the separators passed
    // in.
    void listingReadsHeadersOnly()
    {
        namespace fs = std::filesystem;
        const std::string folder = Path("listing");
        // A folder whose name ends in .ziv is not listed.
        fs::create_directories(folder + "/folder.ziv");
        WriteCard(folder + "/Zebra.ziv", 900, 550);
        WriteCard(folder + "/apple.ZIV", 150000, 20);
        // Named .ziv but not a card: listed with a plain cell, no sizes and no error.
        WriteText(folder + "/broken.ziv", "this is no card");
        WriteText(folder + "/notes.txt", "skipped");
        // A card cut short: named in its entry, and the listing goes on.
        WriteCard(folder + "/cut.ziv", 900, 550);
        // Cut to 100 bytes, so the file begins like a card but cannot be read to the end.
        fs::resize_file(folder + "/cut.ziv", 100);
        errors_.clear();
        std::vector<TemplateEntry> list = ListTemplates(folder, English);
        // The expected order puts Zebra before apple, as a byte-wise sort does; the folder and
        // notes.txt are absent.
        QCOMPARE(Names(list), QStringList({"Zebra", "apple", "broken", "cut"}));
        // Only the unreadable card carries a message, and the message names the file.
        QVERIFY2(list[3].ReadError.find(folder + "/cut.ziv") != std::string::npos, list[3].ReadError.c_str());
        QVERIFY(list[3].WidthText.empty());
        // It has no thumbnail either, so its cell equals the plain one.
        QCOMPARE(list[3].Cell, MakeTemplateCell(Dib()));
        for (int i = 0; i < 3; ++i)
            QVERIFY(list[i].ReadError.empty());
        // Drops cut, so the checks below cover only the first three.
        list.pop_back();
        QCOMPARE(QString::fromStdString(list[0].WidthText), QStringLiteral("9cm"));
        QCOMPARE(QString::fromStdString(list[0].HeightText), QStringLiteral("5.5cm"));
        // 150000 becomes 1500 with the English thousands separator; 20 becomes .2 with no leading
        // zero.
        QCOMPARE(QString::fromStdString(list[1].WidthText), QStringLiteral("1,500cm"));
        QCOMPARE(QString::fromStdString(list[1].HeightText), QStringLiteral(".2cm"));
        // Not a card: a plain cell, no sizes, no error.
        QVERIFY(list[2].WidthText.empty() && list[2].HeightText.empty());
        QCOMPARE(list[2].Cell, MakeTemplateCell(Dib()));
        // ListTemplates keeps read errors in the entries and sends nothing to the handler; the
        // dialog's ListFolder reports them, as templateDialogShowsCardsItCannotRead checks.
        QVERIFY(errors_.empty());
        // A thumbnail was drawn into the cards' cells.
        QVERIFY(list[0].Cell != list[2].Cell);
        QCOMPARE(list[0].Path, folder + "/Zebra.ziv");
        // A missing folder and an empty path both give an empty list rather than failing.
        QVERIFY(ListTemplates(Path("absent"), English).empty());
        QVERIFY(ListTemplates("", English).empty());
    }

    // ListFolderTree returns the subfolders of a folder sorted by name, each with its own
    // subfolders.
    void folderTree()
    {
        namespace fs = std::filesystem;
        const std::string base = Path("tree");
        fs::create_directories(base + "/b/inner/deepest");
        fs::create_directories(base + "/a");
        // A hidden folder with a child, so neither it nor x may show up.
        fs::create_directories(base + "/.hidden/x");
        // A link back up must not send the listing round in circles.
        fs::create_directory_symlink(base, base + "/b/inner/loop");
        const std::vector<FolderNode> tree = ListFolderTree(base);
        // Only a and b: .hidden is left out.
        QCOMPARE(tree.size(), size_t(2));
        QCOMPARE(QString::fromStdString(tree[0].Name), QStringLiteral("a"));
        QCOMPARE(QString::fromStdString(tree[1].Name), QStringLiteral("b"));
        QCOMPARE(tree[1].Children.size(), size_t(1));
        const FolderNode& inner = tree[1].Children[0];
        // inner holds deepest and the loop link, yet deepest is its only child, so the link is
        // neither followed nor listed.
        QCOMPARE(inner.Children.size(), size_t(1));
        QCOMPARE(QString::fromStdString(inner.Children[0].Name), QStringLiteral("deepest"));
        // NodeFolder joins a base folder with the names along a tree path, putting one "/" between
        // each.
        QCOMPARE(QString::fromStdString(NodeFolder("/t/Template", {"b", "inner"})),
                 QStringLiteral("/t/Template/b/inner"));
    }

    // Unlike ListTemplates, the dialog passes a card's read error to the error handler, exactly
    // once, and still shows the card.
    void templateDialogShowsCardsItCannotRead()
    {
        const std::string folder = Path("cutlisting");
        std::filesystem::create_directories(folder);
        WriteCard(folder + "/cut.ziv", 900, 550);
        std::filesystem::resize_file(folder + "/cut.ziv", 100);
        FakeDrives drives;
        TSelTemplateDlg dialog(install_, drives);
        errors_.clear();
        dialog.ListFolder(folder);
        QCOMPARE(Names(dialog.Templates), QStringList({"cut"}));
        QCOMPARE(errors_.size(), size_t(1));
        QVERIFY2(errors_[0].find(folder + "/cut.ziv") != std::string::npos, errors_[0].c_str());
    }

    // With no drives, the tree has a root and three fixed nodes. The hard-disk node mirrors
    // install_/Template, and the dialog opens on it.
    void templateDialogListsAndLoads()
    {
        FakeDrives drives; // no CD
        TSelTemplateDlg dialog(install_, drives);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Example"));
        // 346 is the client width that gives the 2-column, 316-wide grid checked in gridGeometry.
        QCOMPARE(dialog.ScrollBoxClientWidth(), 346);
        QTreeWidgetItem* root = dialog.TypeTreeView->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("ZIV Template"));
        QCOMPARE(Children(root), QStringList({"Hard Disk Examples", "CD Examples", "Empty Examples"}));
        QTreeWidgetItem* hard = root->child(0);
        // .cache is skipped and the names are sorted; Kids sits one level further down.
        QCOMPARE(Children(hard), QStringList({"Birthday", "Wedding"}));
        QCOMPARE(Children(hard->child(0)), QStringList({"Kids"}));
        QVERIFY(root->child(1)->childCount() == 0);

        // Opened on the hard disk's templates, the first one highlighted.
        QCOMPARE(dialog.TypeTreeView->currentItem(), hard);
        QCOMPARE(Names(dialog.Templates), QStringList({"a-small", "b-landscape", "c-big"}));
        QCOMPARE(dialog.SelectedIndex, 0);
        QCOMPARE(dialog.Grid.Columns, 2);
        QCOMPARE(dialog.TemplatePaint->size(), QSize(316, 344));
        // The first template is highlighted on opening, but its size is not shown until a cell is
        // clicked, so the label still reads "0".
        QCOMPARE(dialog.LabelWidth->text(), QStringLiteral("0"));

        // Clicking the second template shows its size; beyond the last, nothing changes.
        QTest::mouseClick(dialog.TemplatePaint, Qt::LeftButton, {}, QPoint(200, 20));
        // (200, 20) is column 1, row 0, so index 1: b-landscape, 1500 by 1000.
        QCOMPARE(dialog.SelectedIndex, 1);
        QCOMPARE(dialog.LabelWidth->text(), QStringLiteral("15cm"));
        QCOMPARE(dialog.LabelHeight->text(), QStringLiteral("10cm"));
        // (200, 200) is column 1, row 1, index 3, which is past the three templates.
        QTest::mouseClick(dialog.TemplatePaint, Qt::RightButton, {}, QPoint(200, 200));
        QCOMPARE(dialog.SelectedIndex, 1);
        // (10, 180) is column 0, row 1, index 2: c-big, whose width of 123456 reads "1234.56cm".
        dialog.TemplatePaintMouseDown(10, 180);
        QCOMPARE(dialog.LabelWidth->text(), QStringLiteral("1234.56cm"));

        // Two levels down: exactly its own files. The labels keep their values.
        QTreeWidgetItem* kids = hard->child(0)->child(0);
        // FolderOf maps a tree item back to its folder on disk.
        QCOMPARE(QString::fromStdString(dialog.FolderOf(kids)),
                 QString::fromStdString(Path("Template/Birthday/Kids")));
        dialog.TypeTreeView->setCurrentItem(kids);
        QCOMPARE(Names(dialog.Templates), QStringList({"balloons"}));
        QCOMPARE(dialog.SelectedIndex, 0);
        // Changing folder resets the selection to 0 but leaves the size labels as they were.
        QCOMPARE(dialog.LabelWidth->text(), QStringLiteral("1234.56cm"));
        // Birthday holds only notes.txt and a subfolder, so it lists nothing and the paint area
        // drops to zero rows.
        dialog.TypeTreeView->setCurrentItem(hard->child(0));
        QVERIFY(dialog.Templates.empty());
        QCOMPARE(dialog.TemplatePaint->height(), 0);

        // The CD node without a CD and the root node.
        dialog.TypeTreeView->setCurrentItem(root->child(1));
        QVERIFY(dialog.Templates.empty());
        // The root node stands for the Template folder itself.
        QCOMPARE(QString::fromStdString(dialog.FolderOf(root)), QString::fromStdString(Path("Template")));
        // Empty Examples lists install_/New.
        dialog.TypeTreeView->setCurrentItem(root->child(2));
        QCOMPARE(Names(dialog.Templates), QStringList({"empty"}));

        // Loading: OK with the chosen path.
        dialog.LoadBtnClick();
        // Accepted, with the path of the selected template.
        QCOMPARE(dialog.result(), 1);
        QCOMPARE(QString::fromStdString(dialog.ChosenPath), QString::fromStdString(Path("New/empty.ziv")));
    }

    // Run shows the dialog modally and returns a path only when a template was loaded; Load in an
    // empty folder, or Close, returns none.
    void templateRunReturnsTheTemplateLoaded_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("chosen"); // "" for nothing
        QTest::newRow("loading the second") << "load" << "Template/b-landscape.ziv";
        QTest::newRow("loading in a folder without templates") << "load empty" << "";
        QTest::newRow("closed") << "close" << "";
    }

    void templateRunReturnsTheTemplateLoaded()
    {
        QFETCH(QString, action);
        QFETCH(QString, chosen);
        // The callback acts on the dialog that Run opens; Answered and WrongDialog are checked
        // once Run returns.
        test::AnswerDialog<TSelTemplateDlg> answer([&](TSelTemplateDlg& d) {
            if (action == "close") {
                d.CloseBtn->click();
                return;
            }
            // Wedding holds no cards, so Load there must return nothing. Otherwise (200, 20) picks
            // index 1, b-landscape, in the Template folder the dialog opens on.
            if (action == "load empty")
                d.ListFolder(Path("Template/Wedding"));
            else
                d.TemplatePaintMouseDown(200, 20);
            d.LoadBtn->click();
        });
        const std::optional<std::string> path = TSelTemplateDlg::Run(nullptr, install_);
        QVERIFY(answer.Answered && !answer.WrongDialog);
        // A path comes back exactly when the row expects one.
        QCOMPARE(path.has_value(), !chosen.isEmpty());
        if (path)
            QCOMPARE(QString::fromStdString(*path), QString::fromStdString(Path(chosen.toStdString())));
    }

    // Every way out without a template gives result 2 and no path. The result is reset to 0
    // between steps so that each step is seen to set it.
    void templateDialogCancels()
    {
        FakeDrives drives;
        TSelTemplateDlg dialog(install_, drives);
        // A template that vanished after listing: Cancel and no path.
        WriteCard(Path("Template/vanishing.ziv"), 1000, 1500);
        // Selecting the root relists Template, which now holds four cards with vanishing last.
        dialog.TypeTreeView->setCurrentItem(dialog.TypeTreeView->topLevelItem(0));
        QCOMPARE(Names(dialog.Templates).last(), QStringLiteral("vanishing"));
        // (200, 200) is column 1, row 1: index 3, the fourth card.
        dialog.TemplatePaintMouseDown(200, 200);
        QCOMPARE(dialog.SelectedIndex, 3);
        // Removed here so that Template again holds exactly three cards for the tests that follow.
        QVERIFY(QFile::remove(QString::fromStdString(Path("Template/vanishing.ziv"))));
        dialog.LoadBtnClick();
        // Load on a file that has gone gives result 2 and no path.
        QCOMPARE(dialog.result(), 2);
        QVERIFY(dialog.ChosenPath.empty());

        // A folder without templates, then Close, then Escape.
        QTreeWidgetItem* birthday = dialog.TypeTreeView->topLevelItem(0)->child(0)->child(0);
        QTreeWidgetItem* kids = birthday->child(0);
        dialog.TypeTreeView->setCurrentItem(kids);
        // Moving from Kids, which has a card, to Birthday, which has none, empties the list.
        dialog.TypeTreeView->setCurrentItem(birthday);
        QVERIFY(dialog.Templates.empty());
        dialog.LoadBtnClick();
        QCOMPARE(dialog.result(), 2);
        dialog.setResult(0);
        dialog.CloseBtn->click();
        QCOMPARE(dialog.result(), 2);
        dialog.setResult(0);
        // Escape also ends with 2, not QDialog's Rejected value of 0.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), 2);
        QVERIFY(dialog.ChosenPath.empty());

        // Double click on a cell selects it and loads it.
        dialog.TypeTreeView->setCurrentItem(kids);
        // (30, 30) lies in the only cell, index 0.
        QTest::mouseDClick(dialog.TemplatePaint, Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(dialog.result(), 1);
        QCOMPARE(QString::fromStdString(dialog.ChosenPath),
                 QString::fromStdString(Path("Template/Birthday/Kids/balloons.ziv")));
    }

    void templateDialogOpensWhereTemplatesAre()
    {
        // All templates in subfolders: the first folder that has any is shown.
        namespace fs = std::filesystem;
        // A second install folder, so this tree holds only the folders made here.
        const std::string install = Path("nested/");
        fs::create_directories(install + "Template/Anniversary");
        fs::create_directories(install + "Template/Baby/Boys");
        WriteCard(install + "Template/Baby/Boys/blue.ziv", 1000, 1500);
        FakeDrives drives;
        TSelTemplateDlg dialog(install, drives);
        // Anniversary and Baby hold no cards, so the search goes down into Baby and stops at Boys.
        QCOMPARE(dialog.TypeTreeView->currentItem()->text(0), QStringLiteral("Boys"));
        QCOMPARE(Names(dialog.Templates), QStringList({"blue"}));

        // None anywhere: the hard disk's node, empty.
        fs::remove(install + "Template/Baby/Boys/blue.ziv");
        // Built after the card is removed, so it finds no template anywhere.
        TSelTemplateDlg empty(install, drives);
        QCOMPARE(empty.TypeTreeView->currentItem()->text(0), QStringLiteral("Hard Disk Examples"));
        QVERIFY(empty.Templates.empty());
    }

    // With a drive of type iso9660 that has a volume label, the CD node shows the subfolders of
    // that drive's Template folder.
    void templateDialogFindsTheCd()
    {
        namespace fs = std::filesystem;
        const std::string cd = Path("cdrom");
        fs::create_directories(cd + "/Template/Flowers");
        WriteCard(cd + "/Template/Flowers/rose.ziv", 1000, 1500);
        FakeDrives drives;
        drives.List = {{cd, "/dev/sr0", "iso9660"}};
        drives.Label = "Morvaine";
        TSelTemplateDlg dialog(install_, drives);
        // Child 1 of the root is the CD node.
        QTreeWidgetItem* cdNode = dialog.TypeTreeView->topLevelItem(0)->child(1);
        QCOMPARE(Children(cdNode), QStringList({"Flowers"}));
        dialog.TypeTreeView->setCurrentItem(cdNode->child(0));
        QCOMPARE(Names(dialog.Templates), QStringList({"rose"}));
    }

    // ChosenCardPath adds a "/" only where the folder does not already end in one.
    void chosenPathRules_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("drive root") << "/" << "/card.ziv";
        QTest::newRow("folder") << "/home/ann/cards" << "/home/ann/cards/card.ziv";
        QTest::newRow("folder with slash") << "/media/ann/STICK/" << "/media/ann/STICK/card.ziv";
    }

    void chosenPathRules()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(QString::fromStdString(ChosenCardPath(folder.toStdString(), "card.ziv")), path);
    }

    // OpenDriveRoots keeps the root, the home folder and the drives the predicate calls removable,
    // each once. DriveOf and FolderChain then place a path among those roots.
    void driveRoots()
    {
        // /proc is neither the root nor removable, and the stick is mounted twice.
        const std::vector<DriveEntry> mounts = {
            {"/", "/dev/sda1", "ext4"},
            {"/media/ann/STICK", "/dev/sdb1", "vfat"},
            {"/proc", "proc", "proc"},
            {"/media/ann/STICK", "/dev/sdb1", "vfat"},
            {"/mnt/cd", "/dev/sr0", "iso9660"},
        };
        auto removable = [](const DriveEntry& d) { return d.Device == "/dev/sdb1" || d.Type == "iso9660"; };
        // The home folder goes in with a trailing slash and comes back without it.
        const std::vector<std::string> roots = OpenDriveRoots(mounts, "/home/ann/", removable);
        // Here the order is the root, then home, then the removable drives in mount order, with
        // the duplicate stick dropped.
        QCOMPARE(roots, (std::vector<std::string>{"/", "/home/ann", "/media/ann/STICK", "/mnt/cd"}));
        // The longest root that contains the path wins, so the home folder beats "/".
        QCOMPARE(QString::fromStdString(DriveOf("/home/ann/cards", roots)), QStringLiteral("/home/ann"));
        // This path only shares text with the home folder, not a whole folder name, so its drive
        // is "/".
        QCOMPARE(QString::fromStdString(DriveOf("/home/anna", roots)), QStringLiteral("/"));
        QCOMPARE(QString::fromStdString(DriveOf("/media/ann/STICK", roots)), QStringLiteral("/media/ann/STICK"));
        // Every folder from the root down to the target, with both ends included.
        QCOMPARE(FolderChain("/", "/home/ann"), (std::vector<std::string>{"/", "/home", "/home/ann"}));
        QCOMPARE(FolderChain("/home/ann", "/home/ann/a/b"),
                 (std::vector<std::string>{"/home/ann", "/home/ann/a", "/home/ann/a/b"}));
        QCOMPARE(FolderChain("/", "/"), (std::vector<std::string>{"/"}));
        // ExistingFolder climbs from a missing folder to the nearest one that exists and drops the
        // trailing slash: Template/gone/away/ gives Template.
        QCOMPARE(QString::fromStdString(ExistingFolder(Path("Template/gone/away/"), "/")),
                 QString::fromStdString(Path("Template")));
        QCOMPARE(QString::fromStdString(ExistingFolder(Path("Template/"), "/")),
                 QString::fromStdString(Path("Template")));
    }

    // The open-file dialog lists a folder's cards and subfolders and previews the chosen card; it
    // lists nothing until it is shown.
    void openDialogPicksAndPreviews()
    {
        FakeDrives drives;
        // With this fake drive mounted on Template, the drive box holds three entries with "/"
        // first; Template falls under the third, index 2.
        drives.List = {{install_ + "Template", "/dev/sdc1", "iso9660"}};
        TOpenZIVDlg dialog(drives, install_ + "New");
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Open File"));
        QVERIFY(dialog.NetDiskBtn->isHidden());
        QCOMPARE(dialog.PreviewBox->size(), QSize(177, 153));
        QCOMPARE(dialog.DriveComboBox1->count(), 3);
        QCOMPARE(dialog.DriveComboBox1->itemData(0).toString(), QStringLiteral("/"));

        // Nothing is listed before it shows; shown without a folder, it lists
        // the home folder and its first card is chosen at once.
        QVERIFY(dialog.Directory().empty());
        QCOMPARE(dialog.FileListBox1->count(), 0);
        dialog.show();
        // Shown with no folder set, the dialog lists the home folder given to the constructor and
        // chooses its only card.
        QCOMPARE(QString::fromStdString(dialog.Directory()), QString::fromStdString(Path("New")));
        QCOMPARE(QString::fromStdString(dialog.ChosenPath), QString::fromStdString(Path("New/empty.ziv")));

        dialog.SetDirectory(Path("Template/"));
        QCOMPARE(QString::fromStdString(dialog.Directory()), QString::fromStdString(Path("Template")));
        QCOMPARE(dialog.DriveComboBox1->currentIndex(), 2);
        QCOMPARE(dialog.FileListBox1->count(), 3);
        // The first card is selected and chosen at once, and its name fills the file-name box.
        QCOMPARE(dialog.FileListBox1->currentRow(), 0);
        QCOMPARE(QString::fromStdString(dialog.ChosenPath), QString::fromStdString(Path("Template/a-small.ziv")));
        QCOMPARE(dialog.FileNameEdit->text(), QStringLiteral("a-small.ziv"));
        dialog.FileListBox1->setCurrentRow(1);
        // Sizes here read "15 CM", unlike the template dialog's "15cm".
        QCOMPARE(dialog.LabelWidth->text(), QStringLiteral("15 CM"));
        QCOMPARE(dialog.LabelHeight->text(), QStringLiteral("10 CM"));
        // The 1500 by 1000 card previews at 150 by 100 inside the 177 by 153 box.
        QCOMPARE(dialog.PreviewBox->pixmap().size(), QSize(150, 100));
        // Subfolders follow the folder's own entry.
        QCOMPARE(dialog.DirectoryListBox1->currentItem()->data(Qt::UserRole).toString(),
                 QString::fromStdString(Path("Template")));
        // The entry text is trimmed before comparing, so leading padding does not count; Wedding
        // sorts last.
        QCOMPARE(dialog.DirectoryListBox1->item(dialog.DirectoryListBox1->count() - 1)->text().trimmed(),
                 QStringLiteral("Wedding"));

        // A folder without cards keeps the card chosen before; OK returns it.
        dialog.SetDirectory(Path("Template/Wedding"));
        QCOMPARE(dialog.FileListBox1->count(), 0);
        // With no cards, the name box shows the file pattern instead.
        QCOMPARE(dialog.FileNameEdit->text(), QStringLiteral("*.ziv"));
        // Row 1, chosen above, is still the chosen card.
        QCOMPARE(QString::fromStdString(dialog.ChosenPath), QString::fromStdString(Path("Template/b-landscape.ziv")));
        dialog.OKBtnClick();
        QCOMPARE(dialog.result(), 1);
        QCOMPARE(QString::fromStdString(dialog.ChosenPath), QString::fromStdString(Path("Template/b-landscape.ziv")));
    }

    // Run returns the folder shown and the card chosen when OK is pressed, and nothing when the
    // dialog is cancelled.
    void openRunReturnsTheFolderAndTheCard_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("card"); // "" for none
        QTest::newRow("second card") << "Template" << true << "Template/b-landscape.ziv";
        // OK in a folder without cards still returns the folder, with an empty card path.
        QTest::newRow("folder without cards") << "Template/Wedding" << true << "";
        QTest::newRow("cancelled") << "Template" << false << "";
    }

    void openRunReturnsTheFolderAndTheCard()
    {
        QFETCH(QString, folder);
        QFETCH(bool, ok);
        QFETCH(QString, card);
        QString shownFolder;
        test::AnswerDialog<TOpenZIVDlg> answer([&](TOpenZIVDlg& d) {
            shownFolder = QString::fromStdString(d.Directory());
            // Picks the second card where there is one, so a returned path proves that the choice
            // made in the dialog counts.
            if (d.FileListBox1->count() > 1)
                d.FileListBox1->setCurrentRow(1);
            (ok ? d.OKBtn : d.CancelBtn)->click();
        });
        const std::optional<ChosenFile> chosen = TOpenZIVDlg::Run(nullptr, Path(folder.toStdString()));
        QVERIFY(answer.Answered && !answer.WrongDialog);
        QCOMPARE(shownFolder, QString::fromStdString(Path(folder.toStdString())));
        QCOMPARE(chosen.has_value(), ok);
        if (!ok)
            return;
        QCOMPARE(QString::fromStdString(chosen->Folder), QString::fromStdString(Path(folder.toStdString())));
        QCOMPARE(QString::fromStdString(chosen->Path),
                 card.isEmpty() ? QString() : QString::fromStdString(Path(card.toStdString())));
    }

    // The choice depends only on the list the shown dialog displays. Folders set before showing
    // are not listed, so their first card is never chosen.
    void openDialogChoosesOnlyFromTheListShown_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QStringList>("folders"); // set by the caller before showing, in order
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("chosen");
        const QString t = QString::fromStdString(Path("Template")), w = QString::fromStdString(Path("Template/Wedding"));
        // Home has cards, but the folder set before showing has none, so nothing is chosen.
        QTest::newRow("remembered folder without cards") << t << QStringList{w} << w << QString();
        QTest::newRow("remembered folder with cards") << w << QStringList{t} << t << t + "/a-small.ziv";
        QTest::newRow("no folder set") << t << QStringList{} << t << t + "/a-small.ziv";
        // Template is set first, then Wedding. Template's first card was never listed, so nothing
        // is chosen, unlike in openDialogPicksAndPreviews, where the dialog was already shown.
        QTest::newRow("a folder set, then an empty one") << w << QStringList{t, w} << w << QString();
    }

    void openDialogChoosesOnlyFromTheListShown()
    {
        QFETCH(QString, home);
        QFETCH(QStringList, folders);
        QFETCH(QString, shown);
        QFETCH(QString, chosen);
        FakeDrives drives;
        TOpenZIVDlg dialog(drives, Local(home));
        for (const QString& f : folders)
            dialog.SetDirectory(Local(f));
        // OK right after the dialog opens.
        QTimer::singleShot(0, dialog.OKBtn, &QPushButton::click);
        // exec shows the dialog and lists the last folder set; the queued click then accepts with
        // 1.
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(QString::fromStdString(dialog.Directory()), shown);
        QCOMPARE(QString::fromStdString(dialog.ChosenPath), chosen);
    }

    // Covers OK with nothing chosen, and a .ziv file that is not a card.
    void openDialogEmptyFolderAndNonCard()
    {
        FakeDrives drives;
        TOpenZIVDlg dialog(drives, Path("Template/Wedding"));
        QVERIFY(dialog.ChosenPath.empty());
        // OK with nothing chosen still accepts.
        dialog.OKBtnClick();
        QCOMPARE(dialog.result(), 1);
        QVERIFY(dialog.ChosenPath.empty());

        const std::string folder = Path("odd");
        std::filesystem::create_directories(folder);
        WriteText(folder + "/fake.ziv", "not a card at all");
        WriteCard(folder + "/real.ziv", 1500, 1000);
        errors_.clear();
        dialog.SetDirectory(folder);
        // fake.ziv sorts first and is chosen even though it is no card, but it gets no preview and
        // no size.
        QCOMPARE(QString::fromStdString(dialog.ChosenPath), QString::fromStdString(folder + "/fake.ziv"));
        QVERIFY(dialog.PreviewBox->pixmap().isNull());
        QCOMPARE(dialog.LabelWidth->text(), QString());
        dialog.FileListBox1->setCurrentRow(1);
        // real.ziv gets a preview.
        QVERIFY(!dialog.PreviewBox->pixmap().isNull());
        // Back on the false card: no stale picture or size of the real one.
        dialog.FileListBox1->setCurrentRow(0);
        QVERIFY(dialog.PreviewBox->pixmap().isNull());
        QCOMPARE(dialog.LabelHeight->text(), QString());
        // A file that is not a card raises no error message.
        QVERIFY(errors_.empty());

        // Double click acts as OK.
        dialog.FileListBox1->setCurrentRow(1);
        // Emits itemActivated directly, the signal a double click on the item sends.
        emit dialog.FileListBox1->itemActivated(dialog.FileListBox1->item(1));
        QCOMPARE(dialog.result(), 1);
        QCOMPARE(QString::fromStdString(dialog.ChosenPath), QString::fromStdString(folder + "/real.ziv"));
    }
};

// Creates the application object that the widgets need and runs every test slot.
QTEST_MAIN(CardDialogsTest)
#include "CardDialogsTest.moc"
