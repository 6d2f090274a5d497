// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/CardTool.h"

#include "document/CardPicture.h"
#include "document/FoldedCard.h"
#include "document/TextObject.h"
#include "export/PdfProbe.h"
#include "platform/Dib.h"
#include "platform/ScratchFolder.h"
#include "print/FoldPresets.h"
#include "print/ImposedSheet.h"
#include "print/Imposition.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

using namespace morvaine;
using morvaine::test::ReadBytes;
using morvaine::test::ScratchFolder;
using morvaine::test::WriteBytes;

namespace {

struct Result {
    int code;
    std::string out, err;
};

// Runs the tool in-process with string streams in place of stdout and stderr, so a test can check
// the exit code and the exact messages without starting a process.
Result Tool(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = RunCardTool(args, out, err);
    return {code, out.str(), err.str()};
}

// A tent with a coloured front and back and texts inside; the left inside
// face left out.
constexpr const char* Tent = R"({
  "fold": "half-top", "preset": "A6 folded from A5",
  "faces": {
    "front": {"background": {"color": "#C02020"},
              "objects": [{"text": ["Front"], "left": 100, "top": 120, "font": {"name": "DejaVu Sans", "size": 30}}]},
    "inside-right": {"objects": [{"text": ["With love"], "left": 200, "top": 300,
                                  "font": {"name": "DejaVu Sans", "size": 20}}]},
    "back": {"background": {"color": "#2020C0"}, "width": 740, "height": 525}
  }
})";

// Returns an empty string when both pictures match, otherwise the two sizes or the first differing
// pixel, scanning row by row from the top; checking it against "" makes a failure print where the
// pictures part.
std::string FirstDifference(const Dib& a, const Dib& b)
{
    // Sizes are compared first so the pixel loop below never reads past the edge of the smaller
    // picture.
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return std::to_string(a.Width()) + "x" + std::to_string(a.Height()) + " against " +
               std::to_string(b.Width()) + "x" + std::to_string(b.Height());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    // Reached only when the sizes agree and every pixel matched.
    return "";
}

} // namespace

// Builds the tent from the description, then checks what info reports, each render mode against
// the library's own drawing, and both thumbnail forms.
TEST(FoldedTool, BuildInfoRenderAndThumbnail)
{
    ScratchFolder dir;
    WriteBytes(dir / "tent.json", Tent);
    // The tent uses DejaVu Sans, and the build must leave the error stream empty.
    const Result build = Tool({"build", dir / "tent.json", dir / "tent.zivf"});
    ASSERT_EQ(build.code, ExitOk) << build.err;
    EXPECT_EQ(build.err, "");

    FoldedCard card;
    card.LoadFromFile(dir / "tent.zivf");
    // The description's "half-top" fold is read back as FoldKind::HalfTop.
    EXPECT_EQ(card.Kind(), FoldKind::HalfTop);
    // The A5 sheet's book panel, turned for a tent.
    EXPECT_EQ(card.Panel(), (Point{1480, 1050}));

    // info writes JSON to stdout, which is parsed rather than compared as text, so spacing and key
    // order do not matter.
    const Result info = Tool({"info", dir / "tent.zivf"});
    ASSERT_EQ(info.code, ExitOk) << info.err;
    const nlohmann::json j = nlohmann::json::parse(info.out);
    EXPECT_EQ(j["fold"], "half-top");
    EXPECT_EQ(j["panel"], nlohmann::json::parse("[1480, 1050]"));
    EXPECT_EQ(j["pages"], 2);
    // Faces are listed in a fixed order whether or not the description gave them, so the left-out
    // inside-left face still appears.
    ASSERT_EQ(j["faces"].size(), 4u);
    const char* keys[] = {"front", "inside-left", "inside-right", "back"};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(j["faces"][i]["face"], keys[i]);
    // Faces take the panel's size unless told otherwise; a left-out face is blank.
    EXPECT_EQ(j["faces"][0]["card"]["width"], 1480);
    // Object 0 of every face is its background (the right inside face's text is object 1), so a
    // left-out face holds only that one object.
    EXPECT_EQ(j["faces"][1]["card"]["objects"].size(), 1u);
    EXPECT_EQ(j["faces"][2]["card"]["objects"][1]["lines"][0], "With love");
    // The back keeps the width its description gave, not the panel's 1480.
    EXPECT_EQ(j["faces"][3]["card"]["width"], 740);

    // One face, as the card alone would be drawn.
    ASSERT_EQ(Tool({"render", dir / "tent.zivf", dir / "front.bmp", "--face", "front", "--dpi", "60"}).code, ExitOk);
    // The render of a single face must match RenderCardPicture of the same face at the same 60 dpi
    // pixel for pixel.
    EXPECT_EQ(FirstDifference(Dib::LoadFromFile(dir / "front.bmp"), RenderCardPicture(card.FaceCard(Face::Front), 60)),
              "");
    // Each side of the sheet: A5 paper, the faces laid out for folding.
    const print::Imposition imposition =
        print::Impose(FoldKind::HalfTop, card.Panel(), print::SheetFor(FoldKind::HalfTop, card.Panel(), {1480, 2100}));
    // Each row gives the extra options, the zero-based side the tool should draw, and whether fold
    // lines are expected.
    const struct {
        std::vector<std::string> options;
        size_t page;
        bool foldLines;
    } sides[] = {{{}, 0, false}, {{"--page", "1"}, 0, false}, {{"--page=2"}, 1, false}, {{"--fold-lines"}, 0, true}};
    for (const auto& side : sides) {
        // Every round writes over the same sheet.bmp, so each comparison sees only that round's
        // output.
        std::vector<std::string> args{"render", dir / "tent.zivf", dir / "sheet.bmp", "--dpi", "60"};
        args.insert(args.end(), side.options.begin(), side.options.end());
        const Result r = Tool(args);
        ASSERT_EQ(r.code, ExitOk) << r.err;
        const Dib sheet = Dib::LoadFromFile(dir / "sheet.bmp");
        EXPECT_EQ(sheet.Width(), 349); // trunc(1480 / 254 x 60)
        // The sheet is 2100 units tall: 2100 / 254 x 60 = 496.06, truncated to 496.
        EXPECT_EQ(sheet.Height(), 496);
        // The side number tags a failure so the row that broke can be told apart.
        EXPECT_EQ(FirstDifference(sheet, print::RenderImposedPage(card, imposition, side.page, 60, side.foldLines)), "")
            << side.page;
    }

    // The thumbnail a file manager asks for shows the front.
    ASSERT_EQ(Tool({"thumbnail", dir / "tent.zivf", dir / "thumb.bmp"}).code, ExitOk);
    // Without --size the thumbnail is the front face's own MakeThumbnail, pixel for pixel.
    EXPECT_EQ(FirstDifference(Dib::LoadFromFile(dir / "thumb.bmp"), card.FaceCard(Face::Front).MakeThumbnail()), "");
    ASSERT_EQ(Tool({"thumbnail", dir / "tent.zivf", dir / "big", "--size", "300"}).code, ExitOk);
    // The output name "big" has no extension, yet the file must start with the PNG signature,
    // whose bytes 1 to 3 spell "PNG".
    EXPECT_EQ(ReadBytes(dir / "big").substr(1, 3), "PNG");
}

// Each wrong description or option combination must end with its exit code and a message naming
// the field or option at fault, and must write no output file.
TEST(FoldedTool, MistakesAreNamed)
{
    ScratchFolder dir;
    WriteBytes(dir / "tent.json", Tent);
    // A built tent and a flat card give the render cases real inputs; broken.zivf starts like an
    // archive and then stops, for the damaged-archive case.
    ASSERT_EQ(Tool({"build", dir / "tent.json", dir / "tent.zivf"}).code, ExitOk);
    WriteBytes(dir / "flat.json", R"({"width": 500, "height": 400, "background": {"color": "#FFFFFF"}})");
    ASSERT_EQ(Tool({"build", dir / "flat.json", dir / "flat.ziv"}).code, ExitOk);
    WriteBytes(dir / "broken.zivf", "PK\x03\x04 and then nothing");

    // The counter gives each description its own file (d1.json, d2.json, ...), so building the
    // table does not overwrite one case's input with the next.
    int descriptions = 0;
    // The lambda writes its file while the table is built, before any case runs; every build
    // targets the same out.zivf, which is checked once at the end.
    const auto build = [&](const std::string& description) {
        const std::string file = dir / ("d" + std::to_string(++descriptions) + ".json");
        WriteBytes(file, description);
        return std::vector<std::string>{"build", file, dir / "out.zivf"};
    };
    // Each row holds a trace name, the arguments, the expected exit code and a piece of the
    // expected error text.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {"no fold for .zivf", build(R"({"width": 5, "height": 5, "background": {"color": "#FFFFFF"}})"), ExitUsage,
         "fold: required for a folded card"},
        {"unknown fold", build(R"({"fold": "tri", "panel": [5, 5]})"), ExitUsage, "fold: expected \"quarter\""},
        {"no panel", build(R"({"fold": "quarter"})"), ExitUsage, "panel: required"},
        {"preset of the other family", build(R"({"fold": "quarter", "preset": "A5 folded from A4"})"), ExitUsage,
         "preset: \"A5 folded from A4\" is not for this fold"},
        {"unknown face", build(R"({"fold": "quarter", "panel": [5, 5], "faces": {"inside": {}}})"), ExitUsage,
         "faces.inside: no such face"},
        {"field of a face",
         build(R"({"fold": "quarter", "panel": [500, 500],
                   "faces": {"back": {"objects": [{"text": ["x"], "font": {"size": -1}}]}}})"),
         ExitUsage, "faces.back.objects[0].font.size"},
        {"unknown top-level field", build(R"({"fold": "quarter", "panel": [5, 5], "flaps": 2})"), ExitUsage,
         "flaps: unknown field"},
        {"second side of a quarter-fold", {"render", dir / "q.zivf", dir / "x.png", "--page", "2"}, ExitUsage,
         "--page 2: a quarter-fold card is printed on one side only"},
        {"sheets and faces at once", {"render", dir / "tent.zivf", dir / "x.pdf", "--imposed", "--faces"}, ExitUsage,
         "give one of them"},
        {"faces as a picture", {"render", dir / "tent.zivf", dir / "x.png", "--faces"}, ExitUsage,
         "--imposed and --faces write a .pdf"},
        {"bleed of the sheet", {"render", dir / "tent.zivf", dir / "x.pdf", "--bleed", "3"}, ExitUsage,
         "--bleed: only the faces for a print shop (--faces)"},
        {"bleed too large", {"render", dir / "tent.zivf", dir / "x.pdf", "--faces", "--bleed", "26"}, ExitUsage,
         "--bleed: expected a whole number from 0 to 25"},
        {"a switch given a value", {"render", dir / "tent.zivf", dir / "x.pdf", "--faces=1"}, ExitUsage,
         "--faces: takes no value"},
        {"one side of the sheet as a pdf", {"render", dir / "tent.zivf", dir / "x.pdf", "--page", "2"}, ExitUsage,
         "--page: a .pdf holds every side"},
        {"one face and all faces", {"render", dir / "tent.zivf", dir / "x.pdf", "--face", "back", "--faces"},
         ExitUsage, "--face draws one face"},
        {"faces of a flat card", {"render", dir / "flat.ziv", dir / "x.pdf", "--faces"}, ExitUsage,
         "as are --imposed, --faces, --bleed and --fold-lines"},
        {"fold lines on the faces", {"render", dir / "tent.zivf", dir / "x.pdf", "--faces", "--fold-lines"},
         ExitUsage, "--fold-lines: only the printed sheet has folds"},
        {"face and page", {"render", dir / "tent.zivf", dir / "x.png", "--face", "back", "--page", "1"}, ExitUsage,
         "give one of them"},
        {"no such face", {"render", dir / "tent.zivf", dir / "x.png", "--face", "inside"}, ExitUsage,
         "--face: expected one of front, inside-left, inside-right, back, got \"inside\""},
        {"face of a flat card", {"render", dir / "flat.ziv", dir / "x.png", "--face", "front"}, ExitUsage,
         "--face and --page are for folded cards"},
        {"damaged archive", {"info", dir / "broken.zivf"}, ExitCardError,
         "\"" + dir / "broken.zivf" + "\" is damaged"},
    };
    // q.zivf is built after the table, which only holds its path, but before the loop, where the
    // quarter-fold case needs it.
    WriteBytes(dir / "q.json", R"({"fold": "quarter", "panel": [300, 400]})");
    ASSERT_EQ(Tool({"build", dir / "q.json", dir / "q.zivf"}).code, ExitOk);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = Tool(c.args);
        EXPECT_EQ(r.code, c.code);
        // The message is matched as a substring, so a row gives only the part that tells its case
        // apart.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Checked after every case, so a rejected render that left a file behind is caught at the
        // case that wrote it.
        EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
        EXPECT_FALSE(std::filesystem::exists(dir / "x.pdf"));
    }
    // No failing build may leave an output archive behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.zivf"));
}

// Checks the page count, page size and embedded fonts of PDF output with the pdfinfo and pdffonts
// tools.
TEST(FoldedTool, RendersThePrintedSheetsOrTheFacesAsPdf)
{
    // The checks need the poppler tools, so the test is skipped rather than failed where they are
    // absent.
    if (!morvaine::test::HavePoppler())
        GTEST_SKIP() << "poppler-utils is not installed";
    using morvaine::test::InfoField;
    using morvaine::test::Output;
    using morvaine::test::Quoted;
    ScratchFolder dir;
    WriteBytes(dir / "tent.json", Tent);
    ASSERT_EQ(Tool({"build", dir / "tent.json", dir / "tent.zivf"}).code, ExitOk);
    // PDF sizes are in points: 72 per inch over 25.4 mm per inch, about 2.835 points a millimetre.
    const double mm = 72 / 25.4;
    // With no option and with --imposed the result is the two-sided A5 sheet; --faces gives one
    // page per face with a default bleed of 3 mm on each edge (148 + 6 = 154, 105 + 6 = 111), and
    // --bleed=5 gives 158 x 115.
    const struct {
        std::vector<std::string> options;
        const char* pages;
        double width, height; // points
    } cases[] = {
        // The A5 sheet, its outside and inside.
        {{}, "2", 148 * mm, 210 * mm},
        {{"--imposed"}, "2", 148 * mm, 210 * mm},
        // The tent's 148 x 105 mm panel and 3 mm all round.
        {{"--faces"}, "4", 154 * mm, 111 * mm},
        {{"--faces", "--bleed", "0"}, "4", 148 * mm, 105 * mm},
        {{"--bleed=5", "--faces"}, "4", 158 * mm, 115 * mm},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"render", dir / "tent.zivf", dir / "card.pdf", "--dpi", "60"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // args[5] is the first option after the five fixed arguments, so the trace names the case;
        // the plain sheet row has none.
        SCOPED_TRACE(args.size() > 5 ? args[5] : "no option");
        const Result r = Tool(args);
        ASSERT_EQ(r.code, ExitOk) << r.err;
        const std::string info = "\n" + Output("pdfinfo " + Quoted(dir / "card.pdf"));
        EXPECT_EQ(InfoField(info, "Pages"), c.pages) << info;
        double w = 0, h = 0;
        // pdfinfo reports the size as "W x H pts"; both numbers must be read, and the test stops
        // here if they are not.
        ASSERT_EQ(std::sscanf(InfoField(info, "Page size").c_str(), "%lf x %lf pts", &w, &h), 2) << info;
        // A hundredth of a point allows for rounding in how the size is written out.
        EXPECT_NEAR(w, c.width, 0.01);
        EXPECT_NEAR(h, c.height, 0.01);
        // Text in the font it was set in, not a picture of it.
        EXPECT_NE(Output("pdffonts " + Quoted(dir / "card.pdf")).find("+DejaVuSans"), std::string::npos);
    }
}
