// SPDX-License-Identifier: GPL-3.0-or-later
// The insert-picture dialog: its plain rules and the dialog itself.
#include "codecs/Codecs.h"
#include "rules/InsImageRules.h"
#include "dialogs/TInsImageDlg.h"
#include "dialogs/TPMultiImageBox.h"
#include "platform/Drives.h"
#include "platform/ErrorDisplay.h"

#include "RunDialogSupport.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace morvaine;

namespace {

// Stands in for the system's drive list. Drives returns List as the test sets it, and VolumeLabel
// returns Label for any drive asked. With List empty there are no drives, and the CD-button test
// resets Label to take the disc out.
class FakeDrives : public DriveList {
public:
    std::vector<DriveEntry> List;
    std::optional<std::string> Label;
    std::vector<DriveEntry> Drives() const override { return List; }
    std::optional<std::string> VolumeLabel(const DriveEntry&) const override { return Label; }
};

// Holds the decimal separator first and the thousands separator second, as the German rows with
// the swapped pair show: 2097152 bytes reads "2,048 KB" here and "2.048 KB" there.
const NumberSeparators English{".", ","};

// Converts a Qt path to the byte string that the std::filesystem and stream calls below take,
// using Qt's local file-name encoding.
std::string Local(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Turns std::string values into QString so QCOMPARE can print both sides when a check fails.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// A w x h picture, red on the left half and blue on the right.
Dib TwoColours(int w, int h)
{
    // The picture is 24 bits per pixel, with red at x < w/2 and blue from w/2 on; at 40 wide, red
    // covers x 0..19 and blue covers x 20..39.
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, x < w / 2 ? Rgb(220, 20, 20) : Rgb(20, 20, 220));
    return d;
}

// A mask that shows only the right half.
Dib RightHalfMask(int w, int h)
{
    // The mask is 1 bit per pixel. Pixels left unset read back as 0, the transparent part, and set
    // pixels read as 0xFFFFFF, the opaque part. The cat.png checks at (5,5) and (35,5) rely on
    // this.
    Dib m(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            m.SetPixel(x, y, 1);
    return m;
}

// Runs f once the dialog's event loop is running.
void Soon(std::function<void()> f)
{
    // A zero-delay single-shot timer fires only once an event loop processes it. Code queued just
    // before exec() therefore runs inside the modal loop, where it can click the dialog's buttons.
    QTimer::singleShot(0, std::move(f));
}

} // namespace

// All tests share one temporary install folder. The files made in initTestCase stay for every
// later test, and some tests add subfolders of their own there.
class InsImageDlgTest : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;
    // Path joins names onto this trailing slash.
    std::string install_; // ends in "/"
    // Collects every message given to the error handler, in order. Tests clear it just before the
    // step whose messages they count.
    std::vector<std::string> errors_;

    // Builds a full path under the install folder. This relies on install_ ending in a slash.
    std::string Path(const std::string& name) const { return install_ + name; }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch_.isValid());
        install_ = Local(scratch_.path()) + "/";
        qputenv("LC_ALL", "C");
        // Messages go into errors_ so tests can count and compare them.
        SetErrorHandler([this](const std::string& m) { errors_.push_back(m); });

        namespace fs = std::filesystem;
        // Image holds only folders, so its own listing has no files. Animals mixes two pictures, a
        // text file and a picture-named file that does not decode. Flowers holds one opaque
        // picture.
        fs::create_directories(Path("Image/Animals"));
        fs::create_directories(Path("Image/Flowers"));
        // This picture is 40x20 with the right-half mask, so its preview must carry a mask.
        codecs::EncodePngFile(TwoColours(40, 20), RightHalfMask(40, 20), Path("Image/Animals/cat.png"));
        // The JPEG is 600x300, so its preview must be scaled down. Its upper-case name and
        // extension check that the listing and sorting ignore case.
        codecs::EncodeJpegFile(TwoColours(600, 300), Path("Image/Animals/Dog.JPG"), 90, 0);
        std::ofstream(Path("Image/Animals/notes.txt")) << "not a picture";
        std::ofstream(Path("Image/Animals/zz-broken.gif")) << "GIF89a but nothing else";
        // Passing an empty Dib as the mask writes the PNG without transparency. The run test
        // expects rose.png to come back unmasked.
        codecs::EncodePngFile(TwoColours(10, 10), Dib(), Path("Image/Flowers/rose.png"));
    }

    // ----- insert picture: plain rules -----

    void pictureMask_data()
    {
        // Each row pairs a file name with whether the picture mask accepts it. The conditional
        // rows exist only when the build has those decoders.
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
#if MORVAINE_HAVE_HEIF
        QTest::newRow("heic") << "IMG_0001.HEIC" << true;
        QTest::newRow("heif") << "i.heif" << true;
        QTest::newRow("avif") << "j.avif" << true;
#endif
#if MORVAINE_HAVE_JXL
        QTest::newRow("jxl") << "k.jxl" << true;
#endif
#if MORVAINE_HAVE_SVG
        QTest::newRow("svg") << "clip.svg" << true;
        QTest::newRow("svgz") << "clip.svgz" << true;
#endif
        QTest::newRow("tga") << "i.TGA" << true;
        QTest::newRow("pcx") << "j.pcx" << true;
        QTest::newRow("eps") << "k.eps" << true;
        QTest::newRow("pcd") << "l.pcd" << true;
        QTest::newRow("dxf") << "m.dxf" << true;
        QTest::newRow("text") << "notes.txt" << false;
        // Only the last extension counts, and a bare "png" with no dot has no extension at all.
        QTest::newRow("backup") << "a.png.bak" << false;
        QTest::newRow("no extension") << "png" << false;
        QTest::newRow("card") << "card.ziv" << false;
    }

    void pictureMask()
    {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QCOMPARE(MatchesPictureMask(name.toStdString()), listed);
        // The mask must begin with bmp, jpg and gif in that order. Each pattern is "*.ext", so
        // mid(1) drops the star and hands ".ext" to FormatFromExtension. SkipEmptyParts tolerates
        // a trailing semicolon.
        QVERIFY(QString::fromLatin1(PictureFileMask).startsWith(QStringLiteral("*.bmp;*.jpg;*.gif;")));
        // Every pattern of the list names a format the picture component reads.
        for (const QString& pattern : QString::fromLatin1(PictureFileMask).split(';', Qt::SkipEmptyParts))
            QVERIFY2(codecs::FormatFromExtension(pattern.mid(1).toStdString()) != codecs::PictureFormat::Unknown,
                     qPrintable(pattern));
    }

    void fileSizeText_data()
    {
        // Sizes are shown in KB of 1024 bytes, with at most two decimals and no leading zero.
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        // 1536/1024 = 1.5. 2097152/1024 = 2048, which gets a thousands separator. 512 bytes gives
        // 0.5, shown as ".5". 1000/1024 = 0.9766 rounds to ".98". Zero bytes leaves no number
        // before " KB".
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
        // The same byte count goes through both separator sets, so a swapped decimal or thousands
        // separator shows up.
        QCOMPARE(Q(FileSizeText(bytes, English)), english);
        QCOMPARE(Q(FileSizeText(bytes, NumberSeparators{",", "."})), german);
    }

    void cdFolders()
    {
        namespace fs = std::filesystem;
        // Twenty subfolders, plus a hidden folder and a plain file that must not be listed.
        const std::string cd = Path("cd20/");
        for (int i = 0; i < 20; ++i)
            fs::create_directories(cd + "Image/set" + std::to_string(i));
        fs::create_directories(cd + "Image/.hidden");
        std::ofstream(cd + "Image/file.png") << "x";
        const std::vector<CdFolder> folders = CdPictureFolders(cd);
        // The list stops at 14 entries: the Image folder itself first, then thirteen subfolders.
        // This matches CDBtn indices 0 to 13.
        QCOMPARE(folders.size(), size_t(14));
        QCOMPARE(Q(folders[0].Path), Q(cd + "Image"));
        QCOMPARE(Q(folders[0].Hint), QStringLiteral("Insert Image File(CD)"));
        for (size_t n = 1; n < folders.size(); ++n) {
            // Each later entry's hint adds its folder name after " - ". Since every name must
            // start with "set", neither .hidden nor the file can appear.
            const std::string name = folders[n].Path.substr(folders[n].Path.rfind('/') + 1);
            QVERIFY(name.starts_with("set"));
            QCOMPARE(Q(folders[n].Hint), "Insert Image File(CD) - " + Q(name));
        }
        // With no disc folder at all, the Image entry is still returned alone.
        QCOMPARE(CdPictureFolders(Path("no-cd/")).size(), size_t(1));
    }

    void fitCentred()
    {
        // 600x300 in a 200x170 box scales by 1/3 to 200x100, centred at (170-100)/2 = 35. 10x40
        // scales by 170/40 = 4.25 to 42 wide (42.5 cut down), centred at (200-42)/2 = 79. A zero
        // width yields an empty rect.
        QCOMPARE(FitCentred(600, 300, 200, 170), QRect(0, 35, 200, 100));
        QCOMPARE(FitCentred(10, 40, 200, 170), QRect(79, 0, 42, 170));
        QCOMPARE(FitCentred(0, 40, 200, 170), QRect());
    }

    // ----- insert picture: the dialog -----

    void insertDialogListsPreviewsAndMasks()
    {
        FakeDrives drives;
        // The first argument is the program folder, whose Image subfolder is the default view.
        // FakeDrives starts with no drives.
        TInsImageDlg dialog(install_, drives, install_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Insert Image File"));
        QCOMPARE(dialog.HDPathBtn->toolTip(), QStringLiteral("Insert Image File(System)"));
        QCOMPARE(dialog.CDBtn[0]->toolTip(), QStringLiteral("Insert Image File(CD)"));
        QCOMPARE(dialog.CDBtn[13]->text(), QStringLiteral("D"));
        QVERIFY(dialog.NetDiskBtn->isHidden());
        // Shown without a folder: the program's clip art, which holds only folders.
        dialog.show();
        // Directory reports the folder without a trailing slash. While no file is selected, the
        // file name box holds the whole picture mask.
        QCOMPARE(Q(dialog.Directory()), Q(Path("Image")));
        QCOMPARE(dialog.FileListBox1->count(), 0);
        QCOMPARE(dialog.FileNameEdit->text(), QString::fromLatin1(PictureFileMask));
        QVERIFY(dialog.ChosenPath.empty());

        errors_.clear();
        // The trailing slash given here is dropped, as the next comparison shows.
        dialog.SetDirectory(Path("Image/Animals/"));
        QCOMPARE(Q(dialog.Directory()), Q(Path("Image/Animals")));
        QStringList names;
        for (int i = 0; i < dialog.FileListBox1->count(); ++i)
            names << dialog.FileListBox1->item(i)->text();
        // The mask leaves out notes.txt. zz-broken.gif is listed because only its name is checked.
        // cat sorts before Dog, although plain byte order would put 'D' first.
        QCOMPARE(names, QStringList({"cat.png", "Dog.JPG", "zz-broken.gif"}));
        // The first file is selected and shown, with its mask.
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Animals/cat.png")));
        QCOMPARE(dialog.FileNameEdit->text(), QStringLiteral("cat.png"));
        const Dib& picture = dialog.PreviewBox->Picture();
        QCOMPARE(QSize(picture.Width(), picture.Height()), QSize(40, 20));
        const Dib& mask = dialog.PreviewBox->Mask();
        QVERIFY(!mask.Empty());
        QCOMPARE(mask.BitCount(), 1);
        // x 5 lies in the transparent left half and x 35 in the opaque right half.
        QCOMPARE(mask.GetPixel(5, 5), 0x000000u);
        QCOMPARE(mask.GetPixel(35, 5), 0xFFFFFFu);
        const auto size = std::filesystem::file_size(Path("Image/Animals/cat.png"));
        // The label uses the user's separators, so the expected text is computed the same way
        // instead of being written out.
        QCOMPARE(dialog.FileSizeLabel->text(), Q(FileSizeText(size, UserNumberSeparators())));
        QVERIFY(errors_.empty());

        // A JPEG: opaque, its pixels decoded.
        dialog.FileListBox1->setCurrentRow(1);
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Animals/Dog.JPG")));
        QCOMPARE(dialog.PreviewBox->Picture().Width(), 600);
        QVERIFY(dialog.PreviewBox->Mask().Empty());
        // This is the same fitting as in fitCentred: the preview area is 200x170.
        QCOMPARE(dialog.PreviewBox->PictureRect(), QRect(0, 35, 200, 100));

        // A file that does not decode: its error, and no picture of the file
        // before standing in for it.
        dialog.FileListBox1->setCurrentRow(2);
        // Selecting the broken file reports exactly one message.
        QCOMPARE(errors_.size(), size_t(1));
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Animals/zz-broken.gif")));
        // The chosen path still moves to the broken file. The preview is emptied rather than
        // keeping the JPEG.
        QVERIFY(dialog.PreviewBox->Picture().Empty());

        // The shortcut back to the program's clip art.
        dialog.HDPathBtn->click();
        // HDPathBtn leads back to the install folder's Image.
        QCOMPARE(Q(dialog.Directory()), Q(Path("Image")));
        // The chosen path stays the last file selected.
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Animals/zz-broken.gif")));
    }

    void insertDialogOkRightAwayTakesTheFirstFile()
    {
        FakeDrives drives;
        TInsImageDlg dialog(install_, drives, install_);
        dialog.SetDirectory(Path("Image/Flowers"));
        // The click is queued before exec so it happens inside the modal loop. With no row
        // touched, OK takes the file that SetDirectory selected.
        Soon([&] { dialog.OKBtn->click(); });
        // exec returns 1 for OK and 2 for Cancel throughout these tests.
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
            // Emitting itemActivated directly stands in for the second press of the double click.
            emit second.FileListBox1->itemActivated(second.FileListBox1->item(1));
        });
        QCOMPARE(second.exec(), 1);
        QCOMPARE(Q(second.ChosenPath), Q(Path("Image/Animals/Dog.JPG")));
        // The same dialog object is shown a second time, and Cancel closes it with 2.
        Soon([&] { second.CancelBtn->click(); });
        QCOMPARE(second.exec(), 2);

        // A folder without pictures: OK leaves the path empty.
        TInsImageDlg empty(install_, drives, install_);
        empty.SetDirectory(Path("Image"));
        // Called without exec, OKBtnClick still sets the result to 1. With nothing listed, the
        // chosen path stays empty.
        empty.OKBtnClick();
        QCOMPARE(empty.result(), 1);
        QVERIFY(empty.ChosenPath.empty());
    }

    void insertRunReturnsTheFileAndItsPreview_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("file");   // chosen, "" for none
        QTest::addColumn<int>("width");      // of the decoded picture, 0 for none
        QTest::addColumn<bool>("masked");
        QTest::newRow("picture with transparency") << "Image/Animals" << true << "Image/Animals/cat.png" << 40 << true;
        QTest::newRow("opaque picture") << "Image/Flowers" << true << "Image/Flowers/rose.png" << 10 << false;
        QTest::newRow("folder without pictures") << "Image" << true << "" << 0 << false;
        QTest::newRow("cancelled") << "Image/Flowers" << false << "" << 0 << false;
    }

    void insertRunReturnsTheFileAndItsPreview()
    {
        QFETCH(QString, folder);
        QFETCH(bool, ok);
        QFETCH(QString, file);
        QFETCH(int, width);
        QFETCH(bool, masked);
        QString shownFolder;
        // The answer runs when Run shows its dialog. It records the folder shown and then presses
        // OK or Cancel.
        test::AnswerDialog<TInsImageDlg> answer([&](TInsImageDlg& d) {
            shownFolder = Q(d.Directory());
            (ok ? d.OKBtn : d.CancelBtn)->click();
        });
        // Run builds its own dialog with no parent. Cancel yields nullopt. OK on a folder without
        // pictures still yields a value, with an empty path and a zero-width picture.
        const std::optional<ChosenPicture> chosen = TInsImageDlg::Run(nullptr, install_, Path(folder.toStdString()));
        QVERIFY(answer.Answered && !answer.WrongDialog);
        QCOMPARE(shownFolder, Q(Path(folder.toStdString())));
        QCOMPARE(chosen.has_value(), ok);
        if (!ok)
            return;
        // Folder is the folder shown, even when no file was chosen.
        QCOMPARE(Q(chosen->Folder), Q(Path(folder.toStdString())));
        QCOMPARE(Q(chosen->Path), file.isEmpty() ? QString() : Q(Path(file.toStdString())));
        QCOMPARE(chosen->Picture.Width(), width);
        QCOMPARE(!chosen->Mask.Empty(), masked);
        if (masked) {
            QCOMPARE(chosen->Mask.GetPixel(5, 5), 0x000000u);
            QCOMPARE(chosen->Mask.GetPixel(35, 5), 0xFFFFFFu);
        }
    }

    void insertDialogChoosesOnlyFromTheListShown_data()
    {
        QTest::addColumn<QStringList>("folders"); // set by the caller before showing, in order
        QTest::addColumn<QString>("chosen");
        // clip is the Image folder of this test's program folder, clip/. pictures is the install's
        // Image, which holds only folders.
        const QString clip = Q(Path("clip/Image")), pictures = Q(Path("Image")), flowers = Q(Path("Image/Flowers"));
        QTest::newRow("remembered folder without pictures") << QStringList{pictures} << QString();
        QTest::newRow("remembered folder with pictures") << QStringList{flowers} << flowers + "/rose.png";
        QTest::newRow("no folder set: the clip art") << QStringList{} << clip + "/star.png";
        // Setting a folder with pictures and then an empty one must not keep rose.png from the
        // first listing.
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
        // Here the program folder is clip/, so with no folder set the dialog shows clip/Image and
        // selects star.png.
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
        QTest::addColumn<int>("result");   // 2: still open after Enter, then cancelled
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("folder"); // shown afterwards
        QTest::addColumn<QString>("error");  // the start of the one message shown, or none
        const QString animals = Q(Path("Image/Animals")), flowers = Q(Path("Image/Flowers"));
        QTest::newRow("a picture elsewhere") << animals + "/Dog.JPG" << 1 << animals + "/Dog.JPG" << animals << "";
        QTest::newRow("a name in this folder") << "rose.png" << 1 << flowers + "/rose.png" << flowers << "";
        // Relative names resolve against the folder shown, Image/Flowers.
        QTest::newRow("a relative path") << "../Animals/cat.png" << 1 << animals + "/cat.png" << animals << "";
        // Typing a folder opens that folder and leaves the dialog open.
        QTest::newRow("a folder opens") << "../Animals" << 2 << QString() << animals << "";
        QTest::newRow("a file that is not there")
            << "lily.png" << 2 << QString() << flowers << "Cannot open file \"" + flowers + "/lily.png\"";
        QTest::newRow("not a picture") << animals + "/notes.txt" << 2 << QString() << animals
                                       << "\"" + animals + "/notes.txt\" is not one of the picture files";
        QTest::newRow("a picture that does not decode")
            << animals + "/zz-broken.gif" << 2 << QString() << animals
            << "Cannot read file \"" + animals + "/zz-broken.gif\". GIF";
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
            // The text is typed key by key and ended with Return, so the edit's own Enter handling
            // is exercised rather than a button.
            QTest::keyClicks(dialog.FileNameEdit, typed);
            QTest::keyClick(dialog.FileNameEdit, Qt::Key_Return);
            // A dialog that Enter accepted is no longer visible at this point. One still showing
            // is cancelled so exec returns.
            openAfterEnter = dialog.isVisible();
            if (openAfterEnter)
                dialog.CancelBtn->click();
        });
        QCOMPARE(dialog.exec(), result);
        // Never closed without taking what was typed.
        QCOMPARE(openAfterEnter, result == 2);
        // The folder shown afterwards is the one the typed path points into, even when it led to
        // an error.
        QCOMPARE(Q(dialog.Directory()), folder);
        if (result == 1) {
            QCOMPARE(Q(dialog.ChosenPath), chosen);
            QVERIFY(!dialog.PreviewBox->Picture().Empty());
        }
        if (error.isEmpty()) {
            QCOMPARE(errors_.size(), size_t(0));
        } else {
            QCOMPARE(errors_.size(), size_t(1));
            // Only the start of the message is compared; text after it, such as decoder detail,
            // may vary.
            QVERIFY2(Q(errors_[0]).startsWith(error), errors_[0].c_str());
        }
    }

    void insertDialogFileGoneAfterListing()
    {
        namespace fs = std::filesystem;
        fs::create_directories(Path("Image/Vanishing"));
        codecs::EncodePngFile(TwoColours(12, 12), Dib(), Path("Image/Vanishing/a.png"));
        codecs::EncodePngFile(TwoColours(14, 14), Dib(), Path("Image/Vanishing/b.png"));
        FakeDrives drives;
        TInsImageDlg dialog(install_, drives, install_);
        dialog.SetDirectory(Path("Image/Vanishing"));
        // This is the size text of a.png, which was selected when the folder was listed.
        const QString sizeText = dialog.FileSizeLabel->text();
        QCOMPARE(dialog.PreviewBox->Picture().Width(), 12);
        // The file is removed after listing, so the list still holds b.png.
        fs::remove(Path("Image/Vanishing/b.png"));
        errors_.clear();
        dialog.FileListBox1->setCurrentRow(1);
        QCOMPARE(errors_.size(), size_t(1));
        QVERIFY(errors_[0].starts_with("Cannot open file \"" + Path("Image/Vanishing/b.png") + "\""));
        // The path is that file's; no picture of the file before stands in for it.
        QCOMPARE(Q(dialog.ChosenPath), Q(Path("Image/Vanishing/b.png")));
        // The preview is emptied rather than keeping a.png. The size label keeps a.png's text
        // because b.png has no size to show.
        QVERIFY(dialog.PreviewBox->Picture().Empty());
        QCOMPARE(dialog.FileSizeLabel->text(), sizeText);
    }

    // A named pipe or a link to a device among the pictures: the message says
    // what it is (it used to say "Is a directory"), and nothing is read from it.
    void insertDialogSpecialFilesSayWhatTheyAre()
    {
        namespace fs = std::filesystem;
        const std::string folder = Path("Image/Special");
        fs::create_directories(folder);
        // Nothing writes to this pipe, so opening it for reading would block. /dev/zero never
        // ends. Both carry picture extensions, so they are listed.
        QCOMPARE(::mkfifo((folder + "/a-pipe.png").c_str(), 0600), 0);
        fs::create_symlink("/dev/zero", folder + "/b-zero.gif");
        codecs::EncodePngFile(TwoColours(6, 4), Dib(), folder + "/c-real.png");
        // A folder named like a picture, which the listing must skip.
        fs::create_directories(folder + "/d-folder.png");
        FakeDrives drives;
        TInsImageDlg dialog(install_, drives, install_);
        errors_.clear();
        // errors_ is cleared before listing because listing selects and checks a-pipe.png, which
        // gives the first message.
        dialog.SetDirectory(folder);
        QCOMPARE(dialog.FileListBox1->count(), 3); // folders are not listed
        // Row 1 is b-zero.gif, which gives the second message.
        dialog.FileListBox1->setCurrentRow(1);
        QCOMPARE(errors_, (std::vector<std::string>{
                              "Cannot open file \"" + folder + "/a-pipe.png\". It is a named pipe, not a regular file.",
                              "Cannot open file \"" + folder + "/b-zero.gif\". It is a device, not a regular file.",
                          }));
        QVERIFY(dialog.PreviewBox->Picture().Empty());
        dialog.FileListBox1->setCurrentRow(2);
        // The real picture adds no message.
        QCOMPARE(errors_.size(), size_t(2));
        QCOMPARE(dialog.PreviewBox->Picture().Width(), 6);

        uint64_t size = 0;
        // PictureFileProblem returns the message for a path. For a readable regular file it
        // returns an empty string and fills size with the byte count. Other failures end in the
        // system's error text.
        QCOMPARE(Q(PictureFileProblem(folder + "/d-folder.png", size)),
                 Q("Cannot open file \"" + folder + "/d-folder.png\". Is a directory"));
        QCOMPARE(Q(PictureFileProblem(folder + "/gone.png", size)),
                 Q("Cannot open file \"" + folder + "/gone.png\". No such file or directory"));
        QCOMPARE(PictureFileProblem(folder + "/c-real.png", size), std::string());
        QCOMPARE(size, uint64_t(fs::file_size(folder + "/c-real.png")));
    }

    void insertDialogCdButtons()
    {
        namespace fs = std::filesystem;
        const std::string cd = Path("cdrom");
        fs::create_directories(cd + "/Image/Birds");
        // A hidden folder, which must get no button.
        fs::create_directories(cd + "/Image/.trash");
        codecs::EncodePngFile(TwoColours(8, 8), Dib(), cd + "/Image/Birds/owl.png");
        FakeDrives drives;
        TInsImageDlg noCd(install_, drives, install_);
        // FormActivate refreshes the disc buttons. With no drives every disc button is hidden,
        // while the system shortcut stays.
        noCd.FormActivate();
        for (QPushButton* b : noCd.CDBtn)
            QVERIFY(b->isHidden());
        QVERIFY(!noCd.HDPathBtn->isHidden());

        // One drive mounted at cd, given a volume label so it counts as holding a disc.
        drives.List = {{cd, "/dev/sr0", "iso9660"}};
        drives.Label = "Morvaine";
        TInsImageDlg dialog(install_, drives, install_);
        dialog.FormActivate();
        QVERIFY(!dialog.CDBtn[0]->isHidden());
        QVERIFY(!dialog.CDBtn[1]->isHidden());
        // Only Image and Birds get buttons: .trash is hidden and there is no third folder.
        QVERIFY(dialog.CDBtn[2]->isHidden());
        QCOMPARE(dialog.CDBtn[1]->toolTip(), QStringLiteral("Insert Image File(CD) - Birds"));
        // A disc button opens its folder and selects its first picture.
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

QTEST_MAIN(InsImageDlgTest)
#include "InsImageDlgTest.moc"
