// SPDX-License-Identifier: GPL-3.0-or-later
// The link through our manager and SANE's test backend, without windows:
// a scripted stand-in for the dialogs presses Scan or Cancel.
#include "platform/Dib.h"
#include "scan/SaneManager.h"
#include "scan/ScanDib.h"
#include "scan/SourceEvent.h"
#include "scan/TwainLink.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace morvaine;

namespace {

// SANE reads its configuration folder once: the backend list must name the
// test backend before the first scan of the process.
class SaneEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "morvaine-scan-tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        ASSERT_TRUE(folder_.isValid());
        QFile list(folder_.filePath("dll.conf"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write("test\n");
        list.close();
        // The trailing colon lets SANE find the backend's own settings.
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(folder_.path()) + ":");
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
    QTemporaryDir folder_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new SaneEnvironment);

class ScriptedDialogs : public ScanUserInterface {
public:
    // Device list: the answer, and what was offered.
    std::optional<std::string> Choose;
    std::vector<ScanDeviceInfo> Offered;
    // Source dialog: press Scan with these settings, or Cancel.
    bool PressCancel = false;
    std::string Mode = "Color";
    int Dpi = 75;
    // What the source dialog saw.
    std::string Device;
    std::vector<std::string> Modes;
    std::vector<int> Resolutions;
    int Shown = 0, Hidden = 0;

    bool SelectDevice(void*, const std::vector<ScanDeviceInfo>& devices, std::string& chosen) override
    {
        Offered = devices;
        if (!Choose)
            return false;
        chosen = *Choose;
        return true;
    }
    void ShowSource(void*, ScanSource& source) override
    {
        ++Shown;
        Device = source.Device().Name;
        Modes = source.Modes();
        Resolutions = source.Resolutions();
        if (PressCancel)
            source.Cancel();
        else
            source.Scan(Mode, Dpi);
    }
    void HideSource() override { ++Hidden; }
};

// Stands in for the main window: hands every event to the link first and
// takes the picture as the window's hook does.
class Window : public QObject {
public:
    TwainLink* Link = nullptr;
    std::vector<int> Results;
    Dib Picture;

protected:
    bool event(QEvent* e) override
    {
        const int result = Link->ProcessMessage(MessageOf(this, e));
        if (result == TwainNotHandled)
            return QObject::event(e);
        Results.push_back(result);
        Link->CloseAll();
        if (result == TwainPictureReady) {
            Picture = Dib::FromBmp(ScannedBmpFile());
            FreeDib();
        }
        return true;
    }
};

class SaneManagerTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    Window window;
    std::vector<std::string> messages;
    std::unique_ptr<TwainLink> link;

    void SetUp() override
    {
        SaneManager::Instance().SetUserInterface(&dialogs);
        SaneManager::Instance().DefaultDevice.clear();
        link = std::make_unique<TwainLink>(static_cast<QObject*>(&window), "Morvaine", "Maker",
                                           SaneManager::Instance(),
                                           [this](const std::string& text) { messages.push_back(text); });
        window.Link = link.get();
    }
    void TearDown() override
    {
        link.reset();
        SaneManager::Instance().SetUserInterface(nullptr);
    }

    bool Acquire() { return link->Acquire(true, CreateDib, WriteDibRow, FreeDib); }
};

TEST_F(SaneManagerTest, ScanArrivesThroughTheWindowsMessages)
{
    struct Case {
        const char* mode;
        int dpi;
        int width, height, bits;
    };
    // The test device scans 80 x 100 mm, solid black.
    const Case cases[] = {
        {"Color", 75, 236, 295, 24},
        {"Gray", 150, 472, 590, 8},
        // The test device has no Lineart mode: it comes from 1-bit grey.
        {"Lineart", 100, 314, 393, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        window.Results.clear();
        window.Picture = Dib();
        dialogs.Mode = c.mode;
        dialogs.Dpi = c.dpi;
        ASSERT_TRUE(Acquire());
        EXPECT_TRUE(link->SourceEnabled());
        EXPECT_EQ(dialogs.Device, "test:0");
        EXPECT_EQ(dialogs.Modes, (std::vector<std::string>{"Color", "Gray", "Lineart"}));
        EXPECT_NE(std::find(dialogs.Resolutions.begin(), dialogs.Resolutions.end(), 300), dialogs.Resolutions.end());
        // The picture waits in the event loop, as from a real source.
        EXPECT_TRUE(window.Results.empty());
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(window.Results, std::vector<int>{TwainPictureReady});
        EXPECT_FALSE(link->ManagerOpen() || link->SourceOpen());
        EXPECT_EQ(dialogs.Hidden, dialogs.Shown);
        ASSERT_EQ(window.Picture.Width(), c.width);
        ASSERT_EQ(window.Picture.Height(), c.height);
        EXPECT_EQ(window.Picture.BitCount(), c.bits);
        EXPECT_EQ(window.Picture.XPelsPerMeter, int32_t(c.dpi * 100 / 2.54));
        // Solid black in every mode: 1-bit rows are turned to black at 0.
        for (int y : {0, c.height - 1})
            for (int x : {0, c.width / 2, c.width - 1})
                EXPECT_EQ(window.Picture.GetPixel(x, y), ColorRef(0)) << x << "," << y;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SaneManagerTest, CancelAsksTheProgramToCloseTheSource)
{
    dialogs.PressCancel = true;
    ASSERT_TRUE(Acquire());
    // A message left over from an earlier opening is not this source's.
    EXPECT_EQ(link->ProcessMessage(MessageOf(&window, std::make_unique<SourceEvent>(MSG_CLOSEDSREQ, 0).get())),
              TwainNotHandled);
    EXPECT_TRUE(link->SourceEnabled());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.Results, std::vector<int>{TwainSourceClosed});
    EXPECT_FALSE(link->ManagerOpen() || link->SourceOpen());
    EXPECT_EQ(dialogs.Hidden, 1);
    EXPECT_TRUE(ScannedDib().empty());
}

TEST_F(SaneManagerTest, TheSelectedDeviceIsOpenedUntilAnotherIsChosen)
{
    dialogs.Choose = "test:1";
    link->SelectSource();
    ASSERT_EQ(dialogs.Offered.size(), 2u);
    EXPECT_EQ(dialogs.Offered[0].Name, "test:0");
    EXPECT_EQ(dialogs.Offered[1].Name, "test:1");
    EXPECT_EQ(dialogs.Offered[1].Model, "frontend-tester");
    EXPECT_EQ(TwainString(link->SourceIdentity().Version.Info), "test:1");
    EXPECT_FALSE(link->ManagerOpen());

    // Cancel keeps it.
    dialogs.Choose.reset();
    link->SelectSource();
    EXPECT_EQ(TwainString(link->SourceIdentity().Version.Info), "test:1");

    dialogs.PressCancel = true;
    ASSERT_TRUE(Acquire());
    EXPECT_EQ(dialogs.Device, "test:1");
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(messages.empty());
}

TEST_F(SaneManagerTest, WithoutLibsaneNothingHappensQuietly)
{
    SaneManager::Instance().LibraryName = "libsane-not-installed.so.1";
    link->SelectSource();
    EXPECT_FALSE(Acquire());
    SaneManager::Instance().LibraryName = "libsane.so.1";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(dialogs.Shown, 0);
    EXPECT_TRUE(dialogs.Offered.empty());
}

TEST_F(SaneManagerTest, AnUnknownDefaultFallsBackToTheFirstDevice)
{
    SaneManager::Instance().DefaultDevice = "unplugged:0";
    dialogs.PressCancel = true;
    ASSERT_TRUE(Acquire());
    EXPECT_EQ(dialogs.Device, "test:0");
    QCoreApplication::sendPostedEvents();
}

} // namespace
