// SPDX-License-Identifier: GPL-3.0-or-later
// The folded card and its .zivf archive.
#include "document/FoldedCard.h"

#include "platform/BusyCursor.h"
#include "platform/Error.h"
#include "platform/InputFile.h"
#include "platform/OutputFile.h"

#include <nlohmann/json.hpp>
#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace morvaine {

namespace {

constexpr const char* ManifestEntry = "folded.json";
constexpr int ManifestFormat = 1;
// A6, the quarter-fold most home printers make from A4.
constexpr Point DefaultPanel{1050, 1480};
// No face is read beyond this, whatever the archive claims: a face is a card
// file, and the largest card the editor makes stays well below it.
constexpr uint64_t MaxEntryBytes = uint64_t(3) << 30;

// Each row is reached by size_t(face) in FaceKey and FaceTitle, so the rows must stay in the Face
// enum's order: Front, InsideLeft, InsideRight, Back.
struct FaceNames {
    Face face;
    std::string_view key;
    std::string_view title;
};
constexpr std::array<FaceNames, 4> Faces{{
    {Face::Front, "front", "Front"},
    {Face::InsideLeft, "inside-left", "Inside left"},
    {Face::InsideRight, "inside-right", "Inside right"},
    {Face::Back, "back", "Back"},
}};

// Both lookups scan this table linearly, so row order does not matter; a FoldKind missing from it
// gives an empty key.
constexpr std::array<std::pair<FoldKind, std::string_view>, 3> Kinds{{
    {FoldKind::Quarter, "quarter"},
    {FoldKind::HalfSide, "half-side"},
    {FoldKind::HalfTop, "half-top"},
}};

std::string Quoted(const std::string& fileName)
{
    return "\"" + fileName + "\"";
}

Error Damaged(const std::string& fileName, const std::string& reason)
{
    return Error(Quoted(fileName) + " is damaged and cannot be opened as a folded card (" + reason + ").");
}

// A private folder under the temporary folder, removed with what it holds.
class TempFolder {
public:
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
    // std::string, and creates the folder; on failure errno is reported with the pattern.
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvaine-fold-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw Error(FileError("Cannot create file", pattern, errno));
        path_ = pattern;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor; such a
    // folder is just left behind.
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted so that only one object ever removes the folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

struct ZipCloser {
    // zip_discard frees the archive without writing anything, so any early exit abandons it; a
    // successful zip_close must release the pointer first.
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

std::string ZipReason(zip_t* z)
{
    return zip_strerror(z);
}

// The whole archive written into memory.
std::vector<uint8_t> BuildArchive(const std::string& manifest, const std::string& folder,
                                  const std::array<std::string, 4>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    // An empty buffer source serves as the writable target of the new archive.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw Error(zip_error_strerror(&error));
    zip_t* raw = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!raw) {
        // A failed open has not taken the source, so it is freed here.
        zip_source_free(buffer);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Error(reason);
    }
    // The buffer outlives the archive: the written bytes are read from it.
    zip_source_keep(buffer);
    // zip_source_keep added a reference so the buffer survives zip_close; this guard drops that
    // reference on every exit, normal or thrown.
    struct SourceFree {
        zip_source_t* s;
        ~SourceFree() { zip_source_free(s); }
    } keep{buffer};
    ZipPtr archive(raw);

    // The manifest text is not copied (last argument 0), so it must stay alive until zip_close;
    // the caller's string outlives this whole function.
    zip_source_t* json = zip_source_buffer(raw, manifest.data(), manifest.size(), 0);
    if (!json || zip_file_add(raw, ManifestEntry, json, ZIP_FL_ENC_UTF_8) < 0) {
        // A failed add leaves the source with the caller, so it is freed here.
        zip_source_free(json);
        throw Error(ZipReason(raw));
    }
    for (const std::string& entry : entries) {
        // Start 0 and length -1 take the whole face file; it is read from the temporary folder
        // when zip_close writes the archive.
        zip_source_t* face = zip_source_file(raw, (folder + "/" + entry).c_str(), 0, -1);
        if (!face || zip_file_add(raw, entry.c_str(), face, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(face);
            throw Error(ZipReason(raw));
        }
    }
    // All entries are written into the buffer here; on success libzip frees the archive, hence the
    // release below, while on failure the ZipPtr discards it.
    if (zip_close(raw) != 0)
        throw Error(ZipReason(raw));
    archive.release();

    zip_stat_t st;
    std::vector<uint8_t> bytes;
    // The kept buffer now holds the finished archive; its size comes from the stat and its bytes
    // from reopening it.
    if (zip_source_stat(buffer, &st) != 0 || zip_source_open(buffer) != 0)
        throw Error(zip_error_strerror(zip_source_error(buffer)));
    bytes.resize(size_t(st.size));
    // The source is in memory, so one read should return every byte; a short count is treated as
    // failure.
    const zip_int64_t got = zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    if (got != zip_int64_t(bytes.size()))
        throw Error(zip_error_strerror(zip_source_error(buffer)));
    return bytes;
}

// One entry's bytes, or nothing when the archive has no such entry.
std::optional<std::vector<uint8_t>> ReadEntry(zip_t* archive, const std::string& name, const std::string& fileName)
{
    // A negative index means no such entry and gives nullopt, which callers report differently
    // from a damaged one.
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    if (index < 0)
        return std::nullopt;
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!file)
        throw Damaged(fileName, name + ": " + ZipReason(archive));
    std::vector<uint8_t> bytes;
    // Read in 1 MiB chunks so the total is bounded by MaxEntryBytes (3 << 30, that is 3221225472
    // bytes), whatever size the archive states.
    std::vector<uint8_t> chunk(size_t(1) << 20);
    for (;;) {
        const zip_int64_t n = zip_fread(file, chunk.data(), chunk.size());
        if (n < 0) {
            const std::string reason = zip_error_strerror(zip_file_get_error(file));
            zip_fclose(file);
            throw Damaged(fileName, name + ": " + reason);
        }
        if (n == 0)
            break;
        // Checked before the insert, so the vector never grows past the limit; an entry of exactly
        // the limit is accepted.
        if (bytes.size() + size_t(n) > MaxEntryBytes) {
            zip_fclose(file);
            throw Damaged(fileName, name + ": too large");
        }
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    }
    zip_fclose(file);
    return bytes;
}

std::unique_ptr<ObjManager> BlankFace(Point panel)
{
    auto card = std::make_unique<ObjManager>();
    card->SetCardSize(panel.x, panel.y);
    // With undo cleared and the card unmodified, a fresh face does not make FoldedCard::Modified
    // report unsaved changes.
    card->ClearUndo();
    card->SetModified(false);
    return card;
}

// Face errors name the temporary copy; the user knows only the folded card.
std::string Renamed(std::string message, const std::string& from, const std::string& to)
{
    // The search resumes after the inserted text, so a replacement that contains `from` cannot
    // loop forever.
    for (size_t at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size()))
        message.replace(at, from.size(), to);
    return message;
}

} // namespace

std::string_view FoldKindKey(FoldKind kind)
{
    for (const auto& [k, key] : Kinds)
        if (k == kind)
            return key;
    return {};
}

std::optional<FoldKind> FoldKindFromKey(std::string_view key)
{
    for (const auto& [k, name] : Kinds)
        if (name == key)
            return k;
    return std::nullopt;
}

std::string_view FaceKey(Face face)
{
    // Indexes directly: a Face outside 0..3 reads past the table.
    return Faces[size_t(face)].key;
}

std::optional<Face> FaceFromKey(std::string_view key)
{
    for (const FaceNames& f : Faces)
        if (f.key == key)
            return f.face;
    return std::nullopt;
}

std::string_view FaceTitle(Face face)
{
    return Faces[size_t(face)].title;
}

std::string FaceEntry(Face face)
{
    // For example Face::InsideLeft gives "inside-left.ziv".
    return std::string(FaceKey(face)) + ".ziv";
}

std::string ManifestJson(const FoldedManifest& m)
{
    // ordered_json keeps insertion order, so the faces appear in AllFaces order and the top-level
    // keys in the order set below.
    nlohmann::ordered_json faces = nlohmann::ordered_json::object();
    for (Face face : AllFaces)
        faces[std::string(FaceKey(face))] = m.Entries[size_t(face)];
    nlohmann::ordered_json j;
    j["format"] = ManifestFormat;
    j["fold"] = std::string(FoldKindKey(m.Kind));
    // Written as a two-element array; the default panel gives [1050, 1480].
    j["panel"] = {m.Panel.x, m.Panel.y};
    j["faces"] = faces;
    return j.dump(2) + "\n";
}

FoldedManifest ParseManifest(std::string_view text, const std::string& fileName)
{
    const auto bad = [&](const std::string& what) {
        return Error(Quoted(fileName) + " is not a folded card Morvaine can read: " + what + " in folded.json.");
    };
    // With exceptions off, a syntax error yields a discarded value, which is no object and so is
    // reported as "no JSON object".
    const nlohmann::json j = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!j.is_object())
        throw bad("no JSON object");
    const auto format = j.find("format");
    if (format == j.end() || !format->is_number_integer())
        throw bad("no \"format\"");
    if (format->get<int64_t>() != ManifestFormat)
        throw bad("format " + format->dump() + " is unknown");
    FoldedManifest m;
    const auto fold = j.find("fold");
    const std::optional<FoldKind> kind =
        fold != j.end() && fold->is_string() ? FoldKindFromKey(fold->get<std::string>()) : std::nullopt;
    if (!kind)
        throw bad("\"fold\" is not \"quarter\", \"half-side\" or \"half-top\"");
    m.Kind = *kind;
    const auto panel = j.find("panel");
    if (panel == j.end() || !panel->is_array() || panel->size() != 2 || !(*panel)[0].is_number_integer() ||
        !(*panel)[1].is_number_integer())
        throw bad("\"panel\" is not [width, height]");
    const int64_t w = (*panel)[0].get<int64_t>(), h = (*panel)[1].get<int64_t>();
    // Twice a side must still be a length: the sheet holds two panels.
    if (w <= 0 || h <= 0 || w > INT32_MAX / 2 || h > INT32_MAX / 2)
        throw bad("the panel size is out of range");
    m.Panel = {int32_t(w), int32_t(h)};
    const auto faces = j.find("faces");
    if (faces == j.end() || !faces->is_object())
        throw bad("no \"faces\"");
    for (Face face : AllFaces) {
        const auto entry = faces->find(std::string(FaceKey(face)));
        // Entry names are only required to be non-empty strings; LoadFromFile looks them up as
        // given, so they need not match FaceEntry.
        if (entry == faces->end() || !entry->is_string() || entry->get<std::string>().empty())
            throw Error(Quoted(fileName) + " has no " + std::string(FaceTitle(face)) + " face.");
        m.Entries[size_t(face)] = entry->get<std::string>();
    }
    return m;
}

FoldedCard::FoldedCard()
{
    Reset(FoldKind::Quarter, DefaultPanel);
}

bool FoldedCard::Modified() const
{
    for (const auto& face : faces_)
        if (face->Modified())
            return true;
    return false;
}

void FoldedCard::Reset(FoldKind kind, Point panel)
{
    // Validated before any member changes, so a refused size leaves the card as it was.
    if (panel.x <= 0 || panel.y <= 0 || panel.x > INT32_MAX / 2 || panel.y > INT32_MAX / 2)
        throw Error("A folded card's panel needs a width and a height.");
    kind_ = kind;
    panel_ = panel;
    for (auto& face : faces_)
        face = BlankFace(panel);
    // Cleared so a blank card has no file to save over.
    fileName_.clear();
}

void FoldedCard::SaveToFile(const std::string& fileName)
{
    BusyCursor busy;
    // A face save marks its card saved; that holds only once the archive is.
    std::array<bool, 4> modified{};
    // Taken before any face is saved, because each face's save marks it unmodified; the catch
    // below restores these flags if the archive is not written.
    for (Face face : AllFaces)
        modified[size_t(face)] = FaceCard(face).Modified();
    try {
        // Created inside the try so its destructor removes the face files both after success and
        // before a rethrow.
        const TempFolder folder;
        FoldedManifest manifest{kind_, panel_, {}};
        for (Face face : AllFaces) {
            const std::string entry = FaceEntry(face);
            manifest.Entries[size_t(face)] = entry;
            const std::string path = folder.Path() + "/" + entry;
            try {
                FaceCard(face).SaveToFile(path);
            } catch (const Error& e) {
                // Face errors name the temporary path; Renamed puts the folded card's name in its
                // place.
                throw Error(Renamed(e.what(), path, fileName));
            }
        }
        std::vector<uint8_t> bytes;
        try {
            bytes = BuildArchive(ManifestJson(manifest), folder.Path(), manifest.Entries);
        } catch (const Error& e) {
            throw Error("Cannot write file " + Quoted(fileName) + ". " + e.what());
        }
        OutputFile out(fileName);
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out.Stream()) != bytes.size())
            throw Error(FileError("Cannot write file", fileName, errno ? errno : EIO));
        out.Commit();
    } catch (...) {
        for (Face face : AllFaces)
            FaceCard(face).SetModified(modified[size_t(face)]);
        throw;
    }
    // Set only after Commit has succeeded.
    fileName_ = fileName;
}

void FoldedCard::LoadFromFile(const std::string& fileName)
{
    BusyCursor busy;
    std::vector<uint8_t> data;
    {
        // The whole file is read into memory; the InputFile goes out of scope before parsing
        // starts.
        const InputFile file(fileName);
        data.resize(size_t(file.Size()));
        file.ReadAt(0, data.data(), data.size());
    }
    // An empty file opens as an empty archive; it is rather a card lost.
    if (data.empty())
        throw Damaged(fileName, "the file is empty");
    zip_error_t error;
    zip_error_init(&error);
    // The buffer is used without a copy; `data` is declared before the archive and so outlives it.
    zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
    // ZIP_CHECKCONS makes the open refuse archives whose directory and entries disagree.
    zip_t* raw = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!raw) {
        zip_source_free(source);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw Damaged(fileName, reason);
    }
    ZipPtr archive(raw);

    const auto json = ReadEntry(raw, ManifestEntry, fileName);
    if (!json)
        throw Error(Quoted(fileName) + " is not a folded card: it holds no folded.json.");
    const FoldedManifest manifest =
        ParseManifest(std::string_view(reinterpret_cast<const char*>(json->data()), json->size()), fileName);

    // New faces go into a local array and replace the members only once all four have loaded, so
    // any throw leaves the card unchanged.
    std::array<std::unique_ptr<ObjManager>, 4> faces;
    for (Face face : AllFaces) {
        const std::string& entry = manifest.Entries[size_t(face)];
        const auto bytes = ReadEntry(raw, entry, fileName);
        if (!bytes)
            throw Error(Quoted(fileName) + " has no " + std::string(FaceTitle(face)) + " face (" + entry +
                        " is missing).");
        auto card = std::make_unique<ObjManager>();
        if (!card->LoadFromMemory(*bytes, fileName))
            throw Error(Quoted(fileName) + ": the " + std::string(FaceTitle(face)) + " face (" + entry +
                        ") is not a card file.");
        // Emptied so the face does not take the folded card's name as its own card file.
        card->SetFileName({});
        faces[size_t(face)] = std::move(card);
    }
    kind_ = manifest.Kind;
    panel_ = manifest.Panel;
    faces_ = std::move(faces);
    fileName_ = fileName;
}

bool LooksLikeFoldedCard(const std::string& fileName)
{
    try {
        const InputFile file(fileName);
        uint8_t head[4] = {};
        // "PK" followed by bytes 3 and 4 is a ZIP local file header; an archive with no entries
        // starts otherwise and gives false.
        return file.ReadSomeAt(0, head, 4) == 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4;
    } catch (const Error&) {
        return false;
    }
}

bool ReadFoldedPreview(const std::string& fileName, Dib& bitmap, Point& size)
{
    // The cheap header check comes first so non-ZIP files skip a full load; load errors are
    // swallowed.
    if (!LooksLikeFoldedCard(fileName))
        return false;
    FoldedCard card;
    try {
        card.LoadFromFile(fileName);
    } catch (const Error&) {
        return false;
    }
    // Both outputs are written only after the load succeeded.
    bitmap = card.FaceCard(Face::Front).MakeThumbnail();
    size = card.Panel();
    return true;
}

bool IsFoldedCardName(const std::string& fileName)
{
    // Requires at least one character before ".zivf", so a name that is exactly ".zivf" is
    // refused; strcasecmp ignores ASCII case.
    return fileName.size() > 5 && strcasecmp(fileName.c_str() + fileName.size() - 5, ".zivf") == 0;
}

} // namespace morvaine
