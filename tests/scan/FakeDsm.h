// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scripted scanner manager behind DSM_Entry: it answers the link's calls as
// the script says, serves one picture in memory strips and logs every call.
#include "scan/TwainLink.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace morvaine::test {

// The window message id the fake source posts its messages with.
constexpr uint32_t FakeSourceMessage = 0x8123;

struct FakeDsm {
    // Results of the calls.
    uint16_t OpenDsm = TWRC_SUCCESS, OpenDs = TWRC_SUCCESS, CloseDs = TWRC_SUCCESS, EnableDs = TWRC_SUCCESS,
             UserSelect = TWRC_SUCCESS, ImageInfo = TWRC_SUCCESS, EndXfer = TWRC_SUCCESS;
    // What user select answers with, and what get default fills in.
    std::string SelectedName = "Flatbed A";
    std::string DefaultName = "Default Scanner";

    // The picture: image information and top-down rows of `Stride` bytes.
    TW_IMAGEINFO Info;
    std::vector<uint8_t> Rows;
    size_t Stride = 0;
    TW_PALETTE8 Palette{};
    uint32_t MaxBufSize = 0;
    // The memory transfer (counted from 0) that fails; -1 for none.
    int FailTransfer = -1;
    // Rows the source claims per strip when not 0 (a source sending nothing).
    bool SendsNothing = false;
    // The window message id the source's messages come with.
    uint32_t MessageId = FakeSourceMessage;
    // Run inside every memory transfer, as a source dispatching messages.
    std::function<void()> DuringTransfer;

    // What happened.
    std::vector<std::string> Calls;
    std::vector<TW_IMAGEMEMXFER> Transfers;
    TW_IDENTITY OpenedWith;
    TW_USERINTERFACE EnabledWith;
    void* ParentGiven = nullptr;
    int NextRow = 0;

    // A picture of w x h pixels of the given type, rows filled by pixel().
    void SetPicture(int w, int h, int16_t pixelType, int16_t samples, int16_t bitsPerPixel, double dpi = 300)
    {
        Info = TW_IMAGEINFO();
        Info.ImageWidth = w;
        Info.ImageLength = h;
        Info.PixelType = pixelType;
        Info.SamplesPerPixel = samples;
        Info.BitsPerPixel = bitsPerPixel;
        for (int i = 0; i < samples && i < 8; ++i)
            Info.BitsPerSample[i] = int16_t(bitsPerPixel / samples);
        Info.XResolution = Info.YResolution = ToFix32(dpi);
        Stride = ((size_t(w) * size_t(bitsPerPixel) + 7) / 8 + 3) & ~size_t(3);
        Rows.assign(Stride * size_t(h), 0);
    }
    uint8_t* Row(int y) { return Rows.data() + size_t(y) * Stride; }

    int Count(const std::string& call) const { return int(std::count(Calls.begin(), Calls.end(), call)); }

    uint16_t Entry(uint32_t dg, uint16_t dat, uint16_t msg, void* data)
    {
        if (dg == DG_CONTROL && dat == DAT_PARENT && msg == MSG_OPENDSM) {
            Calls.push_back("OPENDSM");
            ParentGiven = *static_cast<void**>(data);
            return OpenDsm;
        }
        if (dg == DG_CONTROL && dat == DAT_PARENT && msg == MSG_CLOSEDSM)
            return Calls.push_back("CLOSEDSM"), TWRC_SUCCESS;
        if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
            auto& id = *static_cast<TW_IDENTITY*>(data);
            switch (msg) {
            case MSG_GETDEFAULT:
                Calls.push_back("GETDEFAULT");
                id = TW_IDENTITY();
                id.Id = 1;
                SetTwainString(id.ProductName, DefaultName);
                return TWRC_SUCCESS;
            case MSG_USERSELECT:
                Calls.push_back("USERSELECT");
                // The dialog's choice goes into the record even when cancelled.
                id.Id = 2;
                SetTwainString(id.ProductName, SelectedName);
                return UserSelect;
            case MSG_OPENDS:
                Calls.push_back("OPENDS");
                OpenedWith = id;
                return OpenDs;
            case MSG_CLOSEDS:
                Calls.push_back("CLOSEDS");
                return CloseDs;
            }
        }
        if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
            auto& ui = *static_cast<TW_USERINTERFACE*>(data);
            if (msg == MSG_ENABLEDS) {
                Calls.push_back("ENABLEDS");
                EnabledWith = ui;
                return EnableDs;
            }
            Calls.push_back("DISABLEDS");
            return TWRC_SUCCESS;
        }
        if (dg == DG_CONTROL && dat == DAT_EVENT) {
            auto& event = *static_cast<TW_EVENT*>(data);
            const auto* m = static_cast<const WindowMessage*>(event.pEvent);
            if (m->Message != MessageId) {
                event.TWMessage = MSG_NULL;
                return TWRC_NOTDSEVENT;
            }
            event.TWMessage = uint16_t(m->WParam);
            return TWRC_DSEVENT;
        }
        if (dg == DG_IMAGE && dat == DAT_IMAGEINFO) {
            Calls.push_back("IMAGEINFO");
            NextRow = 0;
            *static_cast<TW_IMAGEINFO*>(data) = Info;
            return ImageInfo;
        }
        if (dg == DG_CONTROL && dat == DAT_SETUPMEMXFER) {
            auto& setup = *static_cast<TW_SETUPMEMXFER*>(data);
            setup.MinBufSize = uint32_t(Stride);
            setup.MaxBufSize = MaxBufSize;
            setup.Preferred = MaxBufSize;
            return TWRC_SUCCESS;
        }
        if (dg == DG_IMAGE && dat == DAT_PALETTE8) {
            *static_cast<TW_PALETTE8*>(data) = Palette;
            return TWRC_SUCCESS;
        }
        if (dg == DG_IMAGE && dat == DAT_IMAGEMEMXFER) {
            auto& x = *static_cast<TW_IMAGEMEMXFER*>(data);
            Transfers.push_back(x);
            Calls.push_back("MEMXFER");
            if (DuringTransfer)
                DuringTransfer();
            if (int(Transfers.size()) - 1 == FailTransfer)
                return TWRC_FAILURE;
            if (SendsNothing) {
                x.Rows = 0;
                return TWRC_SUCCESS;
            }
            const size_t rows = std::min<size_t>(x.Memory.Length / Stride, size_t(Info.ImageLength - NextRow));
            std::memcpy(x.Memory.TheMem, Row(NextRow), rows * Stride);
            x.Rows = uint32_t(rows);
            x.YOffset = uint32_t(NextRow);
            x.BytesPerRow = uint32_t(Stride);
            NextRow += int(rows);
            return NextRow >= Info.ImageLength ? TWRC_XFERDONE : TWRC_SUCCESS;
        }
        if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS && msg == MSG_ENDXFER) {
            Calls.push_back("ENDXFER");
            static_cast<TW_PENDINGXFERS*>(data)->Count = 0;
            return EndXfer;
        }
        Calls.push_back("?");
        return TWRC_FAILURE;
    }
};

inline FakeDsm*& CurrentFake()
{
    static FakeDsm* fake = nullptr;
    return fake;
}

inline uint16_t FakeEntry(TW_IDENTITY*, TW_IDENTITY*, uint32_t dg, uint16_t dat, uint16_t msg, void* data)
{
    return CurrentFake()->Entry(dg, dat, msg, data);
}

// The fake as the link loads it; `Present` false is a machine without one.
struct FakeLibrary : DsmLibrary {
    bool Present = true;
    int Loads = 0, Unloads = 0;
    DSMENTRYPROC Load() override
    {
        ++Loads;
        return Present ? &FakeEntry : nullptr;
    }
    void Unload() override { ++Unloads; }
};

inline WindowMessage SourceMessage(uint16_t message)
{
    WindowMessage m;
    m.Message = FakeSourceMessage;
    m.WParam = message;
    return m;
}

} // namespace morvaine::test
