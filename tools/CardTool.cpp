// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/CardTool.h"

#include "tools/CardBuilder.h"
#include "tools/CardInfo.h"
#include "tools/FoldedCommands.h"
#include "tools/MailCommand.h"

#include "codecs/TPMultiImage.h"
#include "document/CardPicture.h"
#include "document/FoldedCard.h"
#include "document/ObjManager.h"
#include "export/CardExport.h"
#include "export/FoldedPdf.h"
#include "platform/Canvas.h"
#include "platform/Dib.h"
#include "platform/Error.h"
#include "platform/ErrorDisplay.h"
#include "platform/SmallFile.h"
#include "print/FoldPresets.h"
#include "print/ImposedSheet.h"
#include "print/Imposition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace morvaine {

namespace {

// Printed on stderr with exit status 2 when no command is given, and on stdout with status 0 for
// --help, -h or a bare help.
constexpr const char* ToolHelp = R"(Usage: morvaine-card COMMAND [ARGUMENTS]

Makes and inspects Morvaine card files (.ziv) and folded cards (.zivf)
without a display.

Commands:
  info CARD                       print the card's size, thumbnail and objects as JSON
  render CARD OUT [--dpi N] [--quality Q]
                                  draw the card into a .bmp, .png or .jpg picture, or a .pdf
                                  (a folded card: [--imposed | --faces] [--bleed MM])
  thumbnail CARD OUT              write the thumbnail stored in the card (.bmp or .png)
  build SPEC.json OUT.ziv         make a card (or OUT.zivf, a folded card) from a
                                  JSON description
  mail CARD --server HOST[:PORT] --from ADDR --to ADDR ...
                                  send the card as a JPEG attachment by e-mail

Run "morvaine-card COMMAND --help" for the details of one command, and
"morvaine-card --version" for the version.

Exit status: 0 success; 1 a card file cannot be read or is not a card file, or
an output file cannot be written, or a mail was not accepted; 2 bad arguments
or a bad JSON description.
)";

constexpr const char* InfoHelp = R"(Usage: morvaine-card info CARD

Prints one JSON object on standard output:
  {"width":W,"height":H,"thumbnail":[TW,TH],"objects":[...]}
Sizes and positions are card units (tenths of a millimetre); the objects run
from the background (index 0) upwards, each one of
  {"kind":"image","left":L,"top":T,"width":W,"height":H,
   "picture":[PW,PH,BITS],"mask":null or [MW,MH]}
  {"kind":"text","left":L,"top":T,"width":W,"height":H,"lines":["..."],
   "font":{"name":"...","size":S,"style":B,"color":C},"arrangement":A}
style: 1 bold, 2 italic, 4 underline, 8 strike-out; color: 0x00BBGGRR as an
integer; arrangement: 0 left, 1 center, 2 right, 3 vertical.

For a folded card (.zivf):
  {"fold":"quarter"|"half-side"|"half-top","panel":[W,H],"pages":N,
   "faces":[{"face":"front","title":"Front","card":CARD}, ...]}
with the faces front, inside-left, inside-right and back in that order, CARD
as above for each, and N the sheet's printed sides.
)";

constexpr const char* RenderHelp = R"(Usage: morvaine-card render CARD OUT [--dpi N] [--quality Q] [--face F] [--page P]
       morvaine-card render CARD.zivf OUT.pdf [--imposed [--fold-lines] | --faces [--bleed MM]] [--dpi N]

Draws the whole card into a picture of trunc(width / 254 x N) by
trunc(height / 254 x N) pixels, on white, and writes it by OUT's extension:
  .bmp          24-bit BMP whose resolution says N pixels per inch
  .png          PNG
  .jpg, .jpeg   JPEG of quality Q
  .pdf          one page of the card's physical size (width / 254 inches),
                pictures at their own resolution, text as text laid out as
                the picture at N pixels per inch shows it
Options:
  --dpi N       pixels per inch, 1 to 2400 (default 150); no side may exceed 32768 pixels
  --quality Q   JPEG quality, 1 to 100 (default 90)
For a folded card (.zivf) OUT is the printed sheet, its faces laid out and
turned so that it folds into the card, unless --face is given:
  --face F      draw only the face F: front, inside-left, inside-right or back
  --page P      the sheet's side: 1 (default) or 2, the inside of a half-fold
  --fold-lines  draw the folds across the sheet as dashed lines, besides the
                short ticks at its edges
The sheet is the paper of the card's panel preset, else the panels alone.
A .pdf of a folded card holds, without --face:
  --imposed     (the default) every side of the sheet, one page each, for
                printing at home: a half-fold's second page goes on the back of
                the sheet, turned about the edge along the fold
  --faces       the faces for a print shop, one page each (front, inside left,
                inside right, back): the panel and a bleed on every side, the
                background running on into it, crop marks at the corners
  --bleed MM    the bleed of --faces in whole millimetres, 0 to 25 (default 3);
                each page states its trim and bleed boxes
The PDF's text stays text, laid out as the picture at --dpi shows it. A
printer's duplex alignment is not applied to the PDF: the print window does
that for the printer it prints on.
)";

constexpr const char* ThumbnailHelp = R"(Usage: morvaine-card thumbnail CARD OUT [--size N]

Writes the thumbnail stored in the card file (150 pixels on the longer side)
as OUT, a .bmp or .png file; for a folded card, the front's.
Options:
  --size N      N pixels on the longer side, 16 to 1024: the stored thumbnail
                made smaller, or the card drawn anew when N is larger. OUT is
                then a PNG file unless its name ends in .bmp (file managers
                name their thumbnail files without an extension).
)";

constexpr const char* BuildHelp = R"(Usage: morvaine-card build SPEC.json OUT.ziv

Makes a card from a JSON description and saves it as OUT.ziv:
  {"width":W, "height":H,
   "background": {"picture":"file"} or {"color":"#RRGGBB"},
   "objects": [OBJECT, ...]}
Sizes and positions are card units (tenths of a millimetre). With a picture
background the card takes the picture's physical size unless width or height
is given; with a colour both are required. OBJECT is a picture
  {"image":"file", "mask":"file", "left":L, "top":T, "width":W, "height":H}
or a text
  {"text":["line", ...],
   "font":{"name":"Arial", "size":12, "bold":false, "italic":false,
           "underline":false, "strikeout":false, "color":"#000000"},
   "arrangement":"left" | "center" | "right" | "vertical",
   "left":L, "top":T, "width":W, "height":H, "center_x":X, "center_y":Y}
Only "image" or "text" is required. A picture's width and height default to
its physical size (BMP resolution, or the file's own, else 300 pixels per
inch); the mask's white pixels show the picture, the others let the card
through (without "mask" the picture's transparency is used). A text with width
and height gets the font size that fits it to that size; without them it
keeps its font size and gets the size of its text. center_x (center_y) puts
the middle of the text at X (Y) once its size is known, in place of left (top). A font that is not
installed here is kept by name with a warning: a card read on this machine
shows such text in another font. Pictures may be BMP, JPEG,
PNG, GIF, TIFF or WebP files; file names are relative to SPEC.json. At most
255 objects. An error names the field at fault, e.g. objects[2].font.size.
)";

// A number option must lie in lo..hi. The fallback is stored when the option is not given, and it
// may lie outside that range (0 or -1) so that a run function can tell an absent option from a
// given one. lo and hi are ignored for word options.
struct OptionSpec {
    const char* name;
    int lo;
    int hi;
    int fallback;
    // A word option: the value is one of these, passed on as its place
    // counted from 1 (the fallback when the option is not given).
    std::span<const char* const> words = {};
    // A switch: given without a value, passed on as 1.
    bool flag = false;
};

struct Command {
    const char* name;
    const char* help;
    // The exact number of file arguments the command takes; RunCommand refuses any other count.
    size_t positionals;
    std::span<const OptionSpec> options;
    // files holds the positional arguments in the order given. options holds every option named in
    // the command's spec, filled with its fallback or its parsed value, so a run function can call
    // at() on any of them.
    int (*run)(class Session& session, const std::vector<std::string>& files,
               const std::map<std::string, int>& options);
    // Help that is put together when it is asked for.
    void (*moreHelp)(std::ostream& out) = nullptr;
};

// Ends a command with an exit status and, unless empty, a message to print.
struct Failure {
    // The exit status that RunCardTool returns for this failure.
    int code;
    std::string message;
};

// Routes the core's error display to stderr for one run: drawing reports
// some failures there instead of raising them.
class Session {
  public:
    Session(std::ostream& out, std::ostream& err) : out(out), err(err)
    {
        // The handler captures this, so the Session has to stay at one address while the handler
        // is installed. That is why copying is deleted, which also leaves the class without an
        // implicit move.
        previous_ = SetErrorHandler(
            [this](const std::string& message) { this->err << "morvaine-card: " << message << '\n'; });
    }
    // Puts back the handler that was current before this Session, so nested Sessions unwind in
    // order.
    ~Session() { SetErrorHandler(std::move(previous_)); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    std::ostream& out;
    std::ostream& err;

  private:
    ErrorHandler previous_;
};

// BMP is written by the Dib itself, PNG and JPEG through TPMultiImage. The picture is taken by
// value and moved into the writer. quality only matters for JPEG. A PDF or unknown format raises
// logic_error, which RunCardTool reports with exit status 1.
void WritePicture(Dib picture, const std::string& path, ExportFormat format, int quality)
{
    if (format == ExportFormat::Bmp) {
        picture.SaveToFile(path);
        return;
    }
    TPMultiImage writer;
    writer.SetPicture(std::move(picture));
    if (format == ExportFormat::Png) {
        writer.SaveAsPng(path);
    } else if (format == ExportFormat::Jpeg) {
        writer.JpegQuality = quality;
        writer.JpegSmoothing = 0;
        writer.SaveAsJpeg(path);
    } else {
        throw std::logic_error("WritePicture: not a picture format");
    }
}

void LoadCard(Session&, const std::string& path, ObjManager& card)
{
    bool loaded;
    try {
        // An Error raised while reading and a false return (a readable file that is not a card)
        // both end the command with exit status 1.
        loaded = card.LoadFromFile(path);
    } catch (const Error& e) {
        throw Failure{ExitCardError, e.what()};
    }
    if (!loaded)
        throw Failure{ExitCardError, path + ": not a card file"};
}

Dib ReadThumbnail(Session&, const std::string& path)
{
    Dib thumbnail;
    Point size;
    bool read;
    try {
        // Only the stored preview is read here; the size this call also gives back is not used.
        read = ReadCardPreview(path, thumbnail, size);
    } catch (const Error& e) {
        throw Failure{ExitCardError, e.what()};
    }
    if (!read)
        throw Failure{ExitCardError, path + ": not a card file"};
    return thumbnail;
}

void LoadFolded(Session&, const std::string& path, FoldedCard& card)
{
    try {
        // Only an Error is turned into a Failure here. This loader returns no result to check.
        card.LoadFromFile(path);
    } catch (const Error& e) {
        throw Failure{ExitCardError, e.what()};
    }
}

// Refuses a picture with an empty side or one larger than a bitmap may be.
void CheckRenderSize(const std::string& what, Point units, int dpi)
{
    // A card with no area is a fault of the card file (status 1). The two pixel checks below are
    // faults of --dpi (status 2), so the message tells which way to change it.
    if (units.x <= 0 || units.y <= 0)
        throw Failure{ExitCardError, what + " has no area (" + std::to_string(units.x) + " x " +
                                         std::to_string(units.y) + ")"};
    // The pixel counts are 64-bit, so a large side at 2400 dpi is compared against Dib::MaxSide
    // without overflowing.
    const int64_t w = RenderPixels(units.x, dpi), h = RenderPixels(units.y, dpi);
    const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
    if (w < 1 || h < 1)
        throw Failure{ExitUsage, "at --dpi " + std::to_string(dpi) + " the picture would be " + size + "; raise --dpi"};
    if (w > Dib::MaxSide || h > Dib::MaxSide)
        throw Failure{ExitUsage, "at --dpi " + std::to_string(dpi) + " the picture would be " + size + ", more than " +
                                     std::to_string(Dib::MaxSide) + " on a side; lower --dpi"};
}

void PrintJson(Session& session, const nlohmann::ordered_json& j)
{
    // Card texts are untrusted bytes: invalid UTF-8 must not stop the output.
    session.out << j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

int RunInfo(Session& session, const std::vector<std::string>& files, const std::map<std::string, int>&)
{
    // Whether the file is a folded card is decided by LooksLikeFoldedCard, and a folded card gets
    // its own description.
    if (LooksLikeFoldedCard(files[0])) {
        FoldedCard folded;
        LoadFolded(session, files[0], folded);
        PrintJson(session, DescribeFoldedCard(folded));
        return ExitOk;
    }
    ObjManager card;
    LoadCard(session, files[0], card);
    // A plain card file is read twice: once for its objects, and once for the stored thumbnail,
    // whose size is what the output reports.
    const Dib thumbnail = ReadThumbnail(session, files[0]);
    PrintJson(session, DescribeCard(card, {thumbnail.Width(), thumbnail.Height()}));
    return ExitOk;
}

// A face alone, a side of the printed sheet, or as a PDF the whole sheet or
// the faces for a print shop.
int RenderFolded(Session& session, const std::vector<std::string>& files, const std::map<std::string, int>& options)
{
    const std::string& cardFile = files[0];
    const std::string& outFile = files[1];
    // Absent options hold their fallbacks: --face 0, --page 0, --bleed -1, and 0 for the three
    // switches. --face is otherwise the place, counted from 1, of its word in FaceWords.
    const int dpi = options.at("--dpi"), face = options.at("--face"), page = options.at("--page");
    const bool imposed = options.at("--imposed"), faces = options.at("--faces");
    const int bleed = options.at("--bleed");
    const bool foldLines = options.at("--fold-lines");
    // Every combination check runs before the card is loaded, so a bad set of options exits with
    // status 2 without reading the file.
    if (foldLines && (face || faces))
        throw Failure{ExitUsage, "--fold-lines: only the printed sheet has folds"};
    if (face && page)
        throw Failure{ExitUsage, "render: --face draws one face, --page a side of the sheet: give one of them"};
    if (imposed && faces)
        throw Failure{ExitUsage, "render: --imposed writes the printed sheets, --faces the faces: give one of them"};
    // The test is >= 0 because -1 means not given, while --bleed 0 is a real request for no bleed.
    if (bleed >= 0 && !faces)
        throw Failure{ExitUsage, "--bleed: only the faces for a print shop (--faces) have a bleed"};
    // An unknown extension has already been refused by RunRender, so format is a picture format or
    // Pdf here.
    const ExportFormat format = ExportFormatOf(outFile);
    if ((imposed || faces) && format != ExportFormat::Pdf)
        throw Failure{ExitUsage, outFile + ": --imposed and --faces write a .pdf"};
    if ((imposed || faces) && face)
        throw Failure{ExitUsage, "render: --face draws one face; --imposed and --faces write the whole card"};
    // page is non-zero only when --page was given, so this refuses any --page together with a
    // .pdf.
    if (format == ExportFormat::Pdf && page)
        throw Failure{ExitUsage, "--page: a .pdf holds every side of the sheet"};
    FoldedCard card;
    LoadFolded(session, cardFile, card);
    if (face) {
        // face - 1 turns the place counted from 1 that ParseOptionValue returned back into an
        // index, here into AllFaces.
        const Face which = AllFaces[size_t(face - 1)];
        const ObjManager& f = card.FaceCard(which);
        CheckRenderSize(cardFile + ": the " + std::string(FaceTitle(which)) + " face", {f.CardWidth(), f.CardHeight()},
                        dpi);
        WriteCardPicture(f, outFile, format, dpi, options.at("--quality"), 0);
        return ExitOk;
    }
    if (faces) {
        CheckRenderSize(cardFile + ": the panel", card.Panel(), dpi);
        // With no --bleed the faces get a bleed of 3 mm, the default the help text states.
        WriteFacesPdf(card, outFile, dpi, bleed >= 0 ? bleed : 3);
        return ExitOk;
    }
    // The sheet is sized from the fold kind, the panel and the paper chosen for them. Impose then
    // lays the faces out on the sheet's sides.
    const Point sheet = print::SheetFor(card.Kind(), card.Panel(), print::PaperFor(card.Kind(), card.Panel()));
    const print::Imposition imposition = print::Impose(card.Kind(), card.Panel(), sheet);
    // With no --page the first side is drawn. --page 2 becomes index 1, which is refused below
    // when the imposition has a single page.
    const size_t side = page ? size_t(page - 1) : 0;
    if (side >= imposition.Pages.size())
        throw Failure{ExitUsage, "--page " + std::to_string(page) + ": a quarter-fold card is printed on one side only"};
    // The size is checked against the whole sheet, not the panel, because the sheet is what gets
    // drawn.
    CheckRenderSize(cardFile + ": the sheet", imposition.Sheet, dpi);
    // A PDF holds every side of the sheet, so side is only used for a picture.
    if (format == ExportFormat::Pdf)
        WriteImposedPdf(card, imposition, outFile, dpi, foldLines);
    else
        WritePicture(print::RenderImposedPage(card, imposition, side, dpi, foldLines), outFile, format,
                     options.at("--quality"));
    return ExitOk;
}

int RunRender(Session& session, const std::vector<std::string>& files, const std::map<std::string, int>& options)
{
    const std::string& cardFile = files[0];
    const std::string& outFile = files[1];
    const int dpi = options.at("--dpi");
    // The extension is checked first, so a bad OUT name is reported before the card file is
    // opened.
    const ExportFormat format = ExportFormatOf(outFile);
    if (format == ExportFormat::Unknown)
        throw Failure{ExitUsage, outFile + ": the picture type is taken from the extension: .bmp, .png, .jpg, .jpeg or .pdf"};

    if (LooksLikeFoldedCard(cardFile))
        return RenderFolded(session, files, options);
    // A plain card refuses every folded-card option. --bleed counts as given when it is >= 0,
    // since -1 is its fallback.
    if (options.at("--face") || options.at("--page") || options.at("--imposed") || options.at("--faces") ||
        options.at("--bleed") >= 0 || options.at("--fold-lines"))
        throw Failure{ExitUsage, cardFile + ": --face and --page are for folded cards (.zivf), as are --imposed, "
                                            "--faces, --bleed and --fold-lines"};

    ObjManager card;
    LoadCard(session, cardFile, card);
    // The card's stored size is checked before anything is drawn, so an oversized picture is never
    // allocated.
    CheckRenderSize(cardFile + ": the card", {card.CardWidth(), card.CardHeight()}, dpi);

    // The editor's export, at the asked resolution and quality.
    WriteCardPicture(card, outFile, format, dpi, options.at("--quality"), 0);
    return ExitOk;
}

int RunThumbnail(Session& session, const std::vector<std::string>& files, const std::map<std::string, int>& options)
{
    // size is 0 when --size is not given, which is below its range of 16 to 1024.
    const int size = options.at("--size");
    ExportFormat format = ExportFormatOf(files[1]);
    // With --size, any name not ending in .bmp is written as PNG, so an extensionless name works.
    // Without --size, only .bmp and .png names are accepted.
    if (size > 0 && format != ExportFormat::Bmp)
        format = ExportFormat::Png;
    if (format != ExportFormat::Bmp && format != ExportFormat::Png)
        throw Failure{ExitUsage, files[1] + ": the picture type is taken from the extension: .bmp or .png"};
    // A folded card shows its front.
    const bool folded = LooksLikeFoldedCard(files[0]);
    FoldedCard foldedCard;
    if (folded)
        LoadFolded(session, files[0], foldedCard);
    // front is only used when the file is a folded card. For a plain card, foldedCard stays
    // default-constructed.
    const ObjManager& front = foldedCard.FaceCard(Face::Front);
    // A folded card's thumbnail is made anew from its front face. A plain card's is the one stored
    // in its file.
    Dib thumbnail = folded ? front.MakeThumbnail() : ReadThumbnail(session, files[0]);
    if (size > 0) {
        // Fitted into size x size, proportions kept.
        const Point fit = ThumbnailSize(thumbnail.Width(), thumbnail.Height());
        // The fitted size is scaled by size / 150 with integer division, and each side is at least
        // 1. For example, if ThumbnailSize gives 150 x 100, then --size 64 gives 64 x 42 (100 x 64
        // / 150 = 42.67, truncated).
        const int w = std::max(1, fit.x * size / 150), h = std::max(1, fit.y * size / 150);
        Dib scaled(w, h, 32);
        // Every byte is set to 0xFF, so any pixel that nothing draws over stays white.
        std::fill(scaled.Bits(), scaled.Bits() + scaled.ImageSize(), 0xFF);
        // The longer sides are compared. Shrinking to the same size or smaller stretches the
        // stored thumbnail, while anything larger redraws the card into scaled.
        if (std::max(w, h) <= std::max(thumbnail.Width(), thumbnail.Height())) {
            Canvas canvas(scaled);
            canvas.StretchBlt({0, 0, w, h}, thumbnail, Rop::SrcCopy, StretchMode::Smooth);
        } else {
            // Larger than what is stored: only the card itself has the detail.
            if (folded) {
                front.RenderToBitmap(scaled);
            } else {
                ObjManager card;
                // The plain card's body is loaded only in this case. A file whose thumbnail reads
                // but whose body does not therefore fails only at sizes above the stored one.
                LoadCard(session, files[0], card);
                card.RenderToBitmap(scaled);
            }
        }
        // The 32-bit work picture becomes 24-bit before it is written.
        thumbnail = scaled.To24Bit();
    }
    // Quality 0 is passed because format is only ever BMP or PNG here.
    WritePicture(std::move(thumbnail), files[1], format, 0);
    return ExitOk;
}

int RunBuild(Session& session, const std::vector<std::string>& files, const std::map<std::string, int>&)
{
    const std::string& specFile = files[0];
    std::optional<std::string> text;
    try {
        // At most 64 MiB (64 << 20 bytes) is read. A read error and a missing file (nullopt) both
        // count as bad arguments, status 2.
        text = ReadSmallFile(specFile, size_t(64) << 20);
    } catch (const Error& e) {
        throw Failure{ExitUsage, e.what()};
    }
    if (!text)
        throw Failure{ExitUsage, specFile + ": no such file"};
    ObjManager card;
    FoldedCard foldedCard;
    bool folded = false;
    std::vector<std::string> warnings;
    try {
        const nlohmann::json description = ParseDescription(*text);
        // A top-level "fold" key alone makes the card folded, whatever the output name. A
        // description without it is refused only when the output name is that of a folded card.
        folded = description.is_object() && description.contains("fold");
        if (folded)
            BuildFoldedCard(description, std::filesystem::path(specFile).parent_path(), foldedCard, &warnings);
        else if (IsFoldedCardName(files[1]))
            throw Error("fold: required for a folded card (" + files[1] + ")");
        else
            BuildCard(description, std::filesystem::path(specFile).parent_path(), card, &warnings);
    } catch (const Error& e) {
        // Errors in the description carry the spec file's name in front of the field path, e.g.
        // "spec.json: objects[2].font.size: ...".
        throw Failure{ExitUsage, specFile + ": " + e.what()};
    }
    // Warnings are printed only after the whole build succeeded. If the build fails, the warnings
    // gathered so far are dropped.
    for (const std::string& w : warnings)
        session.err << "morvaine-card: warning: " << specFile << ": " << w << '\n';
    // Only a failed save is the output file's fault, hence exit status 1 here against status 2 for
    // the description.
    try {
        if (folded)
            foldedCard.SaveToFile(files[1]);
        else
            card.SaveToFile(files[1]);
    } catch (const Error& e) {
        throw Failure{ExitCardError, e.what()};
    }
    return ExitOk;
}

void BuildMoreHelp(std::ostream& out)
{
    // The folded build help is followed by the name of each fold preset, one per line, indented by
    // two spaces.
    out << FoldedBuildHelp;
    for (const print::FoldPreset& p : print::FoldPresets())
        out << "  " << p.Name << '\n';
}

// The order here fixes the --face values 1 to 4. --face has lo and hi of 0 because it is a word
// option. --page ranges over 1..2, so its fallback of 0 marks it as not given.
constexpr const char* FaceWords[] = {"front", "inside-left", "inside-right", "back"};
// --bleed is -1 when not given.
constexpr OptionSpec RenderOptions[] = {{"--dpi", 1, 2400, 150},
                                       {"--quality", 1, 100, 90},
                                       {"--face", 0, 0, 0, FaceWords},
                                       {"--page", 1, 2, 0},
                                       {"--imposed", 0, 1, 0, {}, true},
                                       {"--faces", 0, 1, 0, {}, true},
                                       {"--fold-lines", 0, 1, 0, {}, true},
                                       {"--bleed", 0, 25, -1}};

// The fallback 0 lies below the range and means no --size.
constexpr OptionSpec ThumbnailOptions[] = {{"--size", 16, 1024, 0}};

// Commands are found here by exact name. mail is not in this table: RunCardTool dispatches it
// separately.
constexpr Command Commands[] = {
    {"info", InfoHelp, 1, {}, RunInfo},
    {"render", RenderHelp, 2, RenderOptions, RunRender},
    {"thumbnail", ThumbnailHelp, 2, ThumbnailOptions, RunThumbnail},
    {"build", BuildHelp, 2, {}, RunBuild, BuildMoreHelp},
};

std::string UsageHint(const char* command)
{
    return std::string("\nRun \"morvaine-card ") + command + " --help\" for its usage.";
}

int ParseOptionValue(const OptionSpec& spec, const std::string& text, const char* command)
{
    // Words are matched exactly and case-sensitively. The error lists every allowed word, in table
    // order.
    if (!spec.words.empty()) {
        std::string list;
        for (size_t i = 0; i < spec.words.size(); ++i) {
            if (text == spec.words[i])
                return int(i) + 1;
            list += (i ? ", " : "") + std::string(spec.words[i]);
        }
        throw Failure{ExitUsage, std::string(spec.name) + ": expected one of " + list + ", got \"" + text + "\"" +
                                     UsageHint(command)};
    }
    int value = 0;
    // from_chars accepts no leading '+' or whitespace. A partly parsed text such as "150x" fails
    // the end check, and a value too large for int gives result_out_of_range. "--dpi=-5" parses as
    // -5 and is then refused by the range check.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < spec.lo || value > spec.hi)
        throw Failure{ExitUsage, std::string(spec.name) + ": expected a whole number from " + std::to_string(spec.lo) +
                                     " to " + std::to_string(spec.hi) + ", got \"" + text + "\"" + UsageHint(command)};
    return value;
}

int RunCommand(Session& session, const Command& command, std::span<const std::string> args)
{
    // The first pass looks for --help or -h anywhere before "--". Help is then printed even when
    // the other arguments are wrong.
    for (const std::string& a : args) {
        if (a == "--")
            break;
        if (a == "--help" || a == "-h") {
            session.out << command.help;
            if (command.moreHelp)
                command.moreHelp(session.out);
            return ExitOk;
        }
    }
    std::vector<std::string> files;
    std::map<std::string, int> options;
    // Every option is filled with its fallback first, so the run function finds a value for every
    // name.
    for (const OptionSpec& spec : command.options)
        options[spec.name] = spec.fallback;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and any argument after "--" are file names.
        if (onlyFiles || a.size() < 2 || a[0] != '-') {
            files.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyFiles = true;
            continue;
        }
        const size_t eq = a.find('=');
        // Both "--dpi=300" and "--dpi 300" are accepted. Without '=', eq is npos and the whole
        // argument is the name.
        const std::string name = a.substr(0, eq);
        const auto spec = std::find_if(command.options.begin(), command.options.end(),
                                       [&](const OptionSpec& s) { return name == s.name; });
        if (spec == command.options.end())
            throw Failure{ExitUsage, std::string(command.name) + ": unknown option " + name + UsageHint(command.name)};
        if (spec->flag) {
            if (eq != std::string::npos)
                throw Failure{ExitUsage, name + ": takes no value" + UsageHint(command.name)};
            options[name] = 1;
            continue;
        }
        std::string value;
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value even when it begins with '-'. "--dpi
            // --quality" then fails as a bad number.
            value = args[++i];
        } else {
            throw Failure{ExitUsage, name + ": needs a value" + UsageHint(command.name)};
        }
        // A repeated option overwrites the earlier value, so the last one given counts.
        options[name] = ParseOptionValue(*spec, value, command.name);
    }
    // The count is checked only after every option is parsed, so option errors are reported first.
    if (files.size() != command.positionals)
        throw Failure{ExitUsage, std::string(command.name) + ": expected " + std::to_string(command.positionals) +
                                     " file name" + (command.positionals == 1 ? "" : "s") + ", got " +
                                     std::to_string(files.size()) + UsageHint(command.name)};
    for (const std::string& f : files)
        if (f.empty())
            throw Failure{ExitUsage, std::string(command.name) + ": empty file name" + UsageHint(command.name)};
    return command.run(session, files, options);
}

} // namespace

int64_t RenderPixels(int32_t cardUnits, int dpi)
{
    return CardPixels(cardUnits, dpi);
}

int RunCardTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // The Session stays in place for the whole run, the mail command included, and restores the
    // previous error handler on every return path.
    Session session(out, err);
    try {
        if (args.empty()) {
            err << ToolHelp;
            return ExitUsage;
        }
        const std::string& name = args[0];
        if (name == "--version") {
            out << "morvaine-card " << MORVAINE_VERSION << "\n";
            return ExitOk;
        }
        if (name == "--help" || name == "-h" || name == "help") {
            // Only the "help COMMAND" form looks at the second argument. "--help mail" prints the
            // general help.
            if (name == "help" && args.size() > 1) {
                if (args[1] == "mail") {
                    out << MailHelp;
                    return ExitOk;
                }
                for (const Command& c : Commands)
                    if (args[1] == c.name) {
                        out << c.help;
                        if (c.moreHelp)
                            c.moreHelp(out);
                        return ExitOk;
                    }
                throw Failure{ExitUsage, "unknown command \"" + args[1] + "\"; run \"morvaine-card --help\""};
            }
            out << ToolHelp;
            return ExitOk;
        }
        if (name == "mail")
            return RunMailCommand(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
        for (const Command& c : Commands)
            if (name == c.name)
                return RunCommand(session, c, std::span(args).subspan(1));
        throw Failure{ExitUsage, "unknown command \"" + name + "\"; run \"morvaine-card --help\""};
    } catch (const Failure& f) {
        if (!f.message.empty())
            err << "morvaine-card: " << f.message << '\n';
        return f.code;
    } catch (const std::bad_alloc&) {
        err << "morvaine-card: out of memory\n";
        return ExitCardError;
    } catch (const std::exception& e) {
        err << "morvaine-card: " << e.what() << '\n';
        return ExitCardError;
    }
}

} // namespace morvaine
