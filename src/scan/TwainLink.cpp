// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/TwainLink.h"

#include "platform/PictureLimits.h"
#include "scan/ScanDib.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace morvaine {

// showError falls back to showMessage when none is given. The application identity announces
// protocol 1.6 with the control and image groups, and puts the title into the version info, family
// and product name.
TwainLink::TwainLink(void* window, const std::string& appTitle, const std::string& maker, DsmLibrary& library,
                     MessageProc showMessage, MessageProc showError)
    : window_(window), library_(library), showMessage_(std::move(showMessage)), showError_(std::move(showError))
{
    if (!showError_)
        showError_ = showMessage_;
    appId_.Id = 0;
    appId_.Version.MajorNum = 1;
    appId_.Version.MinorNum = 0;
    appId_.Version.Language = TWLG_USA;
    appId_.Version.Country = TWCY_USA;
    SetTwainString(appId_.Version.Info, appTitle);
    appId_.ProtocolMajor = 1;
    appId_.ProtocolMinor = 6;
    appId_.SupportedGroups = DG_CONTROL | DG_IMAGE;
    SetTwainString(appId_.Manufacturer, maker);
    SetTwainString(appId_.ProductFamily, appTitle);
    SetTwainString(appId_.ProductName, appTitle);
}

// Closes the source, the manager and the library, in that order, as far as each is open.
TwainLink::~TwainLink()
{
    CloseAll();
}

// Every call names the application by appId_. entry_ must already be loaded by OpenManager.
uint16_t TwainLink::Call(TW_IDENTITY* dest, uint32_t dg, uint16_t dat, uint16_t msg, void* data)
{
    return entry_(&appId_, dest, dg, dat, msg, data);
}

// The library is loaded once and entry_ is kept until CloseAll unloads it. The function also
// returns true when the manager is already open.
bool TwainLink::OpenManager()
{
    if (managerOpen_)
        return true;
    if (!entry_) {
        // No manager on this machine: the commands quietly do nothing.
        entry_ = library_.Load();
        if (!entry_)
            return false;
    }
    void* parent = window_;
    // The manager receives the address of a variable holding the parent window, not the window
    // itself.
    if (Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) != TWRC_SUCCESS) {
        showMessage_("Open DSM error");
        // Back to closed: the library is let go too.
        CloseAll();
        return false;
    }
    managerOpen_ = true;
    return true;
}

// The source is closed first, then the manager, then the library is unloaded, and each step runs
// only if its state is set. CloseSource disables the source itself when needed.
void TwainLink::CloseAll()
{
    if (managerOpen_) {
        if (sourceOpen_)
            CloseSource();
        void* parent = window_;
        Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
        managerOpen_ = false;
    }
    if (entry_) {
        library_.Unload();
        entry_ = nullptr;
    }
}

// Opens the source that sourceId_ names and uses the same record for every later call to the
// source.
void TwainLink::OpenSource()
{
    if (!managerOpen_ || sourceOpen_)
        return;
    if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceId_) != TWRC_SUCCESS) {
        showMessage_("Open DS error");
        return;
    }
    sourceOpen_ = true;
}

// A source is disabled before it is closed. If the close is refused, sourceOpen_ stays true.
void TwainLink::CloseSource()
{
    if (!sourceOpen_)
        return;
    if (sourceEnabled_)
        DisableSource();
    if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceId_) != TWRC_SUCCESS) {
        showMessage_("Close DS error");
        return;
    }
    sourceOpen_ = false;
}

// The source is enabled modeless, so the call returns at once and pictures arrive later through
// ProcessMessage.
void TwainLink::EnableSource(bool showUi)
{
    if (!sourceOpen_ || sourceEnabled_)
        return;
    TW_USERINTERFACE ui;
    ui.ShowUI = showUi;
    ui.ModalUI = false;
    ui.hParent = window_;
    if (Call(&sourceId_, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) {
        showMessage_("Enable DS error");
        return;
    }
    sourceEnabled_ = true;
}

// The state becomes disabled whatever the source answers.
void TwainLink::DisableSource()
{
    if (!sourceEnabled_)
        return;
    TW_USERINTERFACE ui;
    ui.ShowUI = false;
    ui.ModalUI = false;
    ui.hParent = window_;
    Call(&sourceId_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    sourceEnabled_ = false;
}

// Opens the manager only for the dialog, starting from its default source. The user's pick is
// stored in sourceId_, and everything is closed again.
void TwainLink::SelectSource()
{
    if (!OpenManager())
        return;
    TW_IDENTITY scratch;
    Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &scratch);
    // Cancel keeps the source chosen before.
    if (Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &scratch) == TWRC_SUCCESS)
        sourceId_ = scratch;
    CloseAll();
}

// All three callbacks are required and are kept for TransferImage. Once the manager is open, the
// call returns true only with the source newly opened and enabled; every other path closes
// everything and unloads the library.
bool TwainLink::Acquire(bool showUi, CreateDibProc create, WriteDibRowProc writeRow, FreeDibProc free)
{
    if (!create || !writeRow || !free)
        return false;
    create_ = create;
    writeRow_ = writeRow;
    free_ = free;
    if (!OpenManager())
        return false;
    // An empty identity asks the manager for its default source.
    sourceId_.Id = 0;
    SetTwainString(sourceId_.ProductName, "");
    const bool wasOpen = sourceOpen_;
    OpenSource();
    // A source that was already open is not reused; the call falls through to CloseAll and returns
    // false.
    if (sourceOpen_ && !wasOpen) {
        DisableSource();
        EnableSource(showUi);
        if (sourceEnabled_)
            return true;
        CloseSource();
    }
    CloseAll();
    return false;
}

// The result is TwainNotHandled, TwainSourceClosed, or for a transfer the DibOk or DibFailed that
// TransferImage gives. The source receives a pointer to a local copy that lasts through the call.
int TwainLink::ProcessMessage(const WindowMessage& message)
{
    if (!managerOpen_ || !sourceOpen_)
        return TwainNotHandled;
    WindowMessage copy = message;
    TW_EVENT event;
    event.pEvent = &copy;
    event.TWMessage = MSG_NULL;
    Call(&sourceId_, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    switch (event.TWMessage) {
    case MSG_XFERREADY: {
        // Messages the source dispatches during a transfer must not start another.
        if (inTransfer_)
            return TwainNotHandled;
        inTransfer_ = true;
        const int result = TransferImage();
        inTransfer_ = false;
        return result;
    }
    // A close request from the source tears down the source, the manager and the library together.
    case MSG_CLOSEDSREQ:
        CloseAll();
        return TwainSourceClosed;
    default:
        return TwainNotHandled;
    }
}

// When the image info cannot be read, the picture is freed and the result stays DibFailed. When
// the end-transfer call is refused, a picture already completed is freed as well and failure is
// returned.
int TwainLink::TransferImage()
{
    TW_IMAGEINFO info;
    int result = DibFailed;
    if (Call(&sourceId_, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info) == TWRC_SUCCESS)
        result = TransferMemory(info);
    else if (free_)
        free_();
    // The transfer is ended whatever happened; further pictures of a batch
    // are not taken.
    TW_PENDINGXFERS pending;
    if (Call(&sourceId_, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS) {
        pending.Count = 0;
        if (result == DibOk && free_)
            free_();
        return DibFailed;
    }
    return result;
}

int TwainLink::TransferMemory(const TW_IMAGEINFO& info)
{
    // Shows the text, if there is any, frees the picture through the free callback and returns
    // DibFailed, so every failure below leaves no half-made picture behind.
    auto fail = [&](const char* text) {
        if (text)
            showMessage_(text);
        free_();
        return DibFailed;
    };
    // A source that claims no samples cannot be read either.
    if (info.SamplesPerPixel <= 0 || info.BitsPerPixel / info.SamplesPerPixel > 8)
        return fail("Mode not available");
    if (info.ImageWidth <= 0 || info.ImageWidth > MaxPictureSide || info.BitsPerPixel <= 0)
        return fail("Create image fail");

    TW_SETUPMEMXFER setup;
    Call(&sourceId_, DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
    // The source's maximum buffer size is clamped to 64 KiB, and 32 KiB is used when it states
    // none.
    size_t bufferSize = setup.MaxBufSize;
    if (bufferSize == 0)
        bufferSize = 32768;
    else if (bufferSize > 65536)
        bufferSize = 65536;
    // Rows are padded to 4 bytes like the DIB's: 101 pixels at 24 bits give (2424+7)/8 = 303
    // bytes, rounded up to 304.
    const size_t stride = ((size_t(info.ImageWidth) * size_t(info.BitsPerPixel) + 7) / 8 + 3) & ~size_t(3);
    // A row wider than the buffer would never move: take one row at a time.
    bufferSize = std::max(bufferSize, stride);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bufferSize]);
    if (!buffer)
        return fail("Out of memory");
    // The buffer first serves as the palette handed to create_ and only later holds rows.
    std::memset(buffer.get(), 0, bufferSize);

    int mode;
    switch (info.PixelType) {
    case TWPT_BW:
        // A 1-bit picture uses entry 0 as black and entry 1 as white.
        std::memset(buffer.get() + 4, 0xFF, 3);
        mode = PaletteGiven;
        break;
    case TWPT_GRAY:
        // A grey ramp of 256 entries, whose blue, green and red each equal the entry's index.
        for (int i = 0; i < 256; ++i)
            std::memset(buffer.get() + 4 * i, i, 3);
        mode = PaletteGiven;
        break;
    case TWPT_RGB:
        mode = PaletteNoneRgb;
        break;
    case TWPT_PALETTE: {
        auto palette = std::make_unique<TW_PALETTE8>();
        Call(&sourceId_, DG_IMAGE, DAT_PALETTE8, MSG_GET, palette.get());
        const int count = std::min<int>(palette->NumColors, 256);
        for (int i = 0; i < count; ++i) {
            const TW_ELEMENT8& e = palette->Colors[i];
            // Each entry is placed by its own index, with the channels reversed into
            // blue-green-red order and a zero fourth byte. Entries the source does not list stay
            // zero.
            uint8_t* entry = buffer.get() + 4 * e.Index;
            entry[0] = e.Channel3;
            entry[1] = e.Channel2;
            entry[2] = e.Channel1;
            entry[3] = 0;
        }
        mode = PaletteGiven;
        break;
    }
    case TWPT_CMYK:
        mode = PaletteNoneCmyk;
        break;
    default:
        return fail("Color mode not available");
    }

    int created = DibFailed;
    // create_ may throw, and CreateDib does so for a picture too large to hold. The reason is
    // shown through showError_, then fail adds its own message.
    try {
        created = create_(info.ImageWidth, info.ImageLength, info.BitsPerPixel, mode, info.XResolution,
                          info.YResolution, buffer.get());
    } catch (const std::exception& e) {
        showError_(e.what());
    }
    if (created != DibOk)
        return fail("Create image fail");

    // For example, 65536/304 gives 215 rows a call; bufferSize is at least one stride, so this is
    // never 0.
    const uint32_t rowsPerBuffer = uint32_t(bufferSize / stride);
    TW_IMAGEMEMXFER xfer;
    xfer.Compression = 0;
    xfer.BytesPerRow = uint32_t(stride);
    xfer.Columns = uint32_t(info.ImageWidth);
    xfer.Rows = rowsPerBuffer;
    xfer.XOffset = 0;
    xfer.YOffset = 0;
    xfer.BytesWritten = uint32_t(stride * rowsPerBuffer);
    xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    xfer.Memory.Length = uint32_t(bufferSize);
    xfer.Memory.TheMem = buffer.get();

    int64_t remaining = info.ImageLength;
    int32_t row = 0;
    while (remaining > 0) {
        const uint32_t rows = uint32_t(std::min<int64_t>(rowsPerBuffer, remaining));
        xfer.Rows = rows;
        xfer.BytesWritten = uint32_t(rows * stride);
        xfer.YOffset = uint32_t(row);
        const uint16_t rc = Call(&sourceId_, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
        if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE)
            return fail(nullptr);
        // The rows actually used are the fewest of what the source reports, what the buffer holds
        // and what the picture still needs.
        const int64_t n = std::min<int64_t>({int64_t(xfer.Rows), int64_t(rowsPerBuffer), remaining});
        // A source that keeps sending nothing would hold the program forever.
        if (n == 0 && rc != TWRC_XFERDONE)
            return fail(nullptr);
        uint8_t* p = buffer.get();
        for (int64_t i = 0; i < n; ++i, p += stride) {
            // TWAIN's RGB order is red-green-blue, while the DIB needs blue-green-red, so the
            // first and third samples of each pixel swap places.
            if (info.PixelType == TWPT_RGB)
                for (size_t x = 0, end = std::min(size_t(info.ImageWidth), stride / 3); x < end; ++x)
                    std::swap(p[3 * x], p[3 * x + 2]);
            // A refused row means the picture is incomplete: the transfer failed.
            if (writeRow_(row, p) != DibOk)
                return fail(nullptr);
            ++row;
            --remaining;
        }
        // XFERDONE ends the loop even with rows outstanding. Rows never written stay zero-filled
        // in the picture.
        if (rc == TWRC_XFERDONE)
            remaining = 0;
    }
    return DibOk;
}

} // namespace morvaine
