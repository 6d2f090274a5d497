// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Dib.h"
#include "platform/Error.h"
#include "platform/PictureLimits.h"
#include "scan/FakeDsm.h"
#include "scan/ScanDib.h"
#include "scan/TwainLink.h"

#include <gtest/gtest.h>

#include "AddressSpaceLimit.h"

#include <memory>

using namespace morvaine;
using namespace morvaine::test;

namespace {

// Only the address of this variable is used: it is passed to TwainLink as the parent window, and
// the tests check that the fake manager and the enable call get this same address back.
int windowTag;

// Each test gets a fresh FakeDsm made current, a TwainLink built over a FakeLibrary, and two
// vectors that catch the text the link reports through its two callbacks.
class TwainLinkTest : public ::testing::Test {
protected:
    FakeDsm fake;
    FakeLibrary library;
    // Filled by the first callback given to the link; the failure tests compare it with the exact
    // texts such as "Open DSM error".
    std::vector<std::string> messages;
    std::unique_ptr<TwainLink> link;
    // Filled by the second callback; only the picture-size cases below expect anything here.
    std::vector<std::string> errors;

    void SetUp() override
    {
        // The fake is made current before the link exists, and it is cleared only after the link
        // is destroyed in TearDown, so every call the link makes during the test reaches this
        // fixture's fake.
        CurrentFake() = &fake;
        link = std::make_unique<TwainLink>(&windowTag, "Morvaine", "Maker", library,
                                           [this](const std::string& text) { messages.push_back(text); },
                                           [this](const std::string& text) { errors.push_back(text); });
        // The scanned block is shared state in ScanDib, so it is freed here and in TearDown;
        // otherwise ScannedDib() could still hold a picture from an earlier test.
        FreeDib();
    }
    void TearDown() override
    {
        link.reset();
        CurrentFake() = nullptr;
        FreeDib();
    }

    // Passes the three ScanDib functions as the picture callbacks; the first test below shows that
    // a null one makes Acquire refuse without calling the manager.
    bool Acquire() { return link->Acquire(true, CreateDib, WriteDibRow, FreeDib); }

    // Acquires, then lets the source say the picture is ready.
    int Transfer()
    {
        // -1 is returned when acquiring fails, so the caller's comparison with an expected result
        // code fails instead of a message being sent to a source that is not open.
        if (!Acquire())
            return -1;
        // Sends the source's transfer-ready message, which runs the whole strip-by-strip transfer
        // inside ProcessMessage before it returns.
        return link->ProcessMessage(SourceMessage(MSG_XFERREADY));
    }

    // Reads the picture back through the BMP file built from the scanned block, so the header,
    // palette and row order are all checked by the Dib loader.
    Dib Scanned() { return Dib::FromBmp(ScannedBmpFile()); }
};

TEST_F(TwainLinkTest, ApplicationIdentityNamesTheProgram)
{
    const TW_IDENTITY& id = link->AppIdentity();
    // Unary plus promotes the narrow TWAIN fields to int, so gtest prints numbers rather than
    // characters when a comparison fails.
    EXPECT_EQ(+id.Id, 0u);
    EXPECT_EQ(+id.Version.MajorNum, 1);
    EXPECT_EQ(+id.Version.MinorNum, 0);
    EXPECT_EQ(+id.Version.Language, 13);
    EXPECT_EQ(+id.Version.Country, 1);
    EXPECT_EQ(TwainString(id.Version.Info), "Morvaine");
    EXPECT_EQ(+id.ProtocolMajor, 1);
    EXPECT_EQ(+id.ProtocolMinor, 6);
    EXPECT_EQ(+id.SupportedGroups, 3u);
    EXPECT_EQ(TwainString(id.Manufacturer), "Maker");
    EXPECT_EQ(TwainString(id.ProductFamily), "Morvaine");
    EXPECT_EQ(TwainString(id.ProductName), "Morvaine");
}

TEST_F(TwainLinkTest, AcquireOpensTheDefaultSourceWithItsDialog)
{
    // Missing callbacks start nothing.
    EXPECT_FALSE(link->Acquire(true, CreateDib, nullptr, FreeDib));
    // No manager call is recorded, so the callbacks are checked before the manager is opened.
    EXPECT_TRUE(fake.Calls.empty());

    link->SelectSource();
    ASSERT_TRUE(Acquire());
    // SelectSource opens the manager, asks for the default and shows the user dialog, then closes
    // the manager again. Acquire then starts a separate session of its own with OPENDSM.
    EXPECT_EQ(fake.Calls, (std::vector<std::string>{"OPENDSM", "GETDEFAULT", "USERSELECT", "CLOSEDSM", "OPENDSM",
                                                    "OPENDS", "ENABLEDS"}));
    EXPECT_EQ(fake.ParentGiven, &windowTag);
    // The chosen source is not named: the manager opens its default.
    EXPECT_EQ(fake.OpenedWith.Id, 0u);
    EXPECT_EQ(fake.OpenedWith.ProductName[0], 0);
    EXPECT_EQ(fake.EnabledWith.ShowUI, 1);
    EXPECT_EQ(fake.EnabledWith.ModalUI, 0);
    EXPECT_EQ(fake.EnabledWith.hParent, &windowTag);
    EXPECT_TRUE(link->ManagerOpen() && link->SourceOpen() && link->SourceEnabled());

    // Messages that are not the source's pass on.
    WindowMessage other;
    other.Message = 12;
    // Any message number that is not the source's message returns TwainNotHandled, so the caller
    // handles it as usual.
    EXPECT_EQ(link->ProcessMessage(other), TwainNotHandled);

    // Close request: everything is closed and the library let go.
    EXPECT_EQ(link->ProcessMessage(SourceMessage(MSG_CLOSEDSREQ)), TwainSourceClosed);
    EXPECT_FALSE(link->ManagerOpen() || link->SourceOpen() || link->SourceEnabled() || link->LibraryLoaded());
    EXPECT_EQ(fake.Count("DISABLEDS"), 1);
    EXPECT_EQ(fake.Count("CLOSEDS"), 1);
    // The library is unloaded twice: once when SelectSource ends and once when the close request
    // ends the Acquire session.
    EXPECT_EQ(library.Unloads, 2);
    // With the source closed, a late transfer-ready message is no longer treated as the source's.
    EXPECT_EQ(link->ProcessMessage(SourceMessage(MSG_XFERREADY)), TwainNotHandled);
    EXPECT_TRUE(messages.empty());
}

TEST_F(TwainLinkTest, FailingStepsShowTheirMessageAndCloseTheLink)
{
    struct Case {
        // Pointer to the FakeDsm result field that this case makes fail.
        uint16_t FakeDsm::*result;
        const char* message;
        // The calls expected up to the failure, followed by the closing steps for whatever was
        // opened, in reverse order.
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {&FakeDsm::OpenDsm, "Open DSM error", {"OPENDSM"}},
        {&FakeDsm::OpenDs, "Open DS error", {"OPENDSM", "OPENDS", "CLOSEDSM"}},
        {&FakeDsm::EnableDs, "Enable DS error", {"OPENDSM", "OPENDS", "ENABLEDS", "CLOSEDS", "CLOSEDSM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The fake is replaced so that calls and failure codes do not carry over from the last
        // case. The link is reused, because each failure must leave it fully closed, as the check
        // at the end of the loop shows.
        fake = FakeDsm();
        // Sets the chosen result through the member pointer. For example, EnableDs failing gives
        // OPENDSM, OPENDS, ENABLEDS, then CLOSEDS and CLOSEDSM.
        fake.*c.result = TWRC_FAILURE;
        messages.clear();
        EXPECT_FALSE(Acquire());
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(fake.Calls, c.calls);
        EXPECT_FALSE(link->ManagerOpen() || link->SourceOpen() || link->SourceEnabled() || link->LibraryLoaded());
    }
}

TEST_F(TwainLinkTest, CloseDsErrorLeavesTheSourceMarkedOpen)
{
    ASSERT_TRUE(Acquire());
    // Only closing the source fails. The link still reports TwainSourceClosed and closes the
    // manager, but keeps the source marked open.
    fake.CloseDs = TWRC_FAILURE;
    EXPECT_EQ(link->ProcessMessage(SourceMessage(MSG_CLOSEDSREQ)), TwainSourceClosed);
    EXPECT_EQ(messages, std::vector<std::string>{"Close DS error"});
    EXPECT_TRUE(link->SourceOpen());
    EXPECT_FALSE(link->ManagerOpen());
    EXPECT_FALSE(link->SourceEnabled());
}

TEST_F(TwainLinkTest, WithoutAManagerBothCommandsDoNothingQuietly)
{
    // With no manager library, both commands try to load it (two Loads) and then stop without any
    // message or manager call.
    library.Present = false;
    link->SelectSource();
    EXPECT_FALSE(Acquire());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(fake.Calls.empty());
    EXPECT_EQ(library.Loads, 2);
}

TEST_F(TwainLinkTest, CancelInTheSelectDialogKeepsThePreviousSource)
{
    link->SelectSource();
    // The first selection takes "Flatbed A" from the fake.
    EXPECT_EQ(TwainString(link->SourceIdentity().ProductName), "Flatbed A");
    EXPECT_FALSE(link->ManagerOpen());
    fake.SelectedName = "Flatbed B";
    // The dialog now points at "Flatbed B" but returns cancel, so the stored identity must stay
    // "Flatbed A".
    fake.UserSelect = TWRC_CANCEL;
    link->SelectSource();
    EXPECT_EQ(TwainString(link->SourceIdentity().ProductName), "Flatbed A");
    EXPECT_FALSE(link->ManagerOpen());
    EXPECT_FALSE(link->LibraryLoaded());
}

TEST_F(TwainLinkTest, RgbPictureArrivesUprightInBlueGreenRedOrder)
{
    // 100 pixels of 3 bytes: 109 rows fit a 32768-byte buffer.
    fake.SetPicture(100, 250, TWPT_RGB, 3, 24);
    // Each pixel encodes its own coordinates: red is x and green is y, both truncated to a byte. A
    // pixel read back in the wrong place or the wrong channel order shows up at once.
    for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = fake.Row(y) + 3 * x;
            p[0] = uint8_t(x);    // red
            p[1] = uint8_t(y);    // green
            p[2] = 0x77;          // blue
        }
    EXPECT_EQ(Transfer(), TwainPictureReady);
    EXPECT_FALSE(link->InTransfer());
    ASSERT_EQ(fake.Transfers.size(), 3u);
    // 250 rows at 109 per strip give strips starting at rows 0, 109 and 218; the last strip holds
    // 250 - 218 = 32 rows.
    const uint32_t offsets[] = {0, 109, 218}, rows[] = {109, 109, 32};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(+fake.Transfers[i].YOffset, offsets[i]);
        EXPECT_EQ(+fake.Transfers[i].Rows, rows[i]);
        EXPECT_EQ(+fake.Transfers[i].BytesPerRow, 300u);
        // Each strip fills exactly its rows times 300 bytes, for example 109 × 300 = 32700 of the
        // 32768-byte buffer.
        EXPECT_EQ(+fake.Transfers[i].BytesWritten, 300u * rows[i]);
        EXPECT_EQ(+fake.Transfers[i].Columns, 100u);
        EXPECT_EQ(+fake.Transfers[i].Memory.Flags, 9u);
        EXPECT_EQ(+fake.Transfers[i].Memory.Length, 32768u);
    }
    EXPECT_EQ(fake.Count("ENDXFER"), 1);

    const Dib picture = Scanned();
    ASSERT_EQ(picture.BitCount(), 24);
    ASSERT_EQ(picture.Width(), 100);
    ASSERT_EQ(picture.Height(), 250);
    // The first row sent is the top row; bytes are stored blue first.
    EXPECT_EQ(picture.Row(0)[0], 0x77);
    EXPECT_EQ(picture.Row(0)[2], 0);
    // Rows 108 and 109 lie on either side of the first strip boundary, and 249 is the last row of
    // the short third strip.
    for (int y : {0, 108, 109, 249})
        for (int x : {0, 1, 99})
            EXPECT_EQ(picture.GetPixel(x, y), Rgb(uint8_t(x), uint8_t(y), 0x77)) << x << "," << y;
    // 11811 is what PixelsPerMetre gives for 300 dpi in the ScanDib test below.
    EXPECT_EQ(picture.XPelsPerMeter, 11811);
    EXPECT_EQ(picture.YPelsPerMeter, 11811);
}

TEST_F(TwainLinkTest, PalettesFollowThePixelType)
{
    // Grey: a ramp of 256 greys.
    fake.SetPicture(3, 2, TWPT_GRAY, 1, 8);
    fake.Row(0)[0] = 0;
    fake.Row(0)[1] = 128;
    fake.Row(1)[2] = 255;
    ASSERT_EQ(Transfer(), TwainPictureReady);
    Dib grey = Scanned();
    ASSERT_EQ(grey.BitCount(), 8);
    ASSERT_EQ(grey.Palette().size(), 256u);
    // Grey entry i is (i, i, i), so a pixel byte of 128 reads back as mid grey.
    for (int i : {0, 1, 127, 255})
        EXPECT_EQ(grey.Palette()[size_t(i)], (RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0}));
    EXPECT_EQ(grey.GetPixel(1, 0), Rgb(128, 128, 128));
    EXPECT_EQ(grey.GetPixel(2, 1), Rgb(255, 255, 255));

    // Black and white: black at 0, white at 1.
    link->CloseAll();
    fake = FakeDsm();
    fake.SetPicture(10, 1, TWPT_BW, 1, 1);
    // 0xA0 is 1010 0000: pixel 0 has bit 1 (white), pixel 1 has bit 0 (black), and so on, most
    // significant bit first.
    fake.Row(0)[0] = 0xA0; // white, black, white, black...
    ASSERT_EQ(Transfer(), TwainPictureReady);
    Dib bw = Scanned();
    ASSERT_EQ(bw.BitCount(), 1);
    EXPECT_EQ(bw.Palette()[0], (RgbQuad{0, 0, 0, 0}));
    EXPECT_EQ(bw.Palette()[1], (RgbQuad{255, 255, 255, 0}));
    EXPECT_EQ(bw.GetPixel(0, 0), Rgb(255, 255, 255));
    EXPECT_EQ(bw.GetPixel(1, 0), Rgb(0, 0, 0));

    // The source's own palette: entry [index] = (third, second, first channel).
    link->CloseAll();
    fake = FakeDsm();
    fake.SetPicture(2, 1, TWPT_PALETTE, 1, 8);
    fake.Palette.NumColors = 2;
    // The first field picks the entry. Colors[0] puts (10, 20, 30) at index 5, stored as
    // RgbQuad{30, 20, 10}, and pixel value 5 then reads as Rgb(10, 20, 30).
    fake.Palette.Colors[0] = {5, 10, 20, 30};
    fake.Palette.Colors[1] = {0, 200, 100, 50};
    fake.Row(0)[0] = 5;
    ASSERT_EQ(Transfer(), TwainPictureReady);
    Dib indexed = Scanned();
    EXPECT_EQ(indexed.Palette()[5], (RgbQuad{30, 20, 10, 0}));
    // Colors[1] has index 0, so pixel 1, whose row byte is left unset here, reads as Rgb(200, 100,
    // 50).
    EXPECT_EQ(indexed.Palette()[0], (RgbQuad{50, 100, 200, 0}));
    EXPECT_EQ(indexed.GetPixel(0, 0), Rgb(10, 20, 30));
    EXPECT_EQ(indexed.GetPixel(1, 0), Rgb(200, 100, 50));
    EXPECT_TRUE(messages.empty());
}

TEST_F(TwainLinkTest, BufferSizeFollowsTheSourcesMaximum)
{
    struct Case {
        uint32_t maximum;
        int width;
        uint32_t used;
    };
    // With a 300-byte stride: no maximum gives 32768 (109 rows, 4 strips); 1 << 20 is capped at
    // 65536 (218 rows, 2 strips); 40000 is used as given (133 rows, 4 strips). A 90000-byte row
    // gets a 90000-byte buffer and 400 strips.
    const Case cases[] = {
        {0, 100, 32768},
        {1u << 20, 100, 65536},
        {40000, 100, 40000},
        // A row wider than the buffer goes one row at a time.
        {0, 30000, 90000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        link->CloseAll();
        fake = FakeDsm();
        fake.SetPicture(c.width, 400, TWPT_RGB, 3, 24);
        fake.MaxBufSize = c.maximum;
        ASSERT_EQ(Transfer(), TwainPictureReady);
        ASSERT_FALSE(fake.Transfers.empty());
        EXPECT_EQ(+fake.Transfers[0].Memory.Length, c.used);
        // The stride comes from the fake after SetPicture, so it matches the rows the source
        // sends.
        const uint32_t rowsPerBuffer = c.used / uint32_t(fake.Stride);
        EXPECT_EQ(+fake.Transfers[0].Rows, rowsPerBuffer);
        // The strip count is the ceiling of 400 rows divided by rows per buffer.
        EXPECT_EQ(fake.Transfers.size(), size_t((400 + rowsPerBuffer - 1) / rowsPerBuffer));
        EXPECT_EQ(Scanned().Height(), 400);
    }
}

TEST_F(TwainLinkTest, RefusedModesInsertNothing)
{
    struct Case {
        int16_t type, samples, bits;
        const char* message;
    };
    // 16-bit grey, 48-bit colour, CMY and zero samples are each refused before any memory
    // transfer. CMY gets its own text.
    const Case cases[] = {
        {TWPT_GRAY, 1, 16, "Mode not available"},
        {TWPT_RGB, 3, 48, "Mode not available"},
        {TWPT_CMY, 3, 24, "Color mode not available"},
        {TWPT_GRAY, 0, 8, "Mode not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        link->CloseAll();
        fake = FakeDsm();
        messages.clear();
        fake.SetPicture(8, 8, c.type, c.samples, c.bits);
        EXPECT_EQ(Transfer(), TwainTransferFailed);
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        // A refused mode leaves no scanned block for the caller to insert.
        EXPECT_TRUE(ScannedDib().empty());
        EXPECT_EQ(fake.Count("MEMXFER"), 0);
        // The transfer is ended all the same.
        EXPECT_EQ(fake.Count("ENDXFER"), 1);
    }
}

TEST_F(TwainLinkTest, FailuresDuringTheTransferLeaveNoPicture)
{
    struct Case {
        const char* name;
        std::function<void(FakeDsm&)> script;
        std::vector<std::string> messages;
        // What the bitmap callback raised, reported before the link's own text.
        std::vector<std::string> errors = {};
    };
    // FailTransfer = 1 and the other script settings are set on a fresh fake just before the
    // transfer runs.
    const Case cases[] = {
        {"second strip fails", [](FakeDsm& f) { f.FailTransfer = 1; }, {}},
        {"image information fails", [](FakeDsm& f) { f.ImageInfo = TWRC_FAILURE; }, {}},
        {"end of transfer fails", [](FakeDsm& f) { f.EndXfer = TWRC_FAILURE; }, {}},
        // A source that keeps sending nothing would hold the program forever.
        {"source sends no rows", [](FakeDsm& f) { f.SendsNothing = true; }, {}},
        {"no length", [](FakeDsm& f) { f.Info.ImageLength = -1; }, {"Create image fail"},
         {"The picture has an invalid size of 100 x -1 pixels."}},
        {"too long to hold", [](FakeDsm& f) { f.Info.ImageLength = MaxPictureSide + 1; }, {"Create image fail"},
         {"The picture is 100 x " + std::to_string(MaxPictureSide + 1) + " pixels; pictures larger than " +
          std::to_string(MaxPictureSide) + " pixels on a side cannot be loaded."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link->CloseAll();
        fake = FakeDsm();
        messages.clear();
        errors.clear();
        fake.SetPicture(100, 250, TWPT_RGB, 3, 24);
        c.script(fake);
        EXPECT_EQ(Transfer(), TwainTransferFailed);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(errors, c.errors);
        // Whichever step fails, the partly built block is gone, ENDXFER is still sent once, and
        // the link has left its transfer state.
        EXPECT_TRUE(ScannedDib().empty());
        EXPECT_EQ(fake.Count("ENDXFER"), 1);
        EXPECT_FALSE(link->InTransfer());
    }
}

TEST_F(TwainLinkTest, TransferReadyDuringATransferIsIgnored)
{
    fake.SetPicture(100, 250, TWPT_RGB, 3, 24);
    std::vector<int> nested;
    // Runs while the transfer is in progress, so a second transfer-ready message arrives
    // mid-transfer.
    fake.DuringTransfer = [&] {
        EXPECT_TRUE(link->InTransfer());
        nested.push_back(link->ProcessMessage(SourceMessage(MSG_XFERREADY)));
    };
    EXPECT_EQ(Transfer(), TwainPictureReady);
    // The three entries match the 100 × 250 picture's three strips of up to 109 rows. Each nested
    // message is ignored, and IMAGEINFO is asked only once.
    EXPECT_EQ(nested, (std::vector<int>{TwainNotHandled, TwainNotHandled, TwainNotHandled}));
    EXPECT_EQ(fake.Count("IMAGEINFO"), 1);
    EXPECT_EQ(Scanned().Height(), 250);
}

TEST(ScanDib, ResolutionGivesPixelsPerMetreAndCardSize)
{
    // 300 / 0.0254 = 11811.02 pixels per metre, and 299.5 dpi gives 11791.3; both expected values
    // are the whole part.
    EXPECT_EQ(PixelsPerMetre(ToFix32(300)), 11811);
    EXPECT_EQ(PixelsPerMetre(TW_FIX32{299, 32768}), 11791); // 299.5 dpi
    // Unknown resolution is taken at 300 dots per inch.
    EXPECT_EQ(PixelsPerMetre(TW_FIX32{0, 0}), 11811);

    Dib picture(2550, 3300, 1);
    picture.XPelsPerMeter = picture.YPelsPerMeter = 11811;
    // 2550 pixels at 11811 per metre is 0.2159 m, and 3300 pixels is 0.2794 m. The expected values
    // are those lengths in tenths of a millimetre.
    EXPECT_EQ(ScannedObjectSize(picture), (Point{2159, 2794}));
    picture.XPelsPerMeter = picture.YPelsPerMeter = 0;
    // A zero density falls back to 300 dpi, so the size does not change.
    EXPECT_EQ(ScannedObjectSize(picture), (Point{2159, 2794}));
}

TEST(ScanDib, BlockHoldsHeaderPaletteAndRowsBottomUp)
{
    ASSERT_EQ(CreateDib(3, 2, 8, PaletteGray, ToFix32(300), ToFix32(150), nullptr), DibOk);
    const std::vector<uint8_t>& block = ScannedDib();
    // The block holds a 40-byte header, 256 grey entries of 4 bytes, and 2 rows whose 3 bytes are
    // padded to 4.
    ASSERT_EQ(block.size(), 40u + 1024u + 2 * 4);
    // Reads a little-endian 32-bit header field.
    auto u32 = [&](size_t at) { return uint32_t(block[at] | block[at + 1] << 8 | block[at + 2] << 16 | block[at + 3] << 24); };
    EXPECT_EQ(u32(0), 40u);
    EXPECT_EQ(u32(4), 3u);
    EXPECT_EQ(u32(8), 2u);
    EXPECT_EQ(u32(24), 11811u);
    // 150 dpi gives 5905 pixels per metre, about half of 11811.
    EXPECT_EQ(u32(28), 5905u);
    const uint8_t top[4] = {1, 2, 3, 0}, bottom[4] = {7, 8, 9, 0};
    EXPECT_EQ(WriteDibRow(0, top), DibOk);
    EXPECT_EQ(WriteDibRow(1, bottom), DibOk);
    // Only rows 0 and 1 exist, so row 2 and row -1 are refused.
    EXPECT_EQ(WriteDibRow(2, bottom), DibFailed);
    EXPECT_EQ(WriteDibRow(-1, bottom), DibFailed);
    // Bottom-up: the last row written comes first.
    EXPECT_EQ(block[40 + 1024], 7);
    // The row written as row 1 (the bottom) sits first after the palette; row 0 follows 4 bytes
    // later.
    EXPECT_EQ(block[40 + 1024 + 4], 1);
    const std::vector<uint8_t> file = ScannedBmpFile();
    ASSERT_EQ(file.size(), 14 + block.size());
    EXPECT_EQ(file[0], 'B');
    // The pixel data offset in the file header is the 14-byte file header plus the 40-byte info
    // header plus 1024 bytes of palette.
    EXPECT_EQ(file[10] | file[11] << 8, 14 + 40 + 1024);
    FreeDib();
    EXPECT_TRUE(ScannedDib().empty());
    EXPECT_TRUE(ScannedBmpFile().empty());
    // Once the block is freed, writing a row fails.
    EXPECT_EQ(WriteDibRow(0, top), DibFailed);
    // Depths a bitmap cannot hold are refused.
    EXPECT_EQ(CreateDib(3, 2, 2, PaletteGray, ToFix32(300), ToFix32(300), nullptr), DibFailed);
    // A size that cannot be held raises, and leaves no block behind.
    ASSERT_EQ(CreateDib(3, 2, 8, PaletteGray, ToFix32(300), ToFix32(150), nullptr), DibOk);
    EXPECT_THROW(CreateDib(MaxPictureSide, MaxPictureSide, 32, PaletteNoneRgb, ToFix32(300), ToFix32(300), nullptr),
                 Error);
    EXPECT_TRUE(ScannedDib().empty());
}

TEST(ScanDib, MemoryRunningOutRaisesOutOfMemory)
{
#ifdef MORVAINE_ASAN
    GTEST_SKIP() << "the address sanitizer aborts on failed allocations";
#else
    std::string message;
    {
        // Caps the address space at 64 MiB while CreateDib asks for 10000 × 10000 × 3 bytes. The
        // limit is lifted when this scope ends, before the checks below.
        AddressSpaceLimit limit(64u << 20);
        ASSERT_TRUE(limit.Active());
        try {
            CreateDib(10000, 10000, 24, PaletteNoneRgb, ToFix32(300), ToFix32(300), nullptr); // 300 MB
        } catch (const Error& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message, "Out of memory");
    EXPECT_TRUE(ScannedDib().empty());
#endif
}

} // namespace
