// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/Codecs.h"
#include "rules/BackgroundRules.h"
#include "dialogs/TNewFormDlg.h"
#include "platform/Drives.h"
#include "platform/ErrorDisplay.h"
#include "platform/NumberFormat.h"

#include "RunDialogSupport.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>

using namespace morvaine;

namespace {

// Tests the dialog that starts a new background: which folders and files it offers, how picture
// sizes and previews are worked out, and what its static Run returns. Each test builds an install
// folder under a QTemporaryDir, fills it with generated pictures, and constructs TNewFormDlg with
// a DriveList that reports either no drive or one CD. Choosing a file row loads a Candidate. The
// Candidate then sets the OK button, the colour swatch, the size labels and the preview. Run
// blocks until its dialog ends, so that test answers it through AnswerDialog.
class NoDrives : public DriveList {
public:
    std::vector<DriveEntry> Drives() const override { return {}; }
    std::optional<std::string> VolumeLabel(const DriveEntry&) const override { return std::nullopt; }
};

// One CD whose label is the product's, mounted at root.
class ExampleCD : public DriveList {
public:
    // Mount point reported for the single drive; the test points it at the folder that holds the
    // CD's Form folder.
    std::string Root;
    std::vector<DriveEntry> Drives() const override { return {{Root, "/dev/sr0", "iso9660"}}; }
    std::optional<std::string> VolumeLabel(const DriveEntry&) const override { return std::string("Morvaine"); }
};

std::string Local(const QString& path)
{
    // Converts to the local 8-bit file-name encoding, so std::filesystem and the streams get the
    // same bytes that Qt uses for the path.
    return QFile::encodeName(path).toStdString();
}

void WriteJpeg(const std::string& path, int w, int h, ColorRef color)
{
    // Every pixel gets the one colour, so any pixel of the decoded JPEG can be checked against it
    // despite compression loss.
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, color);
    codecs::EncodeJpegFile(d, path, 90, 0);
}

// A 1-bit BMP with a pattern, 100 dots per inch.
void WriteTemplate(const std::string& path, int w, int h)
{
    // Neighbouring pixels alternate between bit 0 and bit 1, so each row holds both values; the
    // colour checks show that both end up in the chosen colour.
    Dib d(w, h, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, (x + y) & 1);
    d.XPelsPerMeter = d.YPelsPerMeter = 3938; // 100.02 dots per inch
    d.SaveToFile(path);
}

bool English()
{
    // Size labels follow the user's number separators, so the exact-text checks run only when
    // these are '.' and ','.
    const NumberSeparators s = UserNumberSeparators();
    return s.Decimal == "." && s.Thousands == ",";
}

} // namespace

class NewFormDlgTest : public QObject {
    Q_OBJECT
private slots:
    void foldersListTheCdFormFolderAndItsSubfolders()
    {
        QTemporaryDir dir;
        // Trailing slash, because the paths below are built by plain concatenation.
        const std::string root = Local(dir.path()) + "/";
        std::filesystem::create_directories(root + "cd/Form/Flowers");
        std::filesystem::create_directories(root + "cd/Form/Sea");
        // A hidden folder and a plain file, neither of which may appear as a subfolder entry.
        std::filesystem::create_directories(root + "cd/Form/.hidden");
        std::ofstream(root + "cd/Form/notafolder.bmp") << "x";

        // Without a CD only the system entry is offered, and its path is the install path plus
        // Form.
        const auto none = BackgroundFolders("/opt/m/", nullptr);
        QCOMPARE(none.size(), size_t(1));
        QCOMPARE(none[0].Text, std::string("System Graphic"));
        QCOMPARE(none[0].Path, std::string("/opt/m/Form"));

        const std::string cd = root + "cd/";
        // With a CD there are 4 entries: the system entry, the CD's Form folder, and its two
        // visible subfolders.
        const auto all = BackgroundFolders("/opt/m/", &cd);
        QCOMPARE(all.size(), size_t(4));
        QCOMPARE(all[1].Text, std::string("CD Graphic"));
        QCOMPARE(all[1].Path, root + "cd/Form");
        // Subfolder order is not asserted, so the two names are sorted before comparing.
        QStringList names{QString::fromStdString(all[2].Text), QString::fromStdString(all[3].Text)};
        names.sort();
        QCOMPARE(names, (QStringList{"Flowers", "Sea"}));
        QCOMPARE(all[2].Path, root + "cd/Form/" + all[2].Text);

        // The dialog's combo follows the CD.
        std::filesystem::create_directories(root + "install/Form");
        ExampleCD drives;
        drives.Root = root + "cd";
        TNewFormDlg dialog(root + "install/", drives);
        // The folders, then the user's own pictures.
        QCOMPARE(dialog.TemplateDirList->count(), 5);
        QCOMPARE(dialog.TemplateDirList->itemText(1), QString("CD Graphic"));
        QCOMPARE(dialog.TemplateDirList->itemText(4), QString("My Pictures\u2026"));
        // Folders holds only real folders, so its indices match combo rows 0 to 3.
        QCOMPARE(dialog.Folders.size(), size_t(4));
        // Choosing an entry shows its folder; activation rebuilds the combo
        // on entry 0 without reloading the list.
        dialog.TemplateDirList->setCurrentIndex(2);
        // The change handler is called directly after the index is moved.
        dialog.TemplateDirListChange();
        QCOMPARE(dialog.FileListFolder(), dialog.Folders[2]);
        dialog.FormActivate();
        QCOMPARE(dialog.TemplateDirList->currentIndex(), 0);
        QCOMPARE(dialog.FileListFolder(), dialog.Folders[2]);
    }

    void fileMaskAndSizeRules()
    {
        // Extensions match regardless of case, as B.JPG and i.TGA show.
        for (const char* yes : {"a.bmp", "B.JPG", "c.gif", "d.png", "e.tif", "f.tiff", "g.jpeg", "h.webp", "i.TGA", "j.pcx", "k.eps", "l.pcd",
                                "m.dxf"})
            QVERIFY2(IsBackgroundFile(yes), yes);
        // Formats of optional libraries, when built with them.
        for (const char* name : {"IMG_0001.HEIC", "i.heif", "j.avif", "k.jxl", "l.svg"}) {
            // Whether these count depends on the codecs built in, so the expected answer comes
            // from FormatFromExtension.
            const bool reads = codecs::FormatFromExtension(name) != codecs::PictureFormat::Unknown;
            QCOMPARE(IsBackgroundFile(name), reads);
        }
        // A name without a dot is refused, even when the whole name is an extension word.
        for (const char* no : {"a.ziv", "b", "c.txt", "bmp"})
            QVERIFY2(!IsBackgroundFile(no), no);
        // A colour template name starts with '@'; an '@' anywhere else does not count.
        QVERIFY(IsColorTemplateName("@white.bmp"));
        QVERIFY(!IsColorTemplateName("white@.bmp"));
        QVERIFY(IsDecodedFormat("x.JPG"));
        QVERIFY(!IsDecodedFormat("x.Bmp"));
        // 100 by 50 pixels at 72 dpi, in tenths of a millimetre: 100/72*254 = 352.8 and 50/72*254
        // = 176.4, so the expected 352 and 176 show that the fraction is dropped.
        QCOMPARE(SizeAt72Dpi(100, 50), (Point{352, 176}));
        // Fitted and centred; small pictures are enlarged.
        QCOMPARE(FitPreview(285, 205, 100, 50), (Rect{0, 31, 285, 173}));
        QCOMPARE(FitPreview(285, 205, 40, 80), (Rect{91, 0, 193, 205}));
        QCOMPARE(FitPreview(285, 205, 5700, 4100), (Rect{0, 0, 285, 205}));
    }

    void emptyFormFolderGivesNoCandidate()
    {
        QTemporaryDir dir;
        const std::string install = Local(dir.path()) + "/";
        std::filesystem::create_directories(install + "Form");
        NoDrives drives;
        TNewFormDlg dialog(install, drives);
        QCOMPARE(dialog.TemplateFileList->count(), 0);
        QVERIFY(!dialog.Candidate);
        QVERIFY(!dialog.OKBtn->isEnabled());
        QCOMPARE(dialog.TemplateDirList->count(), 2);
        QCOMPARE(dialog.TemplateDirList->itemText(0), QString("System Graphic"));
        QCOMPARE(dialog.TemplateDirList->itemText(1), QString("My Pictures\u2026"));
    }

    void missingFormFolderShowsTheInstallFolderAndOneError()
    {
        QTemporaryDir dir;
        const std::string install = Local(dir.path()) + "/";
        // A file that is no real bitmap, beside the missing Form folder.
        std::ofstream(install + "loose.bmp") << "not a bitmap";
        QStringList errors;
        // Errors are collected instead of shown; the earlier handler is restored only after the
        // dialog is destroyed.
        const ErrorHandler previous = SetErrorHandler([&](const std::string& m) { errors << QString::fromStdString(m); });
        {
            NoDrives drives;
            TNewFormDlg dialog(install, drives);
            // With Form absent, the file list falls back to the install folder itself.
            QCOMPARE(dialog.FileListFolder(), install);
            QCOMPARE(dialog.TemplateFileList->count(), 1);
            QVERIFY(!dialog.Candidate);
        }
        SetErrorHandler(previous);
        // Exactly one error, naming the missing folder, over the whole life of the dialog.
        QCOMPARE(errors.size(), 1);
        QVERIFY(errors[0].contains("Form"));
    }

    void jpegAndColourTemplateCandidates()
    {
        QTemporaryDir dir;
        const std::string install = Local(dir.path()) + "/";
        std::filesystem::create_directories(install + "Form");
        WriteTemplate(install + "Form/@plain.bmp", 100, 50);
        WriteJpeg(install + "Form/photo.jpg", 100, 50, Rgb(0, 128, 0));
        // Starts with BM but is no bitmap; its name puts it after the other two rows, which row 2
        // below relies on.
        std::ofstream(install + "Form/zbroken.bmp") << "BM not really";
        NoDrives drives;
        TNewFormDlg dialog(install, drives);
        dialog.show();
        QCOMPARE(dialog.TemplateFileList->count(), 3);

        // Entry 0 is selected by itself: the colour template, white at first.
        QCOMPARE(dialog.TemplateFileList->currentRow(), 0);
        QVERIFY(dialog.Candidate);
        QVERIFY(dialog.OKBtn->isEnabled());
        QVERIFY(dialog.ColorSample->isEnabled());
        const Dib& plain = dialog.Candidate->Picture;
        // Pixels (0,0) and (1,0) hold different template bits, yet both come out white.
        QCOMPARE(plain.GetPixel(0, 0), ColorRef(0xFFFFFF));
        QCOMPARE(plain.GetPixel(1, 0), ColorRef(0xFFFFFF));
        // 100 pixels at 100 dots per inch: 2.54 cm.
        QCOMPARE(dialog.Candidate->Width, 254);
        // 50 pixels at 100 dpi make half an inch, which is 127 tenths of a millimetre.
        QCOMPARE(dialog.Candidate->Height, 127);

        // Red from the colour dialog turns the whole preview red.
        ColorRef offered = 1;
        // Replaces the colour dialog, so no window opens; the callback records the colour offered
        // and answers red.
        dialog.ColorDialog1 = [&](ColorRef initial) -> std::optional<ColorRef> {
            offered = initial;
            return Rgb(255, 0, 0);
        };
        dialog.ColorSampleClick();
        QCOMPARE(offered, ColorRef(0xFFFFFF));
        QCOMPARE(dialog.Candidate->Picture.GetPixel(3, 2), Rgb(255, 0, 0));
        QCOMPARE(dialog.Candidate->Picture.GetPixel(4, 2), Rgb(255, 0, 0));
        const QImage shown = dialog.PreviewImage->grab().toImage();
        // (142, 102) is the middle of the 285 by 205 preview box.
        QCOMPARE(shown.pixelColor(142, 102), QColor(255, 0, 0));

        // The JPEG: 72 dots per inch, swatch off, labels in centimetres.
        dialog.TemplateFileList->setCurrentRow(1);
        QCOMPARE(dialog.Candidate->Width, 352);
        QCOMPARE(dialog.Candidate->Height, 176);
        QCOMPARE(dialog.Candidate->Picture.Width(), 100);
        QVERIFY(dialog.Candidate->Mask.Empty());
        QVERIFY(!dialog.ColorSample->isEnabled());
        if (English()) {
            QCOMPARE(dialog.LabelWidth->text(), QString("3.52 CM"));
            QCOMPARE(dialog.LabelHeight->text(), QString("1.76 CM"));
        }
        // The preview meets the box's width, centred vertically.
        const QImage photo = dialog.PreviewImage->grab().toImage();
        // Going by the FitPreview numbers, the photo covers rows 31 to 173 across the full width.
        // So x = 1 and x = 283 on row 102 are green, while row 10 lies in the margin above.
        const QColor inside = photo.pixelColor(1, 102);
        QVERIFY(inside.green() > 100 && inside.red() < 40);
        QVERIFY(photo.pixelColor(283, 102).green() > 100);
        QVERIFY(photo.pixelColor(142, 10).green() < 100 || photo.pixelColor(142, 10).red() > 100);

        // A BMP LoadPicture refuses keeps the previous candidate.
        const ImageObject* before = dialog.Candidate.get();
        dialog.TemplateFileList->setCurrentRow(2);
        QCOMPARE(dialog.Candidate.get(), before);
        QVERIFY(dialog.OKBtn->isEnabled());
        if (English())
            QCOMPARE(dialog.LabelWidth->text(), QString("3.52 CM"));
    }

    void runReturnsTheBackgroundBuilt_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }

    void runReturnsTheBackgroundBuilt()
    {
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const std::string install = Local(dir.path()) + "/";
        std::filesystem::create_directories(install + "Form");
        WriteTemplate(install + "Form/@plain.bmp", 100, 50);
        WriteJpeg(install + "Form/photo.jpg", 100, 50, Rgb(0, 128, 0));
        // Run blocks in its own event loop; AnswerDialog's timer picks the photo and presses a
        // button once the dialog is modal.
        test::AnswerDialog<TNewFormDlg> answer([&](TNewFormDlg& d) {
            d.TemplateFileList->setCurrentRow(1);
            (ok ? d.OKBtn : d.CancelBtn)->click();
        });
        const std::unique_ptr<ImageObject> background = TNewFormDlg::Run(nullptr, install);
        QVERIFY(answer.Answered && !answer.WrongDialog);
        QCOMPARE(background != nullptr, ok);
        if (!ok)
            return;
        // The photo at its natural size (72 dots per inch).
        QCOMPARE(background->Width, 352);
        QCOMPARE(background->Height, 176);
        QCOMPARE(background->Picture.Width(), 100);
        // The photo's centre is not white, so row 1 (the photo) was used and not the colour
        // template.
        QVERIFY(background->Picture.GetPixel(50, 25) != ColorRef(0xFFFFFF));
    }
};

QTEST_MAIN(NewFormDlgTest)
#include "NewFormDlgTest.moc"
