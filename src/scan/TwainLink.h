// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "scan/Twain.h"

#include <functional>
#include <string>

namespace morvaine {

// What stands in for loading the manager's library: Load gives its entry
// point, or none when there is no manager (then the scanner commands do
// nothing, without a message).
class DsmLibrary {
public:
    virtual ~DsmLibrary() = default;
    virtual DSMENTRYPROC Load() = 0;
    virtual void Unload() = 0;
};

using CreateDibProc = int (*)(int32_t width, int32_t height, int bitsPerPixel, int paletteMode, TW_FIX32 xResolution,
                              TW_FIX32 yResolution, const uint8_t* palette);
using WriteDibRowProc = int (*)(int32_t row, const uint8_t* bytes);
using FreeDibProc = void (*)();

// Results of ProcessMessage.
enum : int { TwainNotHandled = 0, TwainPictureReady = 1, TwainSourceClosed = 2, TwainTransferFailed = 3 };

// The main window's connection to the scanner manager and its one source.
// Acquisition is asynchronous: Acquire opens and enables the source with its
// own dialog; the picture arrives later through ProcessMessage, which the
// window runs for every message before handling it.
class TwainLink {
public:
    // Shows one of the link's error texts in a box owned by the window.
    using MessageProc = std::function<void(const std::string& text)>;

    // showError reports what the bitmap callbacks raise; without one it goes
    // to showMessage.
    TwainLink(void* window, const std::string& appTitle, const std::string& maker, DsmLibrary& library,
              MessageProc showMessage, MessageProc showError = {});
    ~TwainLink();
    TwainLink(const TwainLink&) = delete;
    TwainLink& operator=(const TwainLink&) = delete;

    // Lets the user choose the source the next acquisition opens.
    void SelectSource();
    // False when nothing was started (the link is then closed again).
    bool Acquire(bool showUi, CreateDibProc create, WriteDibRowProc writeRow, FreeDibProc free);
    int ProcessMessage(const WindowMessage& message);
    void CloseAll();

    bool ManagerOpen() const { return managerOpen_; }
    bool SourceOpen() const { return sourceOpen_; }
    bool SourceEnabled() const { return sourceEnabled_; }
    bool InTransfer() const { return inTransfer_; }
    bool LibraryLoaded() const { return entry_ != nullptr; }
    const TW_IDENTITY& AppIdentity() const { return appId_; }
    const TW_IDENTITY& SourceIdentity() const { return sourceId_; }

private:
    void* window_;
    DsmLibrary& library_;
    MessageProc showMessage_;
    MessageProc showError_;
    DSMENTRYPROC entry_ = nullptr;
    bool managerOpen_ = false;
    bool sourceOpen_ = false;
    bool sourceEnabled_ = false;
    bool inTransfer_ = false;
    TW_IDENTITY appId_;
    TW_IDENTITY sourceId_;
    CreateDibProc create_ = nullptr;
    WriteDibRowProc writeRow_ = nullptr;
    FreeDibProc free_ = nullptr;

    uint16_t Call(TW_IDENTITY* dest, uint32_t dg, uint16_t dat, uint16_t msg, void* data);
    bool OpenManager();
    void OpenSource();
    void CloseSource();
    void EnableSource(bool showUi);
    void DisableSource();
    int TransferImage();
    int TransferMemory(const TW_IMAGEINFO& info);
};

} // namespace morvaine
