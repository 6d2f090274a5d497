// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjManager.h"
#include "document/TextObject.h"
#include "platform/ByteStream.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include <filesystem>
#include <fstream>

using namespace morvaine;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // Reads the whole file as bytes. A file that cannot be opened yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data)
{
    // Replaces the file's contents with exactly data. The temporary stream closes at the end of
    // the statement.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

uint32_t U32At(const std::vector<uint8_t>& d, size_t at)
{
    // Reads the 32-bit value at the offset. The patch helper below writes values least significant
    // byte first to match it.
    return ByteReader(std::span(d).subspan(at, 4)).U32();
}

// Collects what the error display shows.
struct Errors {
    std::vector<std::string> shown;
    ErrorHandler previous;
    // Installs a collecting handler and keeps the old one, which the destructor puts back. Each
    // Errors object therefore catches messages only during its lifetime.
    Errors() : previous(SetErrorHandler([this](const std::string& m) { shown.push_back(m); })) {}
    ~Errors() { SetErrorHandler(previous); }
};

// The card file calls raise; these show what they raise, as the editor does
// at a command's edge, so the tests see each message as the user would.
template <class Call> bool Shown(Call call)
{
    // Only Error becomes a shown message and false. Any other exception still escapes to the test.
    try {
        return call();
    } catch (const Error& e) {
        ShowError(e.what());
        return false;
    }
}
bool Saved(ObjManager& m, const std::string& path)
{
    return Shown([&] {
        // True only when SaveToFile returns without raising.
        m.SaveToFile(path);
        return true;
    });
}
// Lets a temporary ObjManager be saved in a single expression.
bool Saved(ObjManager&& m, const std::string& path) { return Saved(m, path); }
bool Loaded(ObjManager& m, const std::string& path)
{
    return Shown([&] { return m.LoadFromFile(path); });
}
bool Preview(const std::string& path, Dib& thumb, Point& size)
{
    return Shown([&] { return ReadCardPreview(path, thumb, size); });
}

class CardFile : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        // The test name plus the process id keeps the folder apart, and remove_all clears anything
        // an earlier run left behind.
        dir = ::testing::TempDir() + "/cardfile-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
              "-" + std::to_string(getpid()); // two builds may test at once
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // Some tests make the folder read-only, so owner rights come back first to let remove_all
        // delete inside it.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
};

// Every font and layout field is set away from its default, and Left is negative. A round trip
// then shows that each field is stored and that signed values survive.
std::unique_ptr<TextObject> Text(std::vector<std::string> lines, const std::string& font)
{
    auto t = std::make_unique<TextObject>();
    t->Lines = std::move(lines);
    t->Font.Name = font;
    t->Font.Size = 17;
    t->Font.Style = fsItalic | fsStrikeOut;
    t->Font.Color = Rgb(1, 2, 3);
    t->Arrangement = ArrangeRight;
    t->Left = -5;
    t->Top = 6;
    t->Width = 70;
    t->Height = 80;
    return t;
}

} // namespace

TEST_F(CardFile, BlankCardLayout)
{
    ObjManager m;
    m.SetModified(true);
    // The save clears the modified mark set just before it.
    ASSERT_TRUE(Saved(m, Path("blank.ziv")));
    EXPECT_FALSE(m.Modified());
    const std::vector<uint8_t> d = ReadFile(Path("blank.ziv"));
    const uint8_t header[38] = {0x4A, 0x44, 'O', 'b', 'j', 'M', 'a', 'n', 'a', 'g', 'e', 'r', 0,
                                0,    0,    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
                                0,    0,    0,   0,   0,   0,   0,   0,   0,   0,   1,   0};
    ASSERT_GT(d.size(), 42u);
    EXPECT_TRUE(std::equal(header, header + 38, d.begin()));
    // After the 38-byte header comes the thumbnail block: a 32-bit length l, then a BMP of l - 4
    // bytes.
    const uint32_t l = U32At(d, 38);
    // The length counts its own four bytes; the thumbnail of a 1000 x 1500 card is 100 x 150.
    const Dib thumb = Dib::FromBmp(std::span(d).subspan(42, l - 4));
    // BMP offset 2 holds the BMP's own file size, which must equal the block's payload.
    EXPECT_EQ(U32At(d, 42 + 2), l - 4) << "BMP file size";
    EXPECT_EQ(thumb.Width(), 100);
    EXPECT_EQ(thumb.Height(), 150);
    // One image record: head, picture block, mask flag 1; then the terminator.
    const size_t rec = 38 + l;
    // Kind byte 2 marks an image. The first record is the background.
    EXPECT_EQ(d[rec], 2);
    // The record head is the kind byte plus four 32-bit fields, so width sits at +9 and height at
    // +13. Here they are the card's 1000 x 1500.
    EXPECT_EQ(U32At(d, rec + 9), 1000u);
    EXPECT_EQ(U32At(d, rec + 13), 1500u);
    // The picture block's length counts its own four bytes too, so the mask flag sits at rec + 17
    // + p.
    const uint32_t p = U32At(d, rec + 17);
    EXPECT_EQ(d[rec + 17 + p], 1);
    // Flag at rec + 17 + p and terminator at + 1 make the file rec + 17 + p + 2 bytes.
    EXPECT_EQ(rec + 17 + p + 2, d.size());
    EXPECT_EQ(d.back(), 0);
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(CardFile, ThumbnailSizes)
{
    // The longer side becomes 150 in each case: 1500 gives 150 with 1000 scaled to 100, and a
    // square 1000 gives 150 x 150.
    EXPECT_EQ(ThumbnailSize(1000, 1500), (Point{100, 150}));
    EXPECT_EQ(ThumbnailSize(1500, 1000), (Point{150, 100}));
    EXPECT_EQ(ThumbnailSize(1000, 1000), (Point{150, 150}));
    ObjManager m;
    m.SetCardSize(1500, 1000);
    ASSERT_TRUE(Saved(m, Path("wide.ziv")));
    Dib thumb;
    Point size;
    ASSERT_TRUE(Preview(Path("wide.ziv"), thumb, size));
    EXPECT_EQ(thumb.Width(), 150);
    EXPECT_EQ(thumb.Height(), 100);
    // The preview also reports the card size stored in the file.
    EXPECT_EQ(size, (Point{1500, 1000}));
}

TEST_F(CardFile, RoundTripsEveryObject)
{
    ObjManager m;
    ImageObject bg;
    bg.Picture = Dib(30, 20, 24);
    bg.Picture.SetPixel(3, 4, Rgb(9, 8, 7));
    bg.Width = 1200;
    bg.Height = 800;
    m.SetBackground(bg);
    auto masked = std::make_unique<ImageObject>();
    masked->Picture = Dib(5, 3, 8);
    masked->Picture.SetPixel(1, 1, 77);
    masked->Mask = Dib(5, 3, 1);
    masked->Mask.SetPixel(2, 2, 1);
    masked->Left = 10;
    masked->Width = 50;
    masked->Height = 30;
    m.Add(std::move(masked));
    m.Add(Text({"Grüße", "", "line three"}, "DejaVu Sans"));
    m.Add(Text({}, "DejaVu Serif"));
    // 251 one-pixel images bring the count, background included, to 1 + 1 + 2 + 251 = 255.
    for (int i = 4; i < 255; ++i) {
        auto o = std::make_unique<ImageObject>();
        o->Picture = Dib(1, 1, 24);
        o->Left = i;
        m.Add(std::move(o));
    }
    ASSERT_EQ(m.Count(), 255);
    ASSERT_TRUE(Saved(m, Path("full.ziv")));

    ObjManager n;
    ASSERT_TRUE(Loaded(n, Path("full.ziv")));
    EXPECT_EQ(n.FileName(), Path("full.ziv"));
    EXPECT_FALSE(n.Modified());
    // A freshly loaded card is unmodified and has nothing to undo.
    EXPECT_FALSE(n.CanUndo());
    ASSERT_EQ(n.Count(), 255);
    // After loading, the last object, index 254, is selected.
    EXPECT_EQ(n.SelectedIndex(), 254);
    EXPECT_EQ(n.Background().Picture, bg.Picture);
    EXPECT_EQ(n.CardWidth(), 1200);
    // Index 1 is the masked image, whose 8-bit picture and 1-bit mask must come back equal.
    const auto& img = static_cast<const ImageObject&>(*n.Item(1));
    EXPECT_EQ(img.Picture, static_cast<const ImageObject&>(*m.Item(1)).Picture);
    EXPECT_EQ(img.Mask, static_cast<const ImageObject&>(*m.Item(1)).Mask);
    const auto& text = static_cast<const TextObject&>(*n.Item(2));
    EXPECT_EQ(text.Lines, (std::vector<std::string>{"Grüße", "", "line three"}));
    EXPECT_EQ(text.Font.Name, "DejaVu Sans");
    EXPECT_EQ(text.Font.Size, 17);
    EXPECT_EQ(text.Font.Style, fsItalic | fsStrikeOut);
    EXPECT_EQ(text.Font.Color, Rgb(1, 2, 3));
    EXPECT_EQ(text.Arrangement, ArrangeRight);
    EXPECT_EQ(text.Left, -5);
    // A text with no lines comes back with no lines.
    EXPECT_TRUE(static_cast<const TextObject&>(*n.Item(3)).Lines.empty());
    for (int i = 4; i < 255; ++i)
        ASSERT_EQ(n.Item(i)->Left, i);
}

TEST_F(CardFile, SubstitutesMissingFonts)
{
    ObjManager m;
    m.Add(Text({"a"}, "No Such Face 123"));
    m.Add(Text({"b"}, "@No Such Face"));
    // A name differing only in case from an available face is still replaced.
    m.Add(Text({"c"}, "dejavu sans")); // the comparison is case-sensitive
    m.Add(Text({"d"}, ""));
    ASSERT_TRUE(Saved(m, Path("fonts.ziv")));
    ObjManager n;
    ASSERT_TRUE(Loaded(n, Path("fonts.ziv")));
    // Every name that is not found, the empty one included, becomes Times New Roman, and a leading
    // @ stays in front. Size and colour are untouched.
    const char* expected[] = {"Times New Roman", "@Times New Roman", "Times New Roman", "Times New Roman"};
    for (int i = 0; i < 4; ++i) {
        const auto& t = static_cast<const TextObject&>(*n.Item(i + 1));
        EXPECT_EQ(t.Font.Name, expected[i]);
        EXPECT_EQ(t.Font.Size, 17);
        EXPECT_EQ(t.Font.Color, Rgb(1, 2, 3));
    }
}

// An object on its own travels as the very record the card file holds for
// it, and comes back whole; a damaged record is an error, an unknown kind
// nothing.
TEST_F(CardFile, ObjectRecordsAreTheCardFilesOwn)
{
    ObjManager m;
    auto masked = std::make_unique<ImageObject>();
    masked->Picture = Dib(5, 3, 24);
    masked->Picture.SetPixel(1, 2, Rgb(200, 100, 50));
    masked->Mask = Dib(5, 3, 1);
    masked->Mask.SetPixel(4, 0, 1);
    masked->Left = 12;
    masked->Top = -3;
    masked->Width = 50;
    masked->Height = 30;
    m.Add(std::move(masked));
    m.Add(Text({"Grüße", "zwei"}, "DejaVu Sans"));
    ASSERT_TRUE(Saved(m, Path("card.ziv")));
    const std::vector<uint8_t> file = ReadFile(Path("card.ziv"));

    // The loop starts at 1 to skip the background at index 0.
    for (int32_t i = 1; i < m.Count(); ++i) {
        SCOPED_TRACE(i);
        const CardObject& o = *m.Item(i);
        const std::vector<uint8_t> record = ObjectRecord(o);
        // ObjectRecord's bytes must appear verbatim inside the saved card file.
        EXPECT_NE(std::search(file.begin(), file.end(), record.begin(), record.end()), file.end())
            << "the record is not the one the card file holds";
        const std::unique_ptr<CardObject> back = ObjectFromRecord(record);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->Kind, o.Kind);
        EXPECT_EQ((std::vector<int32_t>{back->Left, back->Top, back->Width, back->Height}),
                  (std::vector<int32_t>{o.Left, o.Top, o.Width, o.Height}));
        // Encoding the decoded object gives the same bytes again.
        EXPECT_EQ(ObjectRecord(*back), record);

        std::vector<uint8_t> cut(record.begin(), record.end() - 1);
        // With its last byte cut the record is damaged, and decoding must raise Error instead of
        // returning an object.
        EXPECT_THROW(ObjectFromRecord(cut), Error);
    }
    const std::unique_ptr<CardObject> copied = ObjectFromRecord(ObjectRecord(*m.Item(1)));
    const auto& image = static_cast<const ImageObject&>(*copied);
    EXPECT_EQ(image.Picture, static_cast<const ImageObject&>(*m.Item(1)).Picture);
    EXPECT_EQ(image.Mask, static_cast<const ImageObject&>(*m.Item(1)).Mask);
    EXPECT_EQ(static_cast<const TextObject&>(*ObjectFromRecord(ObjectRecord(*m.Item(2)))).Lines,
              (std::vector<std::string>{"Grüße", "zwei"}));

    std::vector<uint8_t> unknown = ObjectRecord(*m.Item(2));
    // Kind byte 9 matches no object kind, so the result is nullptr rather than an error. An empty
    // record behaves the same.
    unknown[0] = 9;
    EXPECT_EQ(ObjectFromRecord(unknown), nullptr);
    EXPECT_EQ(ObjectFromRecord({}), nullptr);
}

TEST_F(CardFile, ReadingStopsAtUnexpectedKinds)
{
    ObjManager m;
    m.Add(Text({"one"}, "DejaVu Sans"));
    m.Add(Text({"two"}, "DejaVu Sans"));
    ASSERT_TRUE(Saved(m, Path("card.ziv")));
    std::vector<uint8_t> d = ReadFile(Path("card.ziv"));
    // Find the second text record and spoil its kind byte.
    const size_t bg = 38 + U32At(d, 38);
    // Skipping the 17-byte head, the picture block and the one mask-flag byte reaches the first
    // text record.
    const size_t firstText = bg + 17 + U32At(d, bg + 17) + 1;
    ObjManager probe;
    ByteReader r{std::span<const uint8_t>(d).subspan(firstText)};
    TextObject t;
    // Reading the first text through a TextObject finds where it ends, so r.Position() becomes the
    // offset of the second record.
    t.LoadFromStream(r);
    std::vector<uint8_t> spoiled = d;
    // Kind 9 at the second text makes reading stop there without an error.
    spoiled[firstText + r.Position()] = 9;
    WriteFile(Path("spoiled.ziv"), spoiled);
    Errors errors;
    ObjManager n;
    EXPECT_TRUE(Loaded(n, Path("spoiled.ziv")));
    // The background and the first text are kept, which makes 2 objects.
    EXPECT_EQ(n.Count(), 2);
    EXPECT_TRUE(errors.shown.empty());

    // First record not an image: a blank card that still takes the name.
    std::vector<uint8_t> textFirst(d.begin(), d.begin() + std::ptrdiff_t(bg));
    // Leaves out the background record, so a text follows straight after the thumbnail.
    textFirst.insert(textFirst.end(), d.begin() + std::ptrdiff_t(firstText), d.end());
    WriteFile(Path("textfirst.ziv"), textFirst);
    ObjManager b;
    b.Add(Text({"x"}, "DejaVu Sans"));
    EXPECT_TRUE(Loaded(b, Path("textfirst.ziv")));
    // The text added before loading is gone, and only the default background remains, at the
    // default width of 1000.
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(b.CardWidth(), 1000);
    EXPECT_EQ(b.FileName(), Path("textfirst.ziv"));

    // Not a card file: blank, name unchanged, not modified, no message.
    WriteFile(Path("other.txt"), {'h', 'e', 'l', 'l', 'o'});
    b.SetFileName("before");
    // A file that is not a card makes the load return false without raising.
    EXPECT_FALSE(Loaded(b, Path("other.txt")));
    EXPECT_EQ(b.FileName(), "before");
    EXPECT_FALSE(b.Modified());
    Dib thumb(3, 3, 24);
    Point size{7, 7};
    // The preview refuses it as well and leaves thumb and size as they were.
    EXPECT_FALSE(Preview(Path("other.txt"), thumb, size));
    EXPECT_EQ(thumb.Width(), 3);
    EXPECT_EQ(size, (Point{7, 7}));
    EXPECT_TRUE(errors.shown.empty());
}

TEST_F(CardFile, HostileFilesGiveErrorsNotCrashes)
{
    ObjManager m;
    m.Add(Text({"keep me"}, "DejaVu Sans"));
    auto img = std::make_unique<ImageObject>();
    img->Picture = Dib(4, 4, 24);
    img->Mask = Dib(4, 4, 1);
    m.Add(std::move(img));
    ASSERT_TRUE(Saved(m, Path("good.ziv")));
    const std::vector<uint8_t> good = ReadFile(Path("good.ziv"));
    const size_t bg = 38 + U32At(good, 38);
    // In this card the text comes right after the background, and the image follows it.
    const size_t text = bg + 17 + U32At(good, bg + 17) + 1;

    // Writes four bytes at the offset into a copy, least significant first. A patch that would not
    // fit fails the test and returns the copy unchanged.
    auto patchedFrom = [&](std::vector<uint8_t> d, size_t at, uint32_t value) {
        if (at + 4 > d.size()) {
            ADD_FAILURE() << "a patch beyond the file's end at " << at;
            return d;
        }
        for (int i = 0; i < 4; ++i)
            d[at + size_t(i)] = uint8_t(value >> (8 * i));
        return d;
    };
    auto patched = [&](size_t at, uint32_t value) { return patchedFrom(good, at, value); };
    // The background's BMP claims 20000 x 20000 pixels: over 1 GiB.
    const size_t bgInfo = bg + 17 + 4 + 14;
    // Patches the width into a copy, then patches that copy's height, so both change.
    const std::vector<uint8_t> huge = patchedFrom(patched(bgInfo + 4, 20000), bgInfo + 8, 20000);
    // A count of 1 means a blank card. A failure inside the text record at +17 (line count) or +21
    // (first line length) keeps the background already read and leaves the card modified. Cutting
    // the last 30 bytes loses only the image, keeping 2.
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int expectCount;    // objects kept, background included
        bool tookBackground; // the card then counts as modified
    } cases[] = {
        {"thumbnail length past the end", patched(38, 0xFFFFFFF0u), 1, false},
        {"picture block past the end", patched(bg + 17, 0x7FFFFFFFu), 1, false},
        {"picture block shorter than its BMP", patched(bg + 17, 40), 1, false},
        {"picture length below four", patched(bg + 17, 2), 1, false},
        {"absurd line count", patched(text + 17, 0x40000000u), 1, true},
        {"line length past the end", patched(text + 21, 0xFFFFFFFFu), 1, true},
        {"truncated mid-record", std::vector<uint8_t>(good.begin(), good.end() - 30), 2, true},
        {"picture beyond the size limits", huge, 1, false},
    };
    for (const Case& c : cases) {
        WriteFile(Path("bad.ziv"), c.data);
        Errors errors;
        ObjManager n;
        n.SetFileName("old");
        // Every case fails the load, shows exactly one message naming the quoted path, and keeps
        // the old file name.
        EXPECT_FALSE(Loaded(n, Path("bad.ziv"))) << c.name;
        ASSERT_EQ(errors.shown.size(), 1u) << c.name;
        EXPECT_NE(errors.shown[0].find("\"" + Path("bad.ziv") + "\""), std::string::npos) << errors.shown[0];
        EXPECT_EQ(n.FileName(), "old") << c.name;
        EXPECT_EQ(n.Count(), c.expectCount) << c.name;
        EXPECT_EQ(n.Modified(), c.tookBackground) << c.name;
    }
    // A truncated thumbnail fails the preview with a message.
    WriteFile(Path("short.ziv"), std::vector<uint8_t>(good.begin(), good.begin() + 60));
    Errors errors;
    Dib thumb;
    Point size;
    // The first 60 bytes end inside the thumbnail, so the preview fails, shows one message and
    // leaves thumb empty.
    EXPECT_FALSE(Preview(Path("short.ziv"), thumb, size));
    EXPECT_EQ(errors.shown.size(), 1u);
    EXPECT_TRUE(thumb.Empty());
}

TEST_F(CardFile, AFailedSaveKeepsTheOldFile)
{
    ObjManager m;
    m.Add(Text({"first version"}, "DejaVu Sans"));
    ASSERT_TRUE(Saved(m, Path("card.ziv")));
    // An unusual mode, checked again after the later successful save.
    chmod(Path("card.ziv").c_str(), 0640);
    const std::vector<uint8_t> before = ReadFile(Path("card.ziv"));

    // A save that runs out of space half-way (a file size limit stands in for
    // a full disk; it holds for root too).
    auto big = std::make_unique<ImageObject>();
    // 200 x 200 pixels at 24 bits is 120,000 bytes, well past the 16384-byte limit set below.
    big->Picture = Dib(200, 200, 24);
    m.Add(std::move(big));
    ASSERT_TRUE(m.Modified());
    Errors errors;
    // If SIGXFSZ were not ignored, a write past the limit would kill the process. Ignored, the
    // write fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16384;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = Saved(m, Path("card.ziv"));
    // The limit goes back at once so later writes are unaffected.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(m.Modified());
    ASSERT_EQ(errors.shown.size(), 1u);
    // The stream's own text, with the file and the system's reason.
    EXPECT_EQ(errors.shown[0], "Stream write error: \"" + Path("card.ziv") + "\": File too large");
    // The old file's bytes are unchanged.
    EXPECT_EQ(ReadFile(Path("card.ziv")), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "temporary file removed";

    // A save into a folder that vanished fails the same way.
    EXPECT_FALSE(Saved(m, Path("gone/card.ziv")));
    // The failed save into a missing folder leaves the card modified.
    EXPECT_TRUE(m.Modified());

    // A successful save replaces the file in one step and keeps its permissions.
    ASSERT_TRUE(Saved(m, Path("card.ziv")));
    struct stat st {};
    stat(Path("card.ziv").c_str(), &st);
    // Only the permission bits are compared, and they are still 0640.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(CardFile, EmptyPicturesSurviveASave)
{
    ObjManager m;
    m.Add(Text({"below"}, "DejaVu Sans"));
    auto empty = std::make_unique<ImageObject>();
    empty->Left = 10;
    empty->Top = 20;
    empty->Width = 300;
    empty->Height = 400;
    m.Add(std::move(empty));
    m.Add(Text({"above"}, "DejaVu Sans"));
    ASSERT_TRUE(Saved(m, Path("card.ziv")));

    ObjManager back;
    ASSERT_TRUE(Loaded(back, Path("card.ziv")));
    ASSERT_EQ(back.Count(), 4);
    ASSERT_EQ(back.Item(2)->Kind, KindImage);
    const auto& image = static_cast<const ImageObject&>(*back.Item(2));
    EXPECT_TRUE(image.Picture.Empty());
    EXPECT_TRUE(image.Mask.Empty());
    EXPECT_EQ(image.Left, 10);
    EXPECT_EQ(image.Height, 400);
    EXPECT_EQ(static_cast<const TextObject&>(*back.Item(3)).Lines, std::vector<std::string>{"above"});

    // What earlier versions wrote for an empty picture reads back as one too:
    // a block with no bytes, and a BMP of 0 x 0 pixels.
    ObjManager blank;
    ASSERT_TRUE(Saved(blank, Path("blank.ziv")));
    std::vector<uint8_t> head = ReadFile(Path("blank.ziv"));
    head.pop_back(); // the terminator
    std::vector<uint8_t> zeroSize;
    ByteWriter(zeroSize).U32(58);
    const std::vector<uint8_t> zeroBmp = Dib().ToBmp();
    ASSERT_EQ(zeroBmp.size(), 54u);
    zeroSize.insert(zeroSize.end(), zeroBmp.begin(), zeroBmp.end());
    std::vector<uint8_t> noBytes;
    ByteWriter(noBytes).U32(4);
    for (const auto& block : {noBytes, zeroSize}) {
        std::vector<uint8_t> file = head;
        ByteWriter out(file);
        ImageObject record;
        record.Width = 50;
        record.Height = 60;
        static_cast<const CardObject&>(record).CardObject::SaveToStream(out);
        out.Write(block.data(), block.size());
        out.U8(1); // no mask
        Text({"top"}, "DejaVu Sans")->SaveToStream(out);
        out.U8(0);
        WriteFile(Path("old.ziv"), file);
        Errors errors;
        ObjManager old;
        EXPECT_TRUE(Loaded(old, Path("old.ziv"))) << block.size();
        EXPECT_TRUE(errors.shown.empty());
        ASSERT_EQ(old.Count(), 3);
        EXPECT_TRUE(static_cast<const ImageObject&>(*old.Item(1)).Picture.Empty());
        EXPECT_EQ(old.Item(1)->Height, 60);
        EXPECT_EQ(old.Item(2)->Kind, KindText);
    }
}

TEST_F(CardFile, SavesUnderLongNamesAndIntoFoldersThatRefuseNewFiles)
{
    ObjManager m;
    m.Add(Text({"first"}, "DejaVu Sans"));
    // The longest name a folder entry may have.
    const std::string longName = Path(std::string(251, 'n') + ".ziv");
    // 251 characters plus ".ziv" make 255.
    ASSERT_TRUE(Saved(m, longName));
    ObjManager back;
    EXPECT_TRUE(Loaded(back, longName));
    EXPECT_EQ(back.Count(), 2);
    fs::remove(longName);

    // A shared folder: its owner lets others edit the card but not add files.
    ASSERT_TRUE(Saved(m, Path("card.ziv")));
    // Anyone may write the card file itself.
    chmod(Path("card.ziv").c_str(), 0666);
    chmod(dir.c_str(), 0755);
    if (geteuid() != 0)
        chmod(dir.c_str(), 0555);
    m.Add(Text({"second"}, "DejaVu Sans"));
    // The save keeps a copy of the old card in the user's data folder meanwhile.
    test::ScratchFolder data;
    // The other user must be able to write the scratch data folder, where the save keeps its copy
    // of the old card.
    chmod(data.Path().c_str(), 0777);
    test::ScopedEnv dataHome("XDG_DATA_HOME", data.Path());
    // Run as a user who may write the card but not add files beside it. The save must succeed with
    // no message and clear the modified mark.
    EXPECT_TRUE(test::RunAsAnotherUser([&] {
        Errors errors;
        return Saved(m, Path("card.ziv")) && errors.shown.empty() && !m.Modified();
    }));
    // The folder becomes writable again so the test can check and clean up.
    chmod(dir.c_str(), 0755);
    ASSERT_TRUE(Loaded(back, Path("card.ziv")));
    EXPECT_EQ(back.Count(), 3);
    // Only the card remains in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(CardFile, ReadOnlyTargetsAreRefusedAndLinksKept)
{
    ObjManager m;
    ASSERT_TRUE(Saved(m, Path("locked.ziv")));
    // The file is read-only for everyone.
    chmod(Path("locked.ziv").c_str(), 0444);
    const std::vector<uint8_t> before = ReadFile(Path("locked.ziv"));
    m.Add(Text({"new"}, "DejaVu Sans"));
    {
        Errors errors;
        EXPECT_FALSE(Saved(m, Path("locked.ziv")));
        ASSERT_EQ(errors.shown.size(), 1u);
        // The message carries the system's reason.
        EXPECT_NE(errors.shown[0].find("Permission denied"), std::string::npos) << errors.shown[0];
        EXPECT_EQ(ReadFile(Path("locked.ziv")), before);
        EXPECT_TRUE(m.Modified());
    }

    fs::create_directory(Path("real"));
    ASSERT_TRUE(Saved(ObjManager(), Path("real/card.ziv")));
    // A relative link target resolves from the link's own folder, so this points at real/card.ziv.
    fs::create_symlink("real/card.ziv", Path("link.ziv"));
    ASSERT_TRUE(Saved(m, Path("link.ziv")));
    // Saving through the link writes the target and leaves the link in place.
    EXPECT_TRUE(fs::is_symlink(Path("link.ziv")));
    ObjManager back;
    ASSERT_TRUE(Loaded(back, Path("real/card.ziv")));
    EXPECT_EQ(back.Count(), 2);
    // No temporary file remains next to the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("real")), fs::directory_iterator()), 1);
}

namespace {
// Drawing that reports its failure the way the raster operations do.
struct FailingText : TextObject {
    FailingText()
    {
        Width = 500;
        Height = 500;
    }
    void Draw(CardView&) const override { throw Error("injected drawing failure"); }
};
} // namespace

TEST_F(CardFile, ThumbnailErrorsReachTheSavingThread)
{
    ObjManager m;
    m.Add(std::make_unique<FailingText>());
    std::vector<std::thread::id> threads;
    Errors errors;
    // Replaces the collecting handler with one that also notes the thread. Errors' destructor
    // still restores the handler that was there before it.
    SetErrorHandler([&](const std::string& message) {
        errors.shown.push_back(message);
        threads.push_back(std::this_thread::get_id());
    });
    EXPECT_FALSE(Saved(m, Path("card.ziv")));
    ASSERT_EQ(errors.shown.size(), 1u);
    EXPECT_NE(errors.shown[0].find("injected drawing failure"), std::string::npos);
    // The message must be shown on the thread that called the save.
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_FALSE(fs::exists(Path("card.ziv")));
    // Neither the card file nor any temporary file is left.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(CardFile, PreviewOfAFileWithOnlyAThumbnailHandsTheThumbnailOver)
{
    ASSERT_TRUE(Saved(ObjManager(), Path("card.ziv")));
    const std::vector<uint8_t> whole = ReadFile(Path("card.ziv"));
    // Keeps only the header and the thumbnail block, dropping every record.
    WriteFile(Path("thumb.ziv"), std::vector<uint8_t>(whole.begin(), whole.begin() + 38 + U32At(whole, 38)));
    Errors errors;
    Dib thumb;
    Point size{7, 7};
    EXPECT_FALSE(Preview(Path("thumb.ziv"), thumb, size));
    EXPECT_EQ(errors.shown.size(), 1u);
    // The thumbnail is handed over even though the preview fails.
    EXPECT_EQ(thumb.Width(), 100);
    EXPECT_EQ(thumb.Height(), 150);
    // size stays at 7, 7, because no background record remains to give the card size.
    EXPECT_EQ(size.x, 7);
}

TEST_F(CardFile, SpecialFilesAreRefusedWithoutWaiting)
{
    // Opening a FIFO for reading would block until a writer appears, so these files test that
    // loading refuses without opening.
    ASSERT_EQ(mkfifo(Path("pipe.ziv").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(Path("pipe.bmp").c_str(), 0600), 0);
    Errors errors;
    ObjManager m;
    EXPECT_FALSE(Loaded(m, Path("pipe.ziv")));
    Dib thumb;
    Point size;
    EXPECT_FALSE(Preview(Path("pipe.ziv"), thumb, size));
    ASSERT_EQ(errors.shown.size(), 2u);
    EXPECT_EQ(errors.shown[0], Path("pipe.ziv") + " is not a regular file");
    ImageObject image;
    // Picture loading refuses the FIFO too: LoadPicture returns false and Dib::LoadFromFile
    // raises.
    EXPECT_FALSE(image.LoadPicture(Path("pipe.bmp")));
    EXPECT_THROW(Dib::LoadFromFile(Path("pipe.bmp")), Error);
}
