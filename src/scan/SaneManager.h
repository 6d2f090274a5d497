// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Our own small scanner manager: it answers the link's DSM_Entry calls over
// SANE and acts as the data source itself, with a dialog of ours for the
// source's user interface.
#include "scan/TwainLink.h"

#include <string>
#include <vector>

namespace morvaine {

struct ScanDeviceInfo {
    std::string Name; // SANE device name, e.g. "test:0"
    std::string Vendor;
    std::string Model;
    std::string Type;
};

// What the source's dialog drives.
class ScanSource {
public:
    virtual ~ScanSource() = default;
    virtual ScanDeviceInfo Device() const = 0;
    virtual std::vector<std::string> Modes() const = 0;
    virtual std::vector<int> Resolutions() const = 0;
    // The settings to show first: the last ones used, else the device's.
    virtual std::string Mode() const = 0;
    virtual int Resolution() const = 0;
    // Reads the picture and tells the application it is ready to be
    // transferred. Throws Error when the scan fails; the dialog stays.
    virtual void Scan(const std::string& mode, int dotsPerInch) = 0;
    // Asks the application to close the source.
    virtual void Cancel() = 0;
};

// The manager's windows: the device list and the source's dialog.
class ScanUserInterface {
public:
    virtual ~ScanUserInterface() = default;
    // Modal. On OK `chosen` is the picked device's name.
    virtual bool SelectDevice(void* parent, const std::vector<ScanDeviceInfo>& devices, std::string& chosen) = 0;
    // Shows the source's dialog and returns at once.
    virtual void ShowSource(void* parent, ScanSource& source) = 0;
    virtual void HideSource() = 0;
};

// The manager as the link loads it. One per process, like the platform's.
class SaneManager : public DsmLibrary {
public:
    static SaneManager& Instance();

    DSMENTRYPROC Load() override;
    void Unload() override;

    // Not owned; installed by the GUI. Without one, enabling with the user
    // interface fails.
    void SetUserInterface(ScanUserInterface* ui);
    // The library to load; tests name a missing one.
    std::string LibraryName = "libsane.so.1";
    // The device the next acquisition opens; empty means the first found.
    std::string DefaultDevice;
};

// The manager's entry point.
uint16_t SaneDsmEntry(TW_IDENTITY* origin, TW_IDENTITY* dest, uint32_t dg, uint16_t dat, uint16_t msg, void* data);

} // namespace morvaine
