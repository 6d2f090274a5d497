// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/CardBuilder.h"

#include "codecs/TPMultiImage.h"
#include "document/ImageObject.h"
#include "document/TextObject.h"
#include "platform/Error.h"
#include "platform/FontEngine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace morvaine {

namespace {

using json = nlohmann::json;

// Every error is thrown as "field: problem"; being noreturn lets a function such as
// ReadArrangement end with it and return nothing.
[[noreturn]] void Fail(const std::string& field, const std::string& problem)
{
    throw Error(field + ": " + problem);
}

// Joins a parent path and a key: Field("", "width") gives "width", Field("objects[0]", "font")
// gives "objects[0].font".
std::string Field(const std::string& parent, std::string_view key)
{
    return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

// A misspelt key would otherwise be dropped without a word.
void CheckKeys(const json& object, const std::string& path, std::initializer_list<std::string_view> known)
{
    // The first key not in the list fails the build, naming it with its full path, e.g. "flaps:
    // unknown field".
    for (auto it = object.begin(); it != object.end(); ++it)
        if (std::find(known.begin(), known.end(), it.key()) == known.end())
            Fail(Field(path, it.key()), "unknown field");
}

// Returns a pointer into the object, valid while that object lives, or nullptr when the key is
// absent.
const json* Find(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Accepts only JSON integers in [lo, hi], so 5.0 or "5" fail; when lo is positive, a value too low
// gets the same "expected a positive integer" text as a wrong type, e.g. a font size of -1.
int32_t ReadInt(const json& value, const std::string& field, int64_t lo, int64_t hi)
{
    const std::string expected = lo > 0 ? "expected a positive integer" : "expected an integer";
    if (!value.is_number_integer())
        Fail(field, expected);
    // An unsigned value above INT64_MAX would come out negative as int64_t and slip past the
    // bound, so unsigned values are compared as uint64_t.
    if (value.is_number_unsigned() ? value.get<uint64_t>() > uint64_t(hi) : value.get<int64_t>() > hi)
        Fail(field, "must be at most " + std::to_string(hi));
    const int64_t n = value.get<int64_t>();
    if (n < lo)
        Fail(field, lo > 0 ? expected : "must be at least " + std::to_string(lo));
    // Every call here passes an upper bound of at most INT32_MAX, so the checked value fits
    // int32_t.
    return int32_t(n);
}

// An absent key gives nullopt and a present but bad value fails; positions pass INT32_MIN as the
// floor and sizes pass 1.
std::optional<int32_t> OptionalInt(const json& object, const std::string& path, const char* key, int64_t lo)
{
    if (const json* v = Find(object, key))
        return ReadInt(*v, Field(path, key), lo, INT32_MAX);
    return std::nullopt;
}

std::string ReadString(const json& value, const std::string& field)
{
    // Numbers and other types are refused rather than turned into text.
    if (!value.is_string())
        Fail(field, "expected a string");
    return value.get<std::string>();
}

bool ReadBool(const json& value, const std::string& field)
{
    if (!value.is_boolean())
        Fail(field, "expected true or false");
    return value.get<bool>();
}

ColorRef ReadColor(const json& value, const std::string& field)
{
    // A non-string and a badly formed string give the same message.
    const std::optional<ColorRef> color = value.is_string() ? ParseColor(value.get<std::string>()) : std::nullopt;
    if (!color)
        Fail(field, "expected a colour as \"#RRGGBB\"");
    return *color;
}

// A picture file named in the description, checked before anything opens it:
// the system would read a name only up to a NUL inside it, and a name too long
// for the system is refused there with no word of the field it came from.
std::filesystem::path PictureFile(const std::filesystem::path& baseDir, const std::string& name,
                                  const std::string& field)
{
    // The check runs on the raw string, before the name becomes a path.
    if (name.find('\0') != std::string::npos)
        Fail(field, "a file name may not contain a NUL character");
    const std::filesystem::path p(name);
    // Relative names are taken from baseDir, not the working directory, so a description can name
    // pictures beside itself.
    const std::filesystem::path file = p.is_absolute() ? p : baseDir / p;
    std::error_code ec;
    // The error_code form of status does not throw; of its failures, only a name too long for the
    // system is turned into a field error here.
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    if (ec.value() == ENAMETOOLONG)
        Fail(field, "the file name is too long for this system");
    // An empty path or a directory is refused before a loader tries to read it.
    if (file.empty() || std::filesystem::is_directory(status))
        Fail(field, "expected the name of a picture file");
    return file;
}

// A loaded picture, its mask (left empty by the BMP path) and its size in card units.
struct LoadedPicture {
    Dib Picture;
    Dib Mask;
    int32_t Width = 0;
    int32_t Height = 0;
};

// Plain BMP files are sized as the editor's LoadPicture sizes them; every
// other file goes through the picture component.
LoadedPicture LoadPictureFile(const std::filesystem::path& file, const std::string& field)
{
    // The BMP loader is tried first; if it refuses the file, the multi-format loader below reads
    // it.
    LoadedPicture out;
    ImageObject bmp;
    if (bmp.LoadPicture(file.string())) {
        out.Picture = std::move(bmp.Picture);
        out.Width = bmp.Width;
        out.Height = bmp.Height;
        return out;
    }
    TPMultiImage image;
    try {
        image.LoadFromFile(file.string());
    } catch (const Error& e) {
        // The loader's own message is kept, prefixed with the field that named the file.
        Fail(field, e.what());
    }
    const Dib& picture = image.Picture();
    if (picture.Empty())
        Fail(field, "the picture \"" + file.string() + "\" is empty");
    // The size comes from the file's pixel density, or from a fixed factor when it records none
    // (see PictureSideToCard).
    out.Width = PictureSideToCard(picture.Width(), picture.XPelsPerMeter);
    out.Height = PictureSideToCard(picture.Height(), picture.YPelsPerMeter);
    out.Picture = picture;
    out.Mask = image.Mask();
    return out;
}

// Any picture format can be a mask; only its picture part is used, and it is reduced to two
// colours.
Dib LoadMaskFile(const std::filesystem::path& file, const std::string& field)
{
    TPMultiImage image;
    try {
        image.LoadFromFile(file.string());
    } catch (const Error& e) {
        Fail(field, e.what());
    }
    if (image.Picture().Empty())
        Fail(field, "the picture \"" + file.string() + "\" is empty");
    // White shows the picture, everything else lets the card through.
    return image.Picture().ToMonochrome(0xFFFFFF);
}

// The background is either a picture or a flat colour, never both; the card size comes from the
// description's top-level width and height.
void BuildBackground(const json& description, const std::filesystem::path& baseDir, ObjManager& card)
{
    const json* bg = Find(description, "background");
    if (!bg)
        Fail("background", "required: {\"picture\":\"file\"} or {\"color\":\"#RRGGBB\"}");
    if (!bg->is_object())
        Fail("background", "expected {\"picture\":\"file\"} or {\"color\":\"#RRGGBB\"}");
    CheckKeys(*bg, "background", {"picture", "color"});
    const json* picture = Find(*bg, "picture");
    const json* color = Find(*bg, "color");
    // Giving both keys fails in the same way as giving neither.
    if ((picture != nullptr) == (color != nullptr))
        Fail("background", "expected either \"picture\" or \"color\"");

    // Width and height are read before the branch, so a bad value fails even when a picture would
    // not need it.
    std::optional<int32_t> width = OptionalInt(description, "", "width", 1);
    std::optional<int32_t> height = OptionalInt(description, "", "height", 1);
    ImageObject background;
    if (picture) {
        const std::string field = "background.picture";
        LoadedPicture loaded = LoadPictureFile(PictureFile(baseDir, ReadString(*picture, field), field), field);
        background.Picture = std::move(loaded.Picture);
        // A given size overrides the picture's own, stretching it; a missing side keeps the
        // picture's.
        background.Width = width.value_or(loaded.Width);
        background.Height = height.value_or(loaded.Height);
    } else {
        const ColorRef c = ReadColor(*color, "background.color");
        if (!width)
            Fail("width", "required with a background colour");
        if (!height)
            Fail("height", "required with a background colour");
        // One pixel stretched over the card paints it evenly.
        background.Picture = Dib(1, 1, 24);
        background.Picture.SetPixel(0, 0, c);
        background.Width = *width;
        background.Height = *height;
    }
    card.SetBackground(background);
}

// BuildCard calls this only for an object that has "image", which the const lookup of "image"
// below relies on.
std::unique_ptr<CardObject> BuildImage(const json& object, const std::string& path,
                                       const std::filesystem::path& baseDir)
{
    CheckKeys(object, path, {"image", "mask", "left", "top", "width", "height"});
    const std::string field = Field(path, "image");
    LoadedPicture loaded = LoadPictureFile(PictureFile(baseDir, ReadString(object["image"], field), field), field);
    auto image = std::make_unique<ImageObject>();
    image->Picture = std::move(loaded.Picture);
    // A separate mask file replaces whatever mask the picture carried.
    if (const json* mask = Find(object, "mask")) {
        const std::string maskField = Field(path, "mask");
        image->Mask = LoadMaskFile(PictureFile(baseDir, ReadString(*mask, maskField), maskField), maskField);
    } else {
        image->Mask = std::move(loaded.Mask);
    }
    image->Left = OptionalInt(object, path, "left", INT32_MIN).value_or(0);
    image->Top = OptionalInt(object, path, "top", INT32_MIN).value_or(0);
    // A missing width or height keeps the picture's own size in card units.
    image->Width = OptionalInt(object, path, "width", 1).value_or(loaded.Width);
    image->Height = OptionalInt(object, path, "height", 1).value_or(loaded.Height);
    return image;
}

// Returns the name's position: "left" 0, "center" 1, "right" 2, "vertical" 3.
uint8_t ReadArrangement(const json& value, const std::string& field)
{
    static constexpr std::string_view names[] = {"left", "center", "right", "vertical"};
    if (value.is_string())
        for (size_t i = 0; i < std::size(names); ++i)
            if (value.get<std::string>() == names[i])
                return uint8_t(i);
    // Reached by a non-string or an unknown name alike.
    Fail(field, "expected \"left\", \"center\", \"right\" or \"vertical\"");
}

// Changes only the fields given, on the font it is handed, so everything else keeps the
// TextObject's defaults.
void ReadFont(const json& value, const std::string& path, Font& font)
{
    if (!value.is_object())
        Fail(path, "expected an object");
    CheckKeys(value, path, {"name", "size", "bold", "italic", "underline", "strikeout", "color"});
    if (const json* name = Find(value, "name")) {
        font.Name = ReadString(*name, Field(path, "name"));
        if (font.Name.empty())
            Fail(Field(path, "name"), "expected a font name");
        // The font would be looked up by the part before the NUL.
        if (font.Name.find('\0') != std::string::npos)
            Fail(Field(path, "name"), "a font name may not contain a NUL character");
    }
    if (const json* size = Find(value, "size"))
        font.Size = ReadInt(*size, Field(path, "size"), 1, 32767);
    static constexpr std::pair<const char*, uint8_t> styles[] = {
        {"bold", fsBold}, {"italic", fsItalic}, {"underline", fsUnderline}, {"strikeout", fsStrikeOut}};
    // Each flag sets or clears only its own bit, so false can turn off a style the default had on.
    for (const auto& [key, bit] : styles)
        if (const json* flag = Find(value, key))
            font.Style = ReadBool(*flag, Field(path, key)) ? uint8_t(font.Style | bit) : uint8_t(font.Style & ~bit);
    if (const json* color = Find(value, "color"))
        font.Color = ReadColor(*color, Field(path, "color"));
}

// BuildCard calls this only for an object that has "text"; warnings may be null, and then no font
// check is made.
std::unique_ptr<CardObject> BuildText(const json& object, const std::string& path, std::vector<std::string>* warnings)
{
    CheckKeys(object, path,
              {"text", "font", "arrangement", "left", "top", "width", "height", "center_x", "center_y"});
    auto text = std::make_unique<TextObject>();
    const std::string linesField = Field(path, "text");
    const json& lines = object["text"];
    if (!lines.is_array() || lines.empty())
        Fail(linesField, "expected a non-empty array of lines");
    // Each line must be a string; a failure names the line by index, e.g. "objects[1].text[2]".
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string lineField = linesField + "[" + std::to_string(i) + "]";
        std::string line = ReadString(lines[i], lineField);
        // A stored line is drawn on one row; a break inside it would not show.
        if (line.find_first_of("\r\n") != std::string::npos)
            Fail(lineField, "a line may not contain a line break; give each line its own string");
        text->Lines.push_back(std::move(line));
    }
    if (const json* font = Find(object, "font"))
        ReadFont(*font, Field(path, "font"), text->Font);
    // Reading the card replaces a font that is not installed, so the text
    // would neither look nor measure as built.
    if (warnings && !FontEngine::Instance().IsInstalledExactly(text->Font.Name))
        warnings->push_back(Field(path, "font.name") + ": \"" + text->Font.Name +
                            "\" is not an installed font; the card will show its text in another font");
    // Without "arrangement" the TextObject's default is kept.
    if (const json* arrangement = Find(object, "arrangement"))
        text->Arrangement = ReadArrangement(*arrangement, Field(path, "arrangement"));
    text->Left = OptionalInt(object, path, "left", INT32_MIN).value_or(0);
    text->Top = OptionalInt(object, path, "top", INT32_MIN).value_or(0);
    const std::optional<int32_t> width = OptionalInt(object, path, "width", 1);
    const std::optional<int32_t> height = OptionalInt(object, path, "height", 1);
    // Width and height come together: only "width" fails on "height" with "required together with
    // "width"".
    if (width.has_value() != height.has_value())
        Fail(Field(path, width ? "height" : "width"),
             "required together with \"" + std::string(width ? "width" : "height") + "\"");
    if (width) {
        // With a given box the text is fitted to it; otherwise the box is the measured text,
        // turned from pixels into card units at the font's pixels per inch.
        FitTextToSize(*text, *width, *height);
    } else {
        const TextBlock block = MeasureTextBlock(*text);
        const int ppi = text->Font.PixelsPerInch;
        text->SetSize(TextPixelsToCardUnits(block.Width, ppi), TextPixelsToCardUnits(block.Height, ppi));
    }
    // The text's size is only known now, so a centre is the way to place a
    // block in the middle of something.
    auto centre = [&](const char* key, const char* edge, int32_t size, int32_t& start) {
        if (const std::optional<int32_t> c = OptionalInt(object, path, key, INT32_MIN)) {
            if (Find(object, edge))
                Fail(Field(path, key), "cannot be given together with \"" + std::string(edge) + "\"");
            // The subtraction is done in 64 bits and clamped, so a centre near INT32_MIN does not
            // wrap around.
            start = int32_t(std::clamp<int64_t>(int64_t(*c) - size / 2, INT32_MIN, INT32_MAX));
        }
    };
    centre("center_x", "left", text->Width, text->Left);
    centre("center_y", "top", text->Height, text->Top);
    return text;
}

// Where the parser is in the description, as the field names of the errors
// spell it: objects[2].font.size.
class FieldTrail {
public:
    // Keeps one frame per open object or array: an object frame holds its latest key, an array
    // frame counts the elements finished so far, which is the zero-based index of the one being
    // read.
    void Event(json::parse_event_t event, const json& parsed)
    {
        switch (event) {
        case json::parse_event_t::object_start:
            frames_.push_back({false, {}, 0});
            break;
        case json::parse_event_t::array_start:
            frames_.push_back({true, {}, 0});
            break;
        // The key stays in its frame until the next key, so an error in the value that follows is
        // named after it.
        case json::parse_event_t::key:
            frames_.back().key = parsed.get<std::string>();
            break;
        // A closed container is popped and then counted as one element of an enclosing array, just
        // like a plain value.
        case json::parse_event_t::object_end:
        case json::parse_event_t::array_end:
            frames_.pop_back();
            [[fallthrough]];
        case json::parse_event_t::value:
            // The stack is empty once the top-level value closes.
            if (!frames_.empty() && frames_.back().array)
                ++frames_.back().index;
            break;
        }
    }

    // The field whose value is being read.
    std::string Current() const
    {
        // Walks the frames from the outside in; an object frame with no key yet ends the path
        // there, since nothing inside it has been named.
        std::string out;
        for (const Frame& f : frames_) {
            if (f.array) {
                out += "[" + std::to_string(f.index) + "]";
            } else {
                if (f.key.empty())
                    break;
                out = Field(out, f.key);
            }
        }
        // An empty path means the error is in the top-level value itself.
        return out.empty() ? "(top level)" : out;
    }

private:
    // array tells which kind of container; key is used only by objects and index only by arrays.
    struct Frame {
        bool array;
        std::string key;
        size_t index;
    };
    std::vector<Frame> frames_;
};

// The library's message without its "[json.exception.parse_error.101] " tag.
std::string Untagged(const char* what)
{
    // Messages from other sources pass through unchanged.
    std::string text = what;
    if (text.starts_with("[json.exception.")) {
        if (const size_t tag = text.find("] "); tag != std::string::npos)
            text.erase(0, tag + 2);
    }
    return text;
}

} // namespace

// Parses the description while feeding every parse event to a FieldTrail; the callback returns
// true so no value is discarded.
json ParseDescription(const std::string& text)
{
    FieldTrail trail;
    try {
        return json::parse(text, [&](int, json::parse_event_t event, json& parsed) {
            trail.Event(event, parsed);
            return true;
        });
    } catch (const json::out_of_range& e) {
        // A number beyond a double ("1e400"): the library names only the number.
        std::string problem = Untagged(e.what());
        // When the message ends with a quoted text, that text is taken as the number: a message
        // ending in '1e400' becomes "the number 1e400 is out of range".
        const size_t quote = problem.find('\'');
        if (quote != std::string::npos && problem.back() == '\'')
            problem = "the number " + problem.substr(quote + 1, problem.size() - quote - 2) + " is out of range";
        // Only this error gets a field path; other parse errors go out with the library's own
        // text.
        Fail(trail.Current(), problem);
    } catch (const json::exception& e) {
        throw Error(Untagged(e.what()));
    }
}

// Accepts only "#" and six hex digits in either case, so "#FFF" or "red" give nullopt; "#C02020"
// gives red 0xC0, green 0x20, blue 0x20.
std::optional<ColorRef> ParseColor(const std::string& text)
{
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    uint32_t rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return std::nullopt;
        // Each digit shifts in four bits, so the first two digits end up in bits 16 to 23.
        rgb = rgb << 4 | digit;
    }
    return Rgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// With a density the result is pixels / pelsPerMeter metres in tenths of a millimetre: 300 pixels
// at 11811 per metre give 254.
int32_t PictureSideToCard(int pixels, int32_t pelsPerMeter)
{
    int64_t units;
    if (pelsPerMeter > 0) {
        units = int64_t(double(pixels) / pelsPerMeter * 10000);
    } else {
        // The editor's factor: 2.54 / 300 cm a pixel held just below its true
        // value, so exact multiples come out one unit short as they do there.
        units = int64_t(pixels * 0.008466666666666666L * 100);
    }
    // The result is clamped to at least 1, so a tiny picture never gets a zero side.
    return int32_t(std::clamp<int64_t>(units, 1, INT32_MAX));
}

// The top-level shape and the object count are checked before the card is cleared, so those errors
// leave it as it was; a later error leaves it cleared and only partly rebuilt.
void BuildCard(const json& description, const std::filesystem::path& baseDir, ObjManager& card,
               std::vector<std::string>* warnings)
{
    if (!description.is_object())
        Fail("(top level)", "expected an object");
    CheckKeys(description, "", {"width", "height", "background", "objects"});
    const json* objects = Find(description, "objects");
    if (objects && !objects->is_array())
        Fail("objects", "expected an array");
    // Allows one object fewer than ObjManager::Capacity.
    if (objects && objects->size() > size_t(ObjManager::Capacity - 1))
        Fail("objects", "a card holds at most " + std::to_string(ObjManager::Capacity - 1) + " objects, got " +
                            std::to_string(objects->size()));

    card.Clear();
    BuildBackground(description, baseDir, card);
    if (objects) {
        for (size_t i = 0; i < objects->size(); ++i) {
            const std::string path = "objects[" + std::to_string(i) + "]";
            const json& object = (*objects)[i];
            if (!object.is_object())
                Fail(path, "expected an object");
            // Exactly one of "image" and "text" must be present, which the const lookups in
            // BuildImage and BuildText depend on.
            const bool isImage = object.contains("image"), isText = object.contains("text");
            if (isImage == isText)
                Fail(path, "expected either an \"image\" or a \"text\" field");
            card.Add(isImage ? BuildImage(object, path, baseDir) : BuildText(object, path, warnings));
        }
    }
    // Passes -1 to Select and empties the undo history, so the built card opens with no undo
    // steps.
    card.Select(-1);
    card.ClearUndo();
}

} // namespace morvaine
