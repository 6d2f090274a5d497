// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/SaneManager.h"

#include "platform/BusyCursor.h"
#include "platform/Error.h"
#include "scan/SaneApi.h"
#include "scan/SaneSource.h"
#include "scan/SourceEvent.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace morvaine {

namespace {

class Adapter;

// All state of the one SANE link lives in this single instance, reached through S() and changed in
// place by the entry point's handlers.
struct State {
    const SaneApi* api = nullptr;
    ScanUserInterface* ui = nullptr;
    // True between a successful MSG_OPENDSM and MSG_CLOSEDSM or Unload, while sane_init is in
    // effect.
    bool open = false;
    // The QPointer goes null when the window is destroyed, and Post then drops its message.
    QPointer<QObject> window;
    std::vector<ScanDeviceInfo> devices;

    // source and adapter exist together, from MSG_OPENDS until CloseSource; sourceId is then the
    // device's list position plus one.
    std::unique_ptr<SaneSource> source;
    std::unique_ptr<Adapter> adapter;
    ScanDeviceInfo device;
    uint32_t sourceId = 0;
    intptr_t sourceTag = 0; // tells this opening's messages from stale ones
    bool enabled = false;
    bool shown = false;
    // The scanned picture not yet taken; nextRow is the first row the next memory transfer copies.
    std::optional<ScanFrame> frame;
    int nextRow = 0;

    // Kept between acquisitions.
    std::string lastMode;
    int lastDpi = 0;
};

State& S()
{
    static State state;
    return state;
}

// Bytes of one row as the source hands it over: padded to 4 bytes.
size_t TwainStride(const ScanFrame& f)
{
    // Channels times depth bits per pixel, rounded up to whole bytes, then to a multiple of 4: a
    // 10-pixel 1-bit row needs 2 bytes and gets 4; a 5-pixel 8-bit RGB row needs 15 and gets 16.
    return ((size_t(f.Width) * size_t(f.Channels * f.Depth) + 7) / 8 + 3) & ~size_t(3);
}

void Post(uint16_t message)
{
    State& s = S();
    // The event carries the current tag, so DAT_EVENT can tell it from messages of an earlier
    // opening.
    if (s.window)
        QCoreApplication::postEvent(s.window, new SourceEvent(message, s.sourceTag));
}

class Adapter : public ScanSource {
public:
    ScanDeviceInfo Device() const override { return S().device; }
    std::vector<std::string> Modes() const override { return S().source->Modes(); }
    std::vector<int> Resolutions() const override { return S().source->Resolutions(); }

    std::string Mode() const override
    {
        const std::vector<std::string> modes = Modes();
        // The last mode scanned with wins if still offered, then the source's current mode, then
        // the first offered; no modes gives "".
        for (const std::string& m : {S().lastMode, S().source->CurrentMode()})
            if (std::find(modes.begin(), modes.end(), m) != modes.end())
                return m;
        return modes.empty() ? std::string() : modes.front();
    }

    int Resolution() const override
    {
        const std::vector<int> list = Resolutions();
        if (list.empty())
            return 0;
        // Once a scan has set lastDpi, it replaces the source's current resolution.
        const int wanted = S().lastDpi > 0 ? S().lastDpi : S().source->CurrentResolution();
        // The offered resolution nearest to the one wanted.
        return *std::min_element(list.begin(), list.end(),
                                 [&](int a, int b) { return std::abs(a - wanted) < std::abs(b - wanted); });
    }

    void Scan(const std::string& mode, int dotsPerInch) override
    {
        State& s = S();
        // One picture at a time: the application has not taken the last one yet.
        if (!s.source || s.frame)
            return;
        {
            BusyCursor busy;
            // The busy cursor lasts only for the scan; if Scan throws, frame stays empty and the
            // settings are not remembered.
            s.frame = s.source->Scan(mode, dotsPerInch);
        }
        s.lastMode = mode;
        s.lastDpi = dotsPerInch;
        s.nextRow = 0;
        Post(MSG_XFERREADY);
    }

    // Closing is only requested through a posted message; nothing is torn down here.
    void Cancel() override { Post(MSG_CLOSEDSREQ); }
};

void ListDevices()
{
    State& s = S();
    s.devices.clear();
    const SANE_Device** list = nullptr;
    // SANE_FALSE includes network devices as well as local ones; a failed query leaves the list
    // empty.
    if (s.api->getDevices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return;
    for (; *list; ++list) {
        const SANE_Device* d = *list;
        // Unnamed devices are skipped; missing vendor, model or type become "".
        if (d->name)
            s.devices.push_back({d->name, d->vendor ? d->vendor : "", d->model ? d->model : "", d->type ? d->type : ""});
    }
}

void FillIdentity(TW_IDENTITY& id, const ScanDeviceInfo& device, uint32_t number)
{
    // Starts from a zeroed identity; the number is the list position plus one, and the device name
    // goes into Version.Info, where IndexOf looks when the number does not fit.
    id = TW_IDENTITY();
    id.Id = number;
    id.Version.MajorNum = 1;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    SetTwainString(id.Version.Info, device.Name);
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 6;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    SetTwainString(id.Manufacturer, device.Vendor);
    SetTwainString(id.ProductFamily, device.Type);
    SetTwainString(id.ProductName, device.Model);
}

// Index into the device list of the default device, or -1 when there is none.
int DefaultIndex()
{
    const State& s = S();
    if (s.devices.empty())
        return -1;
    const std::string& name = SaneManager::Instance().DefaultDevice;
    for (size_t i = 0; i < s.devices.size(); ++i)
        if (s.devices[i].Name == name)
            return int(i);
    // A default device no longer present falls back to the first device.
    return 0;
}

// The device an identity names: by number, then by device name.
int IndexOf(const TW_IDENTITY& id)
{
    const State& s = S();
    // An identity with no number and no product name stands for the default device.
    if (id.Id == 0 && id.ProductName[0] == 0)
        return DefaultIndex();
    // Numbers are positions in the list as ListDevices last built it.
    if (id.Id >= 1 && id.Id <= s.devices.size())
        return int(id.Id) - 1;
    const std::string name = TwainString(id.Version.Info);
    for (size_t i = 0; i < s.devices.size(); ++i)
        if (s.devices[i].Name == name)
            return int(i);
    return -1;
}

uint16_t Disable()
{
    State& s = S();
    if (!s.enabled)
        return TWRC_FAILURE;
    // The dialog is hidden only if it was shown; a picture not yet taken is dropped.
    if (s.shown && s.ui)
        s.ui->HideSource();
    s.shown = false;
    s.enabled = false;
    s.frame.reset();
    return TWRC_SUCCESS;
}

uint16_t CloseSource()
{
    State& s = S();
    if (!s.source)
        return TWRC_FAILURE;
    // Disable runs first so the dialog shown with the adapter is hidden before the adapter and
    // then the source are destroyed.
    Disable();
    s.adapter.reset();
    s.source.reset();
    s.sourceId = 0;
    return TWRC_SUCCESS;
}

uint16_t Control(uint16_t dat, uint16_t msg, void* data)
{
    State& s = S();
    switch (dat) {
    case DAT_PARENT:
        if (msg == MSG_OPENDSM) {
            // A second open keeps the running session and does not call sane_init again.
            if (s.open)
                return TWRC_SUCCESS;
            SANE_Int version = 0;
            if (s.api->init(&version, nullptr) != SANE_STATUS_GOOD)
                return TWRC_FAILURE;
            // data points at a slot holding the window object; null data leaves no window to post
            // to.
            s.window = data ? static_cast<QObject*>(*static_cast<void**>(data)) : nullptr;
            s.open = true;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDSM) {
            if (!s.open)
                return TWRC_FAILURE;
            // The source is closed and the device list dropped before sane_exit ends the session.
            CloseSource();
            s.devices.clear();
            s.api->exit();
            s.open = false;
            return TWRC_SUCCESS;
        }
        return TWRC_FAILURE;

    case DAT_IDENTITY: {
        if (!s.open || !data)
            return TWRC_FAILURE;
        auto& id = *static_cast<TW_IDENTITY*>(data);
        if (msg == MSG_GETDEFAULT || msg == MSG_USERSELECT) {
            ListDevices();
            // Selection starts from the device the caller's identity names when it has a product
            // name, otherwise from the default.
            const int current = msg == MSG_USERSELECT && id.ProductName[0] ? IndexOf(id) : DefaultIndex();
            if (msg == MSG_GETDEFAULT) {
                if (current < 0)
                    return TWRC_FAILURE;
                FillIdentity(id, s.devices[size_t(current)], uint32_t(current + 1));
                return TWRC_SUCCESS;
            }
            if (!s.ui)
                return TWRC_FAILURE;
            std::string chosen = current >= 0 ? s.devices[size_t(current)].Name : std::string();
            // SelectDevice may change chosen; a refused dialog is a cancel.
            if (!s.ui->SelectDevice(s.window.data(), s.devices, chosen))
                return TWRC_CANCEL;
            // The chosen name must still be in the list; one that is not counts as a cancel too.
            for (size_t i = 0; i < s.devices.size(); ++i)
                if (s.devices[i].Name == chosen) {
                    // Kept as the default the next acquisition opens.
                    SaneManager::Instance().DefaultDevice = chosen;
                    FillIdentity(id, s.devices[i], uint32_t(i + 1));
                    return TWRC_SUCCESS;
                }
            return TWRC_CANCEL;
        }
        if (msg == MSG_OPENDS) {
            // Only one source at a time; another MSG_OPENDS fails until MSG_CLOSEDS.
            if (s.source)
                return TWRC_FAILURE;
            ListDevices();
            const int index = IndexOf(id);
            if (index < 0)
                return TWRC_FAILURE;
            // A device SaneSource cannot open gives a failure with the source state unchanged.
            try {
                s.source = std::make_unique<SaneSource>(*s.api, s.devices[size_t(index)].Name);
            } catch (const std::exception&) {
                return TWRC_FAILURE;
            }
            s.adapter = std::make_unique<Adapter>();
            s.device = s.devices[size_t(index)];
            s.sourceId = uint32_t(index + 1);
            // Each opening takes a new tag from this counter, so events posted for an earlier
            // source no longer match and are ignored.
            static intptr_t tags = 0;
            s.sourceTag = ++tags;
            FillIdentity(id, s.device, s.sourceId);
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDS)
            return CloseSource();
        return TWRC_FAILURE;
    }

    case DAT_USERINTERFACE: {
        if (!s.source || !data)
            return TWRC_FAILURE;
        auto& ui = *static_cast<TW_USERINTERFACE*>(data);
        if (msg == MSG_DISABLEDS)
            return Disable();
        if (msg != MSG_ENABLEDS || s.enabled)
            return TWRC_FAILURE;
        // A parent given here replaces the window events are posted to.
        if (ui.hParent)
            s.window = static_cast<QObject*>(ui.hParent);
        if (ui.ShowUI) {
            if (!s.ui)
                return TWRC_FAILURE;
            // shown is set so that Disable later hides the dialog.
            s.enabled = true;
            s.shown = true;
            s.ui->ShowSource(ui.hParent ? ui.hParent : s.window.data(), *s.adapter);
            return TWRC_SUCCESS;
        }
        // Without a dialog: scan at once with the settings last used.
        try {
            // enabled is set before the scan and put back if the scan throws.
            s.enabled = true;
            s.adapter->Scan(s.adapter->Mode(), s.adapter->Resolution());
        } catch (const std::exception&) {
            s.enabled = false;
            return TWRC_FAILURE;
        }
        return TWRC_SUCCESS;
    }

    case DAT_EVENT: {
        if (msg != MSG_PROCESSEVENT || !data)
            return TWRC_FAILURE;
        auto& event = *static_cast<TW_EVENT*>(data);
        // MSG_NULL stays the answer for any event that carries no message of this source.
        event.TWMessage = MSG_NULL;
        const auto* m = static_cast<const WindowMessage*>(event.pEvent);
        // Only source events with the current opening's tag belong here; all others go back to the
        // application.
        if (!m || !s.source || m->Message != uint32_t(SourceEvent::Type()) || m->LParam != s.sourceTag)
            return TWRC_NOTDSEVENT;
        // A transfer-ready for a picture already taken is stale.
        if (m->WParam == MSG_XFERREADY && !s.frame)
            return TWRC_DSEVENT;
        event.TWMessage = uint16_t(m->WParam);
        return TWRC_DSEVENT;
    }

    case DAT_SETUPMEMXFER: {
        if (msg != MSG_GET || !s.frame || !data)
            return TWRC_FAILURE;
        auto& setup = *static_cast<TW_SETUPMEMXFER*>(data);
        const auto stride = uint32_t(TwainStride(*s.frame));
        // Buffers must hold at least one padded row; with a 16-byte stride the sizes are 16 bytes,
        // 1 MiB and 64 KiB.
        setup.MinBufSize = stride;
        setup.MaxBufSize = std::max<uint32_t>(stride, 1u << 20);
        setup.Preferred = std::max<uint32_t>(stride, 65536);
        return TWRC_SUCCESS;
    }

    case DAT_PENDINGXFERS: {
        if (msg != MSG_ENDXFER || !data)
            return TWRC_FAILURE;
        // Ending the transfer drops the picture and reports none pending, so each scan gives one
        // picture and a new scan can start.
        s.frame.reset();
        s.nextRow = 0;
        static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
        return TWRC_SUCCESS;
    }

    default:
        return TWRC_FAILURE;
    }
}

uint16_t Image(uint16_t dat, uint16_t msg, void* data)
{
    State& s = S();
    if (msg != MSG_GET || !s.frame || !data)
        return TWRC_FAILURE;
    const ScanFrame& f = *s.frame;
    switch (dat) {
    case DAT_IMAGEINFO: {
        auto& info = *static_cast<TW_IMAGEINFO*>(data);
        info = TW_IMAGEINFO();
        info.XResolution = ToFix32(f.XDpi);
        info.YResolution = ToFix32(f.YDpi);
        info.ImageWidth = f.Width;
        info.ImageLength = f.Height;
        info.SamplesPerPixel = int16_t(f.Channels);
        for (int i = 0; i < f.Channels; ++i)
            info.BitsPerSample[i] = int16_t(f.Depth);
        info.BitsPerPixel = int16_t(f.Channels * f.Depth);
        info.Planar = 0;
        // Three channels are RGB; otherwise 1 bit is black and white and anything else grey.
        info.PixelType = f.Channels == 3 ? TWPT_RGB : f.Depth == 1 ? TWPT_BW : TWPT_GRAY;
        info.Compression = 0;
        return TWRC_SUCCESS;
    }
    case DAT_IMAGEMEMXFER: {
        auto& x = *static_cast<TW_IMAGEMEMXFER*>(data);
        const size_t stride = TwainStride(f);
        // used is the row's packed byte count, capped at the source's own line length; the rest of
        // each padded row is zeroed.
        const size_t used = std::min(f.BytesPerLine, (size_t(f.Width) * size_t(f.Channels * f.Depth) + 7) / 8);
        auto* buffer = static_cast<uint8_t*>(x.Memory.TheMem);
        if (!buffer)
            return TWRC_FAILURE;
        // Only whole rows are copied: with a 16-byte stride a 65536-byte buffer holds 4096 rows,
        // capped at the rows left; a buffer smaller than one row fails.
        const size_t rows = std::min<size_t>(x.Memory.Length / stride, size_t(f.Height - s.nextRow));
        if (rows == 0)
            return TWRC_FAILURE;
        for (size_t i = 0; i < rows; ++i) {
            const uint8_t* src = f.Pixels.data() + size_t(s.nextRow + int(i)) * f.BytesPerLine;
            uint8_t* dst = buffer + i * stride;
            std::memcpy(dst, src, used);
            std::memset(dst + used, 0, stride - used);
            // SANE's black is 1, the picture's black is palette entry 0.
            if (f.Channels == 1 && f.Depth == 1)
                for (size_t b = 0; b < used; ++b)
                    dst[b] = uint8_t(~dst[b]);
        }
        x.Compression = 0;
        x.BytesPerRow = uint32_t(stride);
        x.Columns = uint32_t(f.Width);
        x.Rows = uint32_t(rows);
        x.XOffset = 0;
        // YOffset places this block in the picture; nextRow then moves past it, and the call that
        // copies the last row returns TWRC_XFERDONE.
        x.YOffset = uint32_t(s.nextRow);
        x.BytesWritten = uint32_t(rows * stride);
        s.nextRow += int(rows);
        return s.nextRow >= f.Height ? TWRC_XFERDONE : TWRC_SUCCESS;
    }
    default:
        // The source has no palette pictures.
        return TWRC_FAILURE;
    }
}

} // namespace

SaneManager& SaneManager::Instance()
{
    static SaneManager manager;
    return manager;
}

DSMENTRYPROC SaneManager::Load()
{
    const SaneApi* api = SaneApi::Load(LibraryName);
    if (!api)
        return nullptr;
    // Until this succeeds the entry point fails every call.
    S().api = api;
    return &SaneDsmEntry;
}

void SaneManager::Unload()
{
    State& s = S();
    // A link that went away without closing leaves nothing behind.
    if (s.open && s.api) {
        CloseSource();
        s.api->exit();
        s.open = false;
    }
    // From here SaneDsmEntry fails every call until Load runs again.
    s.api = nullptr;
}

void SaneManager::SetUserInterface(ScanUserInterface* ui)
{
    // Without a user interface, device selection and enabling with a dialog fail.
    S().ui = ui;
}

uint16_t SaneDsmEntry(TW_IDENTITY* origin, TW_IDENTITY*, uint32_t dg, uint16_t dat, uint16_t msg, void* data)
{
    // Calls without an origin identity, or before Load, fail; the rest are sent on by data group.
    if (!origin || !S().api)
        return TWRC_FAILURE;
    switch (dg) {
    case DG_CONTROL:
        return Control(dat, msg, data);
    case DG_IMAGE:
        return Image(dat, msg, data);
    default:
        return TWRC_FAILURE;
    }
}

} // namespace morvaine
