// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/CardTool.h"
#include "tools/CardBuilder.h"

#include "codecs/Codecs.h"
#include "codecs/TPMultiImage.h"
#include "document/ObjManager.h"
#include "document/TextObject.h"
#include "export/CardExport.h"
#include "platform/Dib.h"
#include "platform/ErrorDisplay.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <chrono>

// Runs a card command-line tool end to end and checks its exit codes, messages and output files.
// The CardTool fixture gives each test a fresh directory: SetUp creates it and TearDown deletes
// it. Run spawns the real executable with stdout and stderr captured into files and an optional
// file size limit. Build, RunCardTool, ExportCard and RenderPixels are called in-process where a
// test needs the built card or exact numbers. Several tests cap file size, remove the target
// folder or kill the child at random moments, then check that the earlier output file is still
// byte for byte whole.
extern char** environ;

using namespace morvaine;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// the stream fails and the two iterators start out equal.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Overwrites the file with the text as raw bytes; the stream is closed and flushed when the
// temporary is destroyed at the end of the statement.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Assembles a little-endian signed 32-bit value from four bytes. The top byte is widened to
// uint32_t before its shift into bit 31. For example, bytes 0x11 0x17 0x00 0x00 give 0x1711 =
// 5905.
int32_t I32At(const std::string& bytes, size_t at)
{
    return int32_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 |
                   uint32_t(uint8_t(bytes[at + 3])) << 24);
}

// Builds a 24-bit picture filled with one colour. A pelsPerMeter of 0 stores no resolution, which
// the tests treat as 72 dpi. 3937 is about 100 dpi (3937 x 0.0254 = 99.99).
Dib Solid(int w, int h, ColorRef color, int32_t pelsPerMeter = 0)
{
    Dib d(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d.SetPixel(x, y, color);
    d.XPelsPerMeter = d.YPelsPerMeter = pelsPerMeter;
    return d;
}

// One finished run. code is the exit status, or -1 when spawning failed or the child did not exit
// normally; out and err hold what the child wrote to stdout and stderr.
struct Result {
    int code;
    std::string out;
    std::string err;
};

class CardTool : public ::testing::Test {
  protected:
    // Directory of the running test. Pictures, descriptions and outputs go here, and relative
    // picture names in descriptions are resolved against it.
    std::string dir;

    void SetUp() override
    {
        // The test name and the process id keep runs from sharing a directory; remove_all clears
        // anything an earlier run left under the same name.
        dir = ::testing::TempDir() + "/cardtool-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
              "-" + std::to_string(getpid()); // two builds may test at once
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Absolute path of a file in the test's directory.
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Runs the real program, as a script would.
    // A file size limit stands in for a full disk; it holds for root too.
    Result Run(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) const
    {
        // Each run truncates these two files, so a Result only ever holds the output of its own
        // run.
        const std::string outFile = Path("stdout.txt"), errFile = Path("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // argv[0] is the executable path and the list ends with nullptr. The c_str pointers stay
        // valid because args outlives the spawn.
        std::vector<char*> argv{const_cast<char*>(MORVAINE_CARD_EXE)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The program starts with the system's default for SIGXFSZ, which
        // ends a process that writes past its limit.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t fileSize;
        sigemptyset(&fileSize);
        sigaddset(&fileSize, SIGXFSZ);
        // The set-default mask only takes effect together with the POSIX_SPAWN_SETSIGDEF flag
        // below. Without it the child would inherit the SIG_IGN the parent installs just before
        // spawning.
        posix_spawnattr_setsigdefault(&attributes, &fileSize);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        // The soft limit may not exceed the hard limit, so the request is clamped. With the
        // default RLIM_INFINITY this resolves to the current hard limit.
        limited.rlim_cur = std::min(fileSizeLimit, old.rlim_max);
        // The child inherits the lowered limit. The parent ignores SIGXFSZ while its own limit is
        // lowered, so a write of its own in that window cannot kill the test process.
        auto previous = std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limited);
        pid_t pid;
        const int rc = posix_spawn(&pid, MORVAINE_CARD_EXE, &actions, &attributes, argv.data(), environ);
        // Both the limit and the signal disposition are restored straight after the spawn, so only
        // the child keeps the low limit.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, previous);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns an error number rather than setting errno; any failure becomes the
        // -1 result that no test expects.
        if (rc != 0)
            return {-1, "", "spawn failed"};
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal reports -1. This is how the full-disk tests tell a handled
        // write error (exit 1) from death by SIGXFSZ.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(outFile), ReadText(errFile)};
    }

    // Builds in-process; the message of a description error, "" on success.
    std::string Build(const std::string& description, ObjManager& card) const
    {
        // Parses and builds without a process. Only the tool's Error is caught and turned into its
        // message; any other exception escapes and fails the test.
        try {
            BuildCard(ParseDescription(description), dir, card);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(CardTool, BuildInfoRenderThumbnail)
{
    // 100 x 50 pixels without a resolution: 72 dpi, so 352 x 176 card units.
    Solid(100, 50, Rgb(200, 100, 50)).SaveToFile(Path("bg.bmp"));
    // A 4 x 4 red PNG with an empty mask, so it is written without transparency.
    codecs::EncodePngFile(Solid(4, 4, Rgb(255, 0, 0)), Dib(), Path("dot.png"));
    // Columns 0 and 1 stay white and columns 2 and 3 become black. This gives the dot a mask whose
    // left half shows the picture and whose right half shows the card.
    Dib half = Solid(4, 4, Rgb(255, 255, 255));
    for (int y = 0; y < 4; ++y)
        half.SetPixel(2, y, 0), half.SetPixel(3, y, 0);
    half.SaveToFile(Path("half.bmp"));
    // A picture with transparency brings its own mask.
    Dib alpha = Solid(600, 300, Rgb(255, 255, 255)).ToMonochrome();
    alpha.SetPixel(0, 0, 0);
    codecs::EncodePngFile(Solid(600, 300, Rgb(0, 0, 255)), alpha, Path("wide.png"));
    // Four described objects, but info lists five, because the background is object 0. The third
    // object has neither width nor height, so its size comes from the picture's resolution.
    WriteText(Path("card.json"), R"({
        "background": {"picture": "bg.bmp"},
        "objects": [
            {"image": "dot.png", "mask": "half.bmp", "left": 20, "top": 20, "width": 100, "height": 100},
            {"image": "wide.png", "left": 400},
            {"text": ["Hi", ""], "arrangement": "vertical",
             "font": {"name": "Liberation Sans", "size": 10, "bold": true, "underline": true, "color": "#102030"}},
            {"text": ["Fit"], "font": {"name": "Liberation Sans"}, "left": 200, "top": 100, "width": 100, "height": 50}
        ]})");
    // Each command below reads the card file written here.
    const Result build = Run({"build", Path("card.json"), Path("card.ziv")});
    ASSERT_EQ(build.code, 0) << build.err;
    EXPECT_EQ(build.err, "");

    // rfind at position 0 is a prefix test. It fixes both the key order and the absence of spaces.
    const Result info = Run({"info", Path("card.ziv")});
    ASSERT_EQ(info.code, 0) << info.err;
    // Keys in the documented order, compact, one line.
    EXPECT_EQ(
        info.out.rfind(R"({"width":352,"height":176,"thumbnail":[150,75],"objects":[{"kind":"image","left":0,)", 0), 0u)
        << info.out;
    // The JSON ends in exactly one newline.
    EXPECT_EQ(info.out.back(), '\n');
    const json j = json::parse(info.out);
    const json& objects = j["objects"];
    // Five entries: the background plus the four described objects.
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[0], json::parse(R"({"kind":"image","left":0,"top":0,"width":352,"height":176,
                                           "picture":[100,50,24],"mask":null})"));
    EXPECT_EQ(objects[1], json::parse(R"({"kind":"image","left":20,"top":20,"width":100,"height":100,
                                           "picture":[4,4,24],"mask":[4,4]})"));
    // 600 x 300 pixels at the editor's 300 pixels per inch.
    EXPECT_EQ(objects[2], json::parse(R"({"kind":"image","left":400,"top":0,"width":507,"height":253,
                                           "picture":[600,300,24],"mask":[600,300]})"));

    TextObject measured;
    measured.Lines = {"Hi", ""};
    measured.Font.Name = "Liberation Sans";
    measured.Font.Size = 10;
    // The style bits combine to 5, the value expected in the info output below.
    measured.Font.Style = fsBold | fsUnderline;
    measured.Arrangement = ArrangeVertical;
    const TextBlock block = MeasureTextBlock(measured);
    // Measurement is in 96-dpi pixels, and card units are 1/254 inch. The expected size converts
    // pixels to units the same way and truncates.
    EXPECT_EQ(objects[3]["width"], int(block.Width / 96.0 * 254));
    EXPECT_EQ(objects[3]["height"], int(block.Height / 96.0 * 254));
    EXPECT_EQ(objects[3]["lines"], json::parse(R"(["Hi",""])"));
    // #102030 is stored with red in the low byte: 0x10 | 0x20 << 8 | 0x30 << 16 = 3153936.
    EXPECT_EQ(objects[3]["font"], json::parse(R"({"name":"Liberation Sans","size":10,"style":5,"color":3153936})"));
    // The arrangement name "vertical" is stored as 3.
    EXPECT_EQ(objects[3]["arrangement"], 3);

    TextObject fitted;
    fitted.Lines = {"Fit"};
    fitted.Font.Name = "Liberation Sans";
    // The box is 100 x 50 units, and fitting picks a font size so the text fits it.
    FitTextToSize(fitted, 100, 50);
    // The fitted size must differ from 12, so that matching sizes below show fitting changed the
    // size.
    ASSERT_NE(fitted.Font.Size, 12);
    EXPECT_EQ(objects[4]["font"]["size"], fitted.Font.Size);
    EXPECT_EQ(objects[4]["width"], fitted.Width);
    EXPECT_EQ(objects[4]["height"], fitted.Height);
    EXPECT_EQ(objects[4]["left"], 200);

    // 352 x 176 units: trunc(352 / 254 x N) by trunc(176 / 254 x N).
    const struct {
        const char* name;
        std::vector<std::string> options;
        int width, height;
    } renders[] = {
        {"r.bmp", {"--dpi", "150"}, 207, 103},
        {"r.PNG", {"--dpi=96"}, 133, 66},
        {"r.jpeg", {"--quality", "40"}, 207, 103},
    };
    // For 352 x 176 units at 150 dpi: 352 / 254 x 150 = 207.9 gives 207, and 176 / 254 x 150 =
    // 103.9 gives 103. At 96 dpi it is 133 x 66. The JPEG case gives no --dpi yet also yields 207
    // x 103. "r.PNG" shows the extension is matched without regard to case.
    for (const auto& r : renders) {
        std::vector<std::string> args{"render", Path("card.ziv"), Path(r.name)};
        args.insert(args.end(), r.options.begin(), r.options.end());
        const Result render = Run(args);
        ASSERT_EQ(render.code, 0) << r.name << render.err;
        TPMultiImage image;
        image.LoadFromFile(Path(r.name));
        EXPECT_EQ(image.Picture().Width(), r.width) << r.name;
        EXPECT_EQ(image.Picture().Height(), r.height) << r.name;
    }
    const std::string bmp = ReadText(Path("r.bmp"));
    // In a BMP header, offset 28 holds bits per pixel, and offsets 38 and 42 hold horizontal and
    // vertical pixels per metre.
    EXPECT_EQ(bmp[28], 24);
    // 150 / 0.0254 = 5905.5, truncated to 5905 pixels per metre.
    EXPECT_EQ(I32At(bmp, 38), 5905); // trunc(150 / 0.0254)
    EXPECT_EQ(I32At(bmp, 42), 5905);
    const Dib rendered = Dib::FromBmp(std::span(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size()));
    // Scale 176/103: card (x, y) lies at about (x, y) x 0.585 pixels.
    EXPECT_EQ(rendered.GetPixel(194, 93), Rgb(200, 100, 50));
    // (23, 35) is about card (39, 60), inside the dot's left half (card x 20 to 70), where the
    // mask is white.
    EXPECT_EQ(rendered.GetPixel(23, 35), Rgb(255, 0, 0)) << "white half of the mask shows the picture";
    // (58, 35) is about card (99, 60), inside the right half (card x 70 to 120), where the mask is
    // black.
    EXPECT_EQ(rendered.GetPixel(58, 35), Rgb(200, 100, 50)) << "black half lets the card through";

    // A thumbnail is 150 x 75, the size info reported, whatever the format.
    for (const char* name : {"t.bmp", "t.png"}) {
        const Result thumb = Run({"thumbnail", Path("card.ziv"), Path(name)});
        ASSERT_EQ(thumb.code, 0) << name << thumb.err;
        TPMultiImage image;
        image.LoadFromFile(Path(name));
        EXPECT_EQ(image.Picture().Width(), 150) << name;
        EXPECT_EQ(image.Picture().Height(), 75) << name;
    }
}

TEST_F(CardTool, ExitStatusAndMessages)
{
    // 4000 x 100 units: 37795 pixels wide at 2400 dpi, 0 high at 1 dpi.
    ObjManager card;
    // This card backs every rendering case below. At 2400 dpi: 4000 / 254 x 2400 = 37795.3 and 100
    // / 254 x 2400 = 944.9, so 37795 x 944. At 1 dpi it is 15 x 0.
    ASSERT_EQ(Build(R"({"width":4000,"height":100,"background":{"color":"#FFFFFF"}})", card), "");
    ASSERT_NO_THROW(card.SaveToFile(Path("c.ziv")));
    WriteText(Path("plain.txt"), "just some text, long enough to fill a card file header and then some more");
    WriteText(Path("syntax.json"), R"({"width": 10,)");
    // 1e400 is beyond what a double can hold, so the JSON parser cannot represent it.
    WriteText(Path("huge.json"), R"({"width":1e400,"height":10,"background":{"color":"#000000"}})");
    const std::string bg = R"("width":10,"height":10,"background":{"color":"#000000"})";
    // A name of 300 'a' characters plus ".png" is too long for one path component.
    WriteText(Path("long.json"), "{" + bg + R"(,"objects":[{"image":")" + std::string(300, 'a') + R"(.png"}]})");
    WriteText(Path("nul.json"), "{" + bg + R"(,"objects":[{"image":"dot.bmp\u0000.bmp"}]})");
    Solid(2, 2, Rgb(10, 20, 30), 3937).SaveToFile(Path("dot.bmp"));
    WriteText(
        Path("field.json"),
        R"({"width":10,"height":10,"background":{"color":"#000000"},"objects":[{"text":["a"],"font":{"size":0}}]})");
    // Exit code 0 is success, 2 is a usage or description error, and 1 is a failure to read or
    // write a file.
    const std::string c = Path("c.ziv");
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says; // in stdout on success, else in stderr
    } cases[] = {
        {{"--help"}, 0, "Usage: morvaine-card COMMAND"},
        {{"--version"}, 0, "morvaine-card " MORVAINE_TEST_VERSION "\n"},
        {{"info", "--help"}, 0, "Usage: morvaine-card info CARD"},
        {{"render", "-h"}, 0, "--quality Q"},
        {{"thumbnail", "--help"}, 0, "Usage: morvaine-card thumbnail"},
        {{"build", "--help"}, 0, "\"arrangement\""},
        {{}, 2, "Usage: morvaine-card"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"info"}, 2, "info: expected 1 file name, got 0"},
        {{"info", c, c}, 2, "expected 1 file name, got 2"},
        {{"info", Path("missing.ziv")}, 1, "missing.ziv"},
        {{"info", Path("plain.txt")}, 1, "plain.txt: not a card file"},
        {{"thumbnail", Path("plain.txt"), Path("t.png")}, 1, "not a card file"},
        {{"render", Path("plain.txt"), Path("r.png")}, 1, "not a card file"},
        {{"render", c, Path("r.gif")}, 2, ".bmp, .png, .jpg, .jpeg or .pdf"},
        {{"thumbnail", c, Path("t.pdf")}, 2, "t.pdf: the picture type is taken from the extension: .bmp or .png"},
        {{"render", c, Path("r.bmp"), "--dpi", "0"}, 2, "--dpi: expected a whole number from 1 to 2400, got \"0\""},
        {{"render", c, Path("r.bmp"), "--dpi", "15x"}, 2, "--dpi: expected a whole number"},
        {{"render", c, Path("r.bmp"), "--dpi"}, 2, "--dpi: needs a value"},
        {{"render", c, Path("r.jpg"), "--quality=101"}, 2, "--quality: expected a whole number from 1 to 100"},
        {{"render", c, Path("r.bmp"), "--zoom", "2"}, 2, "unknown option --zoom"},
        {{"render", c, Path("r.bmp"), "--dpi", "2400"}, 2, "37795 x 944 pixels, more than 32768 on a side"},
        {{"render", c, Path("r.bmp"), "--dpi", "1"}, 2, "15 x 0 pixels; raise --dpi"},
        {{"render", c, Path("no/such/folder/r.bmp"), "--dpi", "10"}, 1, "r.bmp"},
        {{"thumbnail", c, Path("t.jpg")}, 2, ".bmp or .png"},
        {{"build", Path("syntax.json"), Path("o.ziv")}, 2, "syntax.json: parse error at line 1"},
        {{"build", Path("field.json"), Path("o.ziv")},
         2,
         "field.json: objects[0].font.size: expected a positive integer"},
        {{"build", Path("none.json"), Path("o.ziv")}, 2, "none.json"},
        {{"build", Path("huge.json"), Path("o.ziv")}, 2, "huge.json: width: the number 1e400 is out of range"},
        {{"build", Path("long.json"), Path("o.ziv")},
         2,
         "long.json: objects[0].image: the file name is too long for this system"},
        {{"build", Path("nul.json"), Path("o.ziv")},
         2,
         "nul.json: objects[0].image: a file name may not contain a NUL character"},
        {{"build", Path("field.json")}, 2, "build: expected 2 file names, got 1"},
    };
    for (const auto& t : cases) {
        std::string shown;
        for (const std::string& a : t.args)
            shown += a + " ";
        const Result r = Run(t.args);
        EXPECT_EQ(r.code, t.code) << shown << r.err;
        // Success messages are searched in stdout and failure messages in stderr.
        EXPECT_NE((t.code == 0 ? r.out : r.err).find(t.says), std::string::npos) << shown << "\n" << r.out << r.err;
        if (t.code != 0) {
            // A failure writes nothing to stdout, so scripts reading stdout see no partial result.
            EXPECT_EQ(r.out, "") << shown;
        }
    }
    // No failing build case created its output file.
    EXPECT_FALSE(fs::exists(Path("o.ziv")));

    // A face that is not installed still builds, with a warning.
    WriteText(Path("face.json"), R"({"width":10,"height":10,"background":{"color":"#000000"},
                                     "objects":[{"text":["a"],"font":{"name":"No Such Face"}}]})");
    // An unknown font name is only a warning: the exit code stays 0 and the warning names the
    // description file and the field.
    const Result face = Run({"build", Path("face.json"), Path("face.ziv")});
    EXPECT_EQ(face.code, 0);
    EXPECT_NE(face.err.find("warning: " + Path("face.json") +
                            ": objects[0].font.name: \"No Such Face\" is not an installed font"),
              std::string::npos)
        << face.err;

    // A save that fails is a card-file error, reported with the file's name.
    WriteText(Path("ok.json"), R"({"width":10,"height":10,"background":{"color":"#000000"}})");
    // The description is valid but the folder does not exist. This gives exit 1, the file error,
    // not 2.
    const Result save = Run({"build", Path("ok.json"), Path("no/such/folder/o.ziv")});
    EXPECT_EQ(save.code, 1);
    EXPECT_NE(save.err.find("o.ziv"), std::string::npos) << save.err;
}

TEST_F(CardTool, DescriptionErrorsNameTheField)
{
    // A valid size and background colour that the object cases below build on.
    const std::string bg = R"("width":10,"height":10,"background":{"color":"#102030"})";
    const struct {
        std::string description;
        std::string message; // the error starts with it
    } cases[] = {
        {"[]", "(top level): expected an object"},
        {R"({"width":10,"height":10})", "background: required"},
        {R"({"width":10,"height":10,"background":{"color":"#12345"}})",
         "background.color: expected a colour as \"#RRGGBB\""},
        {R"({"width":10,"height":10,"background":{"color":"#12345G"}})", "background.color: expected a colour"},
        {R"({"width":10,"height":10,"background":{"color":"#123456","picture":"x.bmp"}})",
         "background: expected either"},
        {R"({"width":10,"background":{"color":"#123456"}})", "height: required with a background colour"},
        {R"({"width":0,"height":10,"background":{"color":"#123456"}})", "width: expected a positive integer"},
        {R"({"width":3000000000,"height":10,"background":{"color":"#123456"}})", "width: must be at most 2147483647"},
        {R"({"size":3,)" + bg + "}", "size: unknown field"},
        {"{" + bg + R"(,"objects":{}})", "objects: expected an array"},
        {"{" + bg + R"(,"objects":[{"text":["a"]},{"text":["b"]},{"text":["c"],"font":{"size":-3}}]})",
         "objects[2].font.size: expected a positive integer"},
        {"{" + bg + R"(,"objects":[{"text":["a"],"font":{"size":40000}}]})",
         "objects[0].font.size: must be at most 32767"},
        {"{" + bg + R"(,"objects":[{"text":["a"],"font":{"bold":"yes"}}]})",
         "objects[0].font.bold: expected true or false"},
        {"{" + bg + R"(,"objects":[{"text":["a"],"font":{"color":"red"}}]})",
         "objects[0].font.color: expected a colour"},
        {"{" + bg + R"(,"objects":[{"text":["a"],"colour":"#000000"}]})", "objects[0].colour: unknown field"},
        {"{" + bg + R"(,"objects":[{"left":3}]})", "objects[0]: expected either an \"image\" or a \"text\" field"},
        {"{" + bg + R"(,"objects":[{"text":["a"],"image":"x.png"}]})", "objects[0]: expected either"},
        {"{" + bg + R"(,"objects":[7]})", "objects[0]: expected an object"},
        {"{" + bg + R"(,"objects":[{"text":["a"],"width":100}]})",
         "objects[0].height: required together with \"width\""},
        {"{" + bg + R"(,"objects":[{"text":["a"],"arrangement":"middle"}]})",
         "objects[0].arrangement: expected \"left\""},
        {"{" + bg + R"(,"objects":[{"text":[]}]})", "objects[0].text: expected a non-empty array of lines"},
        {"{" + bg + R"(,"objects":[{"text":"a"}]})", "objects[0].text: expected a non-empty array"},
        {"{" + bg + R"(,"objects":[{"text":["a",3]}]})", "objects[0].text[1]: expected a string"},
        {"{" + bg + R"(,"objects":[{"text":["a\nb"]}]})", "objects[0].text[0]: a line may not contain a line break"},
        {"{" + bg + R"(,"objects":[{"text":["a"],"left":2.5}]})", "objects[0].left: expected an integer"},
        {"{" + bg + R"(,"objects":[{"text":["a"],"left":2,"center_x":5}]})",
         "objects[0].center_x: cannot be given together with \"left\""},
        {"{" + bg + R"(,"objects":[{"text":["a"],"center_y":1.5}]})", "objects[0].center_y: expected an integer"},
        {"{" + bg + R"(,"objects":[{"image":"missing.png"}]})", "objects[0].image: "},
        {"{" + bg + R"(,"objects":[{"image":"."}]})", "objects[0].image: expected the name of a picture file"},
        // Numbers no double holds, named by their field wherever they stand.
        {R"({"width":1e400,"height":10,"background":{"color":"#123456"}})",
         "width: the number 1e400 is out of range"},
        {"{" + bg + R"(,"objects":[{"text":["a"]},{"text":["b"],"font":{"size":-1e999}}]})",
         "objects[1].font.size: the number -1e999 is out of range"},
        {"{" + bg + R"(,"objects":[{"text":["a"]},{"text":["b",[1,2e308]]}]})",
         "objects[1].text[1][1]: the number 2e308 is out of range"},
        {"1e400", "(top level): the number 1e400 is out of range"},
        // A name the system would cut at its NUL or refuse as too long.
        {"{" + bg + R"(,"objects":[{"image":"dot.bmp\u0000.bmp"}]})",
         "objects[0].image: a file name may not contain a NUL character"},
        {"{" + bg + R"(,"objects":[{"image":"dot.bmp","mask":"dot.bmp\u0000x.png"}]})",
         "objects[0].mask: a file name may not contain a NUL character"},
        {R"({"background":{"picture":"dot.bmp\u0000.bmp"}})",
         "background.picture: a file name may not contain a NUL character"},
        {"{" + bg + R"(,"objects":[{"image":")" + std::string(300, 'a') + R"(.png"}]})",
         "objects[0].image: the file name is too long for this system"},
        {"{" + bg + R"(,"objects":[{"text":["a"],"font":{"name":"Arial\u0000 Black"}}]})",
         "objects[0].font.name: a font name may not contain a NUL character"},
    };
    // The picture before the NUL, which such a name used to load.
    Solid(2, 2, Rgb(10, 20, 30), 3937).SaveToFile(Path("dot.bmp"));
    // Each case builds into a fresh card. Only the start of the message is compared, because some
    // messages go on with details the test does not fix.
    for (const auto& t : cases) {
        ObjManager card;
        const std::string message = Build(t.description, card);
        EXPECT_EQ(message.substr(0, t.message.size()), t.message) << t.description << "\n -> " << message;
    }

    // 255 objects fit on a card; one more is refused before anything is built.
    json description = json::parse("{" + bg + "}");
    // 255 text objects with explicit sizes; the card count is 256 because the background is
    // counted too.
    description["objects"] = json::array();
    for (int i = 0; i < 255; ++i)
        description["objects"].push_back({{"text", {"x"}}, {"width", 50}, {"height", 20}});
    ObjManager card;
    // BuildCard is fed the JSON value directly, without ParseDescription, so the limit is enforced
    // by the builder itself.
    BuildCard(description, dir, card);
    EXPECT_EQ(card.Count(), 256);
    // The 256th described object pushes the total past the limit.
    description["objects"].push_back({{"text", {"x"}}});
    try {
        BuildCard(description, dir, card);
        ADD_FAILURE() << "256 objects accepted";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "objects: a card holds at most 255 objects, got 256");
    }
}

TEST_F(CardTool, CardSizeFromBackground)
{
    // 100 x 50 pixels with no resolution is read as 72 dpi: 100 / 72 x 254 = 352.8 and 50 / 72 x
    // 254 = 176.4, giving 352 x 176.
    Solid(100, 50, Rgb(1, 2, 3)).SaveToFile(Path("plain.bmp"));
    Solid(100, 50, Rgb(1, 2, 3), 11811).SaveToFile(Path("300dpi.bmp")); // LoadPicture truncates to 299 dpi
    // 600 x 300 pixels with no resolution come out as 507 x 253. This is the 300-pixels-per-inch
    // size, 508 x 254, less one after truncation.
    codecs::EncodePngFile(Solid(600, 300, Rgb(1, 2, 3)), Dib(), Path("nores.png"));
    // 3000 pixels per metre: 100 / 3000 m is 0.0333 m, which is 333 units at 1/254 inch.
    codecs::EncodePngFile(Solid(100, 100, Rgb(1, 2, 3), 3000), Dib(), Path("res.png"));
    const struct {
        std::string description;
        int width, height;
    } cases[] = {
        {R"({"background":{"picture":"plain.bmp"}})", 352, 176},
        {R"({"background":{"picture":"300dpi.bmp"}})", 84, 42},
        {R"({"background":{"picture":"nores.png"}})", 507, 253},
        {R"({"background":{"picture":"res.png"}})", 333, 333},
        {R"({"width":500,"background":{"picture":"plain.bmp"}})", 500, 176},
        {R"({"width":500,"height":700,"background":{"picture":"nores.png"}})", 500, 700},
        {R"({"width":500,"height":700,"background":{"color":"#336699"}})", 500, 700},
    };
    // A given width or height overrides only that side, and the other side still comes from the
    // picture. A colour background needs both. The background is the card's only object, hence the
    // count of 1.
    for (const auto& t : cases) {
        ObjManager card;
        ASSERT_EQ(Build(t.description, card), "") << t.description;
        EXPECT_EQ(card.CardWidth(), t.width) << t.description;
        EXPECT_EQ(card.CardHeight(), t.height) << t.description;
        EXPECT_EQ(card.Count(), 1);
    }
    ObjManager card;
    ASSERT_EQ(Build(R"({"width":5,"height":5,"background":{"color":"#336699"}})", card), "");
    // A colour background is stored as a picture filled with that colour.
    EXPECT_EQ(card.Background().Picture.GetPixel(0, 0), Rgb(0x33, 0x66, 0x99));
}

TEST_F(CardTool, ExportsOntoAFullDiskKeepTheOldFile)
{
    ObjManager card;
    ImageObject background;
    // A 400 x 600 picture shown at 1000 x 1500 units. At 150 dpi that is 590 x 885 pixels, and at
    // 300 dpi 1181 x 1771.
    background.Picture = Solid(400, 600, Rgb(200, 120, 40));
    background.Width = 1000;
    background.Height = 1500;
    card.SetBackground(std::move(background));
    ASSERT_NO_THROW(card.SaveToFile(Path("card.ziv")));
    for (const char* name : {"out.png", "out.bmp", "out.jpg"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(Run({"render", Path("card.ziv"), Path(name), "--dpi", "150"}).code, 0);
        const std::string before = ReadText(Path(name));
        // The larger 300-dpi image cannot fit under the 8192-byte limit, so the write fails part
        // way.
        const Result full = Run({"render", Path("card.ziv"), Path(name), "--dpi", "300"}, 8192);
        EXPECT_EQ(full.code, 1) << "a write error, not death by a signal";
        EXPECT_NE(full.err.find(Path(name)), std::string::npos) << full.err;
        // The earlier 150-dpi output survives byte for byte.
        EXPECT_EQ(ReadText(Path(name)), before);
    }
    // Any entry whose name starts with a dot counts as a leftover file and fails the test.
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
}

// A card built onto a full disk or into a folder that has gone: the old card
// stays, the message names the file and the reason, nothing is left behind.
TEST_F(CardTool, BuildOntoAFullDiskOrAGoneFolderKeepsTheOldCard)
{
    // Rows are 900 bytes, three per 24-bit pixel. The linear congruential sequence fills them with
    // pseudo-random bytes that compress poorly, so the card from big.json stays large. A fixed
    // seed makes every run use the same picture.
    Dib noise(300, 300, 24);
    uint32_t seed = 28;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 900; ++x)
            noise.Row(y)[x] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    noise.SaveToFile(Path("noise.bmp"));
    WriteText(Path("small.json"), R"({"width": 500, "height": 400, "background": {"color": "#336699"}})");
    WriteText(Path("big.json"), R"({"background": {"picture": "noise.bmp"}, "objects": [{"image": "noise.bmp"}]})");
    ASSERT_EQ(Run({"build", Path("small.json"), Path("card.ziv")}).code, 0);
    const std::string before = ReadText(Path("card.ziv"));

    // 16384 bytes is too little for big.json's card, so this build fails with a write error.
    const Result full = Run({"build", Path("big.json"), Path("card.ziv")}, 16384);
    EXPECT_EQ(full.code, 1) << "a write error, not death by a signal";
    EXPECT_NE(full.err.find(Path("card.ziv")), std::string::npos) << full.err;
    // The message carries the system's text for the failed write, as well as the card's path.
    EXPECT_NE(full.err.find("File too large"), std::string::npos) << full.err;
    EXPECT_EQ(ReadText(Path("card.ziv")), before);

    const Result gone = Run({"build", Path("big.json"), Path("gone/card.ziv")});
    EXPECT_EQ(gone.code, 1);
    EXPECT_NE(gone.err.find(Path("gone/card.ziv")), std::string::npos) << gone.err;
    EXPECT_NE(gone.err.find("No such file or directory"), std::string::npos) << gone.err;
    // The missing folder is not created by the failed build.
    EXPECT_FALSE(fs::exists(Path("gone")));
    for (const auto& entry : fs::directory_iterator(dir))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
}

// The tool killed at random moments while it builds over an existing card:
// the old card or the new one, whole, every time.
TEST_F(CardTool, KilledWhileSavingLeavesAWholeCard)
{
    // A larger noise picture than the previous test uses, so a build takes long enough to be
    // interrupted in the middle.
    Dib noise(1000, 800, 24);
    uint32_t seed = 5;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 3000; ++x)
            noise.Row(y)[x] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    noise.SaveToFile(Path("noise.bmp"));
    WriteText(Path("a.json"), R"({"width": 500, "height": 400, "background": {"color": "#336699"}})");
    WriteText(Path("b.json"), R"({"background": {"picture": "noise.bmp"}, "objects": [{"image": "noise.bmp"}]})");
    // Reference bytes for the cards built from a.json and b.json. The comparisons below rely on
    // each build producing the same bytes every time.
    std::string bytes[2];
    for (int i = 0; i < 2; ++i) {
        const std::string spec = Path(i == 0 ? "a.json" : "b.json");
        ASSERT_EQ(Run({"build", spec, Path("ref.ziv")}).code, 0);
        bytes[i] = ReadText(Path("ref.ziv"));
    }
    fs::remove(Path("ref.ziv"));
    // The measured build time sets the range of kill delays.
    const auto timed = std::chrono::steady_clock::now();
    ASSERT_EQ(Run({"build", Path("b.json"), Path("card.ziv")}).code, 0);
    const long buildMicros =
        long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - timed).count());

    std::mt19937 random(28);
    // Delays run up to 1.5 times a full build, so some kills land after the save has finished and
    // others during it.
    std::uniform_int_distribution<long> delay(0, buildMicros * 3 / 2);
    int current = 1, rounds = 0, replaced = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // At most 100 rounds or 10 seconds. Each round starts a build of the card that is not
    // currently saved.
    for (; rounds < 100 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        const int next = 1 - current;
        const std::string spec = Path(next == 0 ? "a.json" : "b.json"), out = Path("card.ziv");
        std::vector<char*> argv{const_cast<char*>(MORVAINE_CARD_EXE), const_cast<char*>("build"),
                                const_cast<char*>(spec.c_str()), const_cast<char*>(out.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stderr goes to /dev/null; stdout is inherited from the test.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, MORVAINE_CARD_EXE, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        usleep(useconds_t(delay(random)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Death by the signal or exit 0 are both fine; only a nonzero exit fails the test.
        ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "the build failed in round " << rounds;
        const std::string now = ReadText(out);
        // The file must equal either the current or the next card in full; anything else is a
        // partial or mixed write.
        ASSERT_TRUE(now == bytes[current] || now == bytes[next]) << "a mixed or cut card in round " << rounds;
        if (now == bytes[next]) {
            current = next;
            ++replaced;
        }
    }
    // At least one build completed before its kill, and at least one kill came before the save.
    EXPECT_GT(replaced, 0);
    EXPECT_LT(replaced, rounds);
    ObjManager loaded;
    // The card left at the end must still load.
    EXPECT_TRUE(loaded.LoadFromFile(Path("card.ziv")));
}

TEST_F(CardTool, TheToolAndTheEditorExportTheSameBytes)
{
    ObjManager card;
    Dib picture = Solid(40, 60, Rgb(200, 120, 40));
    for (int i = 0; i < 40; ++i)
        picture.SetPixel(i, i, Rgb(uint8_t(6 * i), 0, 255));
    ImageObject background;
    background.Picture = std::move(picture);
    card.SetBackground(std::move(background));
    card.SetCardSize(1000, 1500);
    auto text = std::make_unique<TextObject>();
    text->Lines = {"Hello"};
    text->Font.Name = "DejaVu Sans";
    text->Left = text->Top = 100;
    text->SetSize(400, 100);
    card.Add(std::move(text));
    ASSERT_NO_THROW(card.SaveToFile(Path("card.ziv")));
    // The card as the editor holds it after opening the file.
    ObjManager opened;
    // The editor exports from the card as loaded from the file, the same input the tool's render
    // reads.
    ASSERT_TRUE(opened.LoadFromFile(Path("card.ziv")));
    TPMultiImage io;
    // Same rule for the extension in both; JPEG's settings are each its own.
    for (const char* ext : {".bmp", ".png", ".PNG", ".jpeg", ".JPG", ".pdf"}) {
        SCOPED_TRACE(ext);
        const std::string editor = Path(std::string("editor") + ext), tool = Path(std::string("tool") + ext);
        ExportCard(opened, editor, io);
        const Result render = Run({"render", Path("card.ziv"), tool});
        ASSERT_EQ(render.code, 0) << render.err;
        if (ExportFormatOf(editor) == ExportFormat::Jpeg) {
            // JPEG output is only checked for its start-of-image marker, FF D8 FF.
            EXPECT_EQ(ReadText(editor).substr(0, 3), "\xFF\xD8\xFF");
            EXPECT_EQ(ReadText(tool).substr(0, 3), "\xFF\xD8\xFF");
        } else {
            const std::string bytes = ReadText(editor);
            EXPECT_GT(bytes.size(), 100u);
            // A PDF states when it was made; the rest is the same.
            auto undated = [](std::string pdf) {
                // Erases from "/CreationDate (" up to the closing ')' and keeps the ')'. A file
                // without the key, such as a BMP or PNG, is returned unchanged.
                const size_t at = pdf.find("/CreationDate (");
                return at == std::string::npos ? pdf : pdf.erase(at, pdf.find(')', at) - at);
            };
            EXPECT_EQ(undated(bytes), undated(ReadText(tool)));
        }
    }
}

TEST_F(CardTool, TextCentredOnAPoint)
{
    // Whatever size the text comes out, its middle lands on the point, with
    // its own font size or with one fitted to a box.
    const std::string bg = R"("width":2000,"height":1000,"background":{"color":"#FFFFFF"})";
    // The first variant gives a font size; the second gives a 900 x 200 box, so the size is
    // fitted.
    for (const std::string size : {R"("font":{"name":"DejaVu Sans","size":30})", R"("width":900,"height":200)"}) {
        ObjManager card;
        ASSERT_EQ(Build("{" + bg + R"(,"objects":[{"text":["Happy","Birthday to you"],"center_x":1000,"center_y":400,)" +
                            size + "}]}",
                        card),
                  "");
        // Item 0 is the background, so the text is item 1.
        const CardObject& text = *card.Item(1);
        EXPECT_GT(text.Width, 100) << size;
        // Width / 2 is integer division, so the centre may be off by one unit.
        EXPECT_LE(std::abs(text.Left + text.Width / 2 - 1000), 1) << size;
        EXPECT_LE(std::abs(text.Top + text.Height / 2 - 400), 1) << size;
    }
}

TEST(CardToolArithmetic, RenderPixelsTruncatesWithoutOverflow)
{
    const struct {
        int32_t units;
        int dpi;
        int64_t pixels;
    } cases[] = {
        {1000, 150, 590}, {1500, 150, 885}, {254, 1, 1}, {253, 1, 0}, {127, 2, 1}, {INT32_MAX, 2400, 20291184066},
    };
    // Pixels are units x dpi / 254, truncated, in 64-bit arithmetic. 1000 x 150 / 254 = 590.6
    // gives 590. INT32_MAX x 2400 = 5153960752800, and / 254 gives 20291184066, far beyond 32
    // bits.
    for (const auto& t : cases)
        EXPECT_EQ(RenderPixels(t.units, t.dpi), t.pixels) << t.units << " at " << t.dpi;
}

TEST_F(CardTool, InfoOfTextThatIsNotUtf8)
{
    // Card files are untrusted: a stray byte must not stop the JSON output.
    ObjManager card;
    auto text = std::make_unique<TextObject>();
    // 0xFF cannot appear in UTF-8, so this line is not valid text.
    text->Lines = {"ok", std::string("bad\xff")};
    text->Font.Name = "Liberation Sans";
    card.Add(std::move(text));
    ASSERT_NO_THROW(card.SaveToFile(Path("t.ziv")));
    std::ostringstream out, err;
    // The in-process entry point writes to the given streams and returns the exit code.
    ASSERT_EQ(RunCardTool({"info", Path("t.ziv")}, out, err), 0) << err.str();
    const json j = json::parse(out.str());
    // The text follows the background entry at index 0. The invalid byte comes out as U+FFFD, so
    // the output still parses as JSON.
    EXPECT_EQ(j["objects"][1]["lines"], json::parse(R"(["ok","bad\ufffd"])"));
}

} // namespace
