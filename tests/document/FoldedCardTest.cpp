// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/FoldedCard.h"
#include "document/ImageObject.h"
#include "document/ObjManager.h"
#include "document/TextObject.h"
#include "platform/Error.h"
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <map>

using namespace morvaine;
using morvaine::test::ErrorOf;
using morvaine::test::ReadBytes;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The archive's entries by name, read with libzip.
std::map<std::string, std::string> ReadZip(const std::string& path)
{
    // Opens the archive read-only. On failure it records a failed expectation and returns an empty
    // map. Otherwise each entry is read by index into a string sized from its stat, and
    // zip_discard closes the archive without writing anything.
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(z, nullptr) << path;
    std::map<std::string, std::string> out;
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        std::string bytes(size_t(st.size), '\0');
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        EXPECT_EQ(zip_fread(f, bytes.data(), bytes.size()), zip_int64_t(bytes.size()));
        zip_fclose(f);
        out[st.name] = bytes;
    }
    zip_discard(z);
    return out;
}

// Creates or truncates the archive. zip_source_buffer is given freep 0, so it does not own the
// data, and `entries` must stay alive until zip_close, which reads and writes it. With `stored`,
// each entry is kept uncompressed. A failed ASSERT returns from this function early.
void WriteZip(const std::string& path, const Entries& entries, bool stored = false)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(z, name.c_str(), s, 0);
        ASSERT_GE(index, 0);
        if (stored)
            zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// A one-line text item with a fixed font, position and size, used as each face's second item.
std::unique_ptr<TextObject> Text(const std::string& line)
{
    auto t = std::make_unique<TextObject>();
    t->Lines = {line};
    t->Font.Name = "DejaVu Sans";
    t->Font.Size = 12;
    t->Left = 50;
    t->Top = 60;
    t->Width = 400;
    t->Height = 90;
    return t;
}

// Each face told apart by its background colour and its text.
void Decorate(FoldedCard& card)
{
    // The red channel starts at 40 and rises by 50 per face (40, 90, 140, 190), and green is 255
    // minus red. The background is stretched to the panel size, and the face's title goes in as
    // text, so each face holds two items with the text at index 1.
    uint8_t shade = 40;
    for (Face face : AllFaces) {
        ImageObject bg;
        bg.Picture = Dib(8, 12, 24);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 8; ++x)
                bg.Picture.SetPixel(x, y, Rgb(shade, uint8_t(255 - shade), uint8_t(x * 20 + y)));
        bg.Width = card.Panel().x;
        bg.Height = card.Panel().y;
        card.FaceCard(face).SetBackground(bg);
        card.FaceCard(face).Add(Text(std::string(FaceTitle(face))));
        shade = uint8_t(shade + 50);
    }
}

} // namespace

// Keys round-trip for every kind and face. An unknown key yields a false value. Entry names and
// titles follow the face's index order. The ".ZIVF" check ignores case and any folder in the path.
TEST(FoldedCardNames, KindsAndFacesHaveTheirManifestKeys)
{
    for (FoldKind kind : {FoldKind::Quarter, FoldKind::HalfSide, FoldKind::HalfTop})
        EXPECT_EQ(FoldKindFromKey(FoldKindKey(kind)), kind);
    EXPECT_EQ(FoldKindKey(FoldKind::HalfSide), "half-side");
    EXPECT_FALSE(FoldKindFromKey("tri-fold"));
    const std::vector<std::pair<std::string, std::string>> expected{
        {"front.ziv", "Front"}, {"inside-left.ziv", "Inside left"}, {"inside-right.ziv", "Inside right"}, {"back.ziv", "Back"}};
    for (Face face : AllFaces) {
        EXPECT_EQ(FaceEntry(face), expected[size_t(face)].first);
        EXPECT_EQ(FaceTitle(face), expected[size_t(face)].second);
        EXPECT_EQ(FaceFromKey(FaceKey(face)), face);
    }
    EXPECT_TRUE(IsFoldedCardName("a/b.ZIVF"));
    EXPECT_FALSE(IsFoldedCardName("card.ziv"));
}

// Reset sets the kind and panel. Decorating marks the card modified, and saving clears the flag
// and records the file name.
TEST(FoldedCardFile, RoundTripKeepsEveryFaceByteForByte)
{
    ScratchFolder dir;
    FoldedCard card;
    card.Reset(FoldKind::HalfTop, {1270, 1780});
    Decorate(card);
    ASSERT_TRUE(card.Modified());
    card.SaveToFile(dir / "card.zivf");
    EXPECT_FALSE(card.Modified());
    EXPECT_EQ(card.FileName(), dir / "card.zivf");

    const auto entries = ReadZip(dir / "card.zivf");
    // The archive holds the manifest plus one entry per face.
    ASSERT_EQ(entries.size(), 5u);
    const nlohmann::json manifest = nlohmann::json::parse(entries.at("folded.json"));
    // The manifest is compared as parsed JSON, so key order and spacing do not matter.
    EXPECT_EQ(manifest, nlohmann::json::parse(R"({"format": 1, "fold": "half-top", "panel": [1270, 1780],
        "faces": {"front": "front.ziv", "inside-left": "inside-left.ziv",
                  "inside-right": "inside-right.ziv", "back": "back.ziv"}})"));

    FoldedCard read;
    read.LoadFromFile(dir / "card.zivf");
    EXPECT_EQ(read.Kind(), FoldKind::HalfTop);
    EXPECT_EQ(read.Panel(), (Point{1270, 1780}));
    EXPECT_FALSE(read.Modified());
    for (Face face : AllFaces) {
        const std::string entry = FaceEntry(face);
        // Each entry is the card file the face makes saved alone, and opens alone.
        const std::string alone = dir / ("alone-" + entry);
        card.FaceCard(face).SaveToFile(alone);
        EXPECT_EQ(entries.at(entry), ReadBytes(alone)) << entry;
        ObjManager opened;
        ASSERT_TRUE(opened.LoadFromFile(alone));
        EXPECT_EQ(opened.Count(), 2);
        // The face read from the archive saves to the same bytes again.
        const std::string again = dir / ("again-" + entry);
        read.FaceCard(face).SaveToFile(again);
        EXPECT_EQ(ReadBytes(again), ReadBytes(alone)) << entry;
        // Item(1) is the text, because Decorate adds the background first.
        const auto* text = dynamic_cast<const TextObject*>(read.FaceCard(face).Item(1));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->Lines.at(0), FaceTitle(face));
    }
}

// The faces are stored under "faces/" and the manifest carries keys this reader does not know.
// "flap.ziv" is named but absent from the archive, yet loading succeeds, so unknown face keys are
// not looked up.
TEST(FoldedCardFile, ReadsManifestsWithUnknownKeysAndOtherEntryNames)
{
    ScratchFolder dir;
    FoldedCard source;
    Decorate(source);
    Entries entries;
    for (Face face : AllFaces) {
        source.FaceCard(face).SaveToFile(dir / FaceEntry(face));
        entries.emplace_back("faces/" + FaceEntry(face), ReadBytes(dir / FaceEntry(face)));
    }
    // A later version's manifest: keys this one does not know, and the faces
    // kept under other names.
    entries.emplace_back("folded.json", R"({"format": 1, "fold": "half-side", "panel": [900, 1200],
        "bleed": 30, "faces": {"front": "faces/front.ziv", "inside-left": "faces/inside-left.ziv",
        "inside-right": "faces/inside-right.ziv", "back": "faces/back.ziv", "flap": "flap.ziv"}})");
    WriteZip(dir / "later.zivf", entries);

    FoldedCard read;
    read.LoadFromFile(dir / "later.zivf");
    EXPECT_EQ(read.Kind(), FoldKind::HalfSide);
    EXPECT_EQ(read.Panel(), (Point{900, 1200}));
    // The faces keep their own size, different from the panel's.
    EXPECT_EQ(read.FaceCard(Face::Back).CardWidth(), source.Panel().x);
    const auto* text = dynamic_cast<const TextObject*>(read.FaceCard(Face::InsideRight).Item(1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Lines.at(0), "Inside right");
}

TEST(FoldedCardFile, AFailedSaveKeepsTheOldFile)
{
    ScratchFolder dir;
    const std::string path = dir / "card.zivf";
    FoldedCard card;
    card.Reset(FoldKind::Quarter, {600, 800});
    card.SaveToFile(path);
    const std::string before = ReadBytes(path);

    // A picture far beyond the file size limit (it stands in for a full disk
    // and holds for root too).
    ImageObject big;
    // A 300 x 300 24-bit picture is about 270000 bytes, well past the 65536-byte soft limit.
    // SIGXFSZ is ignored so that writing past the limit fails with "File too large" instead of
    // killing the test. The old limit is restored straight after the failed save.
    big.Picture = Dib(300, 300, 24);
    big.Width = 600;
    big.Height = 800;
    card.FaceCard(Face::Back).SetBackground(big);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string message = ErrorOf([&] { card.SaveToFile(path); });
    setrlimit(RLIMIT_FSIZE, &old);

    // The message names the folded card, not a face's temporary copy.
    EXPECT_EQ(message, "Stream write error: \"" + path + "\": File too large");
    EXPECT_EQ(ReadBytes(path), before);
    // Only the original file remains, so the failed save left no temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    // Nothing was saved, so the change is still to be saved; the faces
    // saved before the failure are not marked saved either.
    EXPECT_TRUE(card.FaceCard(Face::Back).Modified());
    EXPECT_FALSE(card.FaceCard(Face::Front).Modified());

    // Into a folder that is gone: refused, named.
    EXPECT_NE(ErrorOf([&] { card.SaveToFile(dir / "gone/card.zivf"); }).find(dir / "gone/card.zivf"),
              std::string::npos);
    // With the limit restored, the same save succeeds and replaces the old bytes.
    card.SaveToFile(path);
    EXPECT_NE(ReadBytes(path), before);
}

TEST(FoldedCardFile, DamagedArchivesAndMissingFacesAreRefusedNamingTheFile)
{
    // The good Quarter archive supplies the face entries, with the manifest split off. `without`
    // drops one entry by name, and `with` appends a manifest to a copy of the entries.
    ScratchFolder dir;
    FoldedCard good;
    good.Reset(FoldKind::Quarter, {500, 700});
    Decorate(good);
    good.SaveToFile(dir / "good.zivf");
    const std::string whole = ReadBytes(dir / "good.zivf");
    std::map<std::string, std::string> faces = ReadZip(dir / "good.zivf");
    const std::string manifest = faces.at("folded.json");
    faces.erase("folded.json");
    Entries allFaces(faces.begin(), faces.end());

    const auto without = [&](const std::string& name) {
        Entries e;
        for (const auto& entry : allFaces)
            if (entry.first != name)
                e.push_back(entry);
        return e;
    };
    const auto with = [&](Entries e, const std::string& json) {
        e.emplace_back("folded.json", json);
        return e;
    };
    // Stored entries keep the face bytes as they are, so one can be spoilt
    // in place: the CRC then refuses it.
    std::string spoilt;
    {
        WriteZip(dir / "stored.zivf", with(allFaces, manifest), true);
        spoilt = ReadBytes(dir / "stored.zivf");
        // The search for "ObjManager" starts at the first "front.ziv" in the stored archive. XOR
        // with 0x55 changes a byte 200 further on while the length stays the same, so only the CRC
        // check can catch it.
        const size_t at = spoilt.find("ObjManager", spoilt.find("front.ziv"));
        ASSERT_NE(at, std::string::npos);
        spoilt[at + 200] = char(spoilt[at + 200] ^ 0x55);
    }
    std::string missingKey = manifest;
    // The 6 characters of "back" with its quotes become "rear", so the manifest names no back
    // face.
    missingKey.replace(missingKey.find("\"back\""), 6, "\"rear\"");

    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        const char* expected; // a part of the message
    };
    // Each case writes a broken file and gives a part its error message must contain.
    const std::vector<Case> cases{
        {"not-zip", [](auto& p) { WriteBytes(p, "PK\x03\x04 but no archive follows"); }, "is damaged"},
        {"cut", [&](auto& p) { WriteBytes(p, whole.substr(0, whole.size() / 2)); }, "is damaged"},
        {"empty", [](auto& p) { WriteBytes(p, ""); }, "is damaged"},
        {"spoilt-face", [&](auto& p) { WriteBytes(p, spoilt); }, "is damaged"},
        {"no-manifest", [&](auto& p) { WriteZip(p, allFaces); }, "holds no folded.json"},
        {"bad-json", [&](auto& p) { WriteZip(p, with(allFaces, "{\"format\": 1,")); }, "no JSON object"},
        {"later-format", [&](auto& p) { WriteZip(p, with(allFaces, R"({"format": 2})")); }, "format 2 is unknown"},
        {"bad-fold", [&](auto& p) { WriteZip(p, with(allFaces, R"({"format": 1, "fold": "tri", "panel": [1, 1]})")); },
         "\"fold\""},
        {"missing-entry", [&](auto& p) { WriteZip(p, with(without("inside-right.ziv"), manifest)); },
         "has no Inside right face (inside-right.ziv is missing)"},
        {"missing-key", [&](auto& p) { WriteZip(p, with(allFaces, missingKey)); }, "has no Back face"},
        {"cut-face",
         [&](auto& p) {
             // libzip computes the CRC over the shortened bytes, so the archive itself is sound
             // and the failure has to come from reading the face's card.
             Entries e = without("back.ziv");
             e.emplace_back("back.ziv", faces.at("back.ziv").substr(0, faces.at("back.ziv").size() - 40));
             WriteZip(p, with(e, manifest));
         },
         "Stream read error"},
        {"face-not-card",
         [&](auto& p) {
             Entries e = without("front.ziv");
             e.emplace_back("front.ziv", "plain text");
             WriteZip(p, with(e, manifest));
         },
         "the Front face (front.ziv) is not a card file"},
    };
    // Each card first loads the good file, so the checks can confirm a failed load leaves its
    // name, panel and faces unchanged. The message must also quote the broken file's path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / (std::string(c.name) + ".zivf");
        c.write(path);
        FoldedCard card;
        card.LoadFromFile(dir / "good.zivf");
        const std::string message = ErrorOf([&] { card.LoadFromFile(path); });
        EXPECT_NE(message.find("\"" + path + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        // The card stays as it was.
        EXPECT_EQ(card.FileName(), dir / "good.zivf");
        EXPECT_EQ(card.Panel(), (Point{500, 700}));
        EXPECT_EQ(card.FaceCard(Face::Front).Count(), 2);
    }
    // The stored archive as written is read without complaint.
    FoldedCard stored;
    // Uncompressed entries are accepted as long as their bytes are intact.
    stored.LoadFromFile(dir / "stored.zivf");
    EXPECT_EQ(stored.FaceCard(Face::Back).Count(), 2);
}
