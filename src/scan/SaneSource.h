// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "scan/SaneApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvaine {

// One picture as a SANE device delivered it: rows top-down, 1 (grey) or 3
// (red, green, blue interleaved) samples of 1, 8 or 16 bits per pixel; 1-bit
// rows use SANE's sense (1 is black).
struct ScanFrame {
    int Width = 0;
    int Height = 0;
    int Channels = 0;
    int Depth = 0;
    size_t BytesPerLine = 0;
    double XDpi = 0;
    double YDpi = 0;
    std::vector<uint8_t> Pixels;
};

// The colour modes we offer, by their SANE names.
inline constexpr const char* ModeColor = "Color";
inline constexpr const char* ModeGray = "Gray";
inline constexpr const char* ModeLineart = "Lineart";

// An open SANE device: the choices its options allow and reading one frame.
class SaneSource {
public:
    // Opens the device; throws Error on failure.
    SaneSource(const SaneApi& api, const std::string& deviceName);
    ~SaneSource();
    SaneSource(const SaneSource&) = delete;
    SaneSource& operator=(const SaneSource&) = delete;

    const std::string& DeviceName() const { return name_; }
    // Color, Gray and Lineart as far as the device has them; a device whose
    // grey mode does 1 bit per pixel gets Lineart through it.
    std::vector<std::string> Modes() const;
    // Resolutions in dots per inch to offer, ascending; empty when the
    // device has no resolution option.
    std::vector<int> Resolutions() const;
    std::string CurrentMode() const;
    int CurrentResolution() const;

    // Sets the options and reads one picture. Throws Error with SANE's reason.
    ScanFrame Scan(const std::string& mode, int dotsPerInch);

private:
    const SaneApi& api_;
    SANE_Handle handle_ = nullptr;
    std::string name_;

    int FindOption(const char* name) const;
    const SANE_Option_Descriptor* Option(const char* name) const;
    bool Settable(const char* name) const;
    std::vector<std::string> StringList(const char* name) const;
    std::vector<int> WordList(const char* name) const;
    double GetNumber(const char* name) const;
    void SetNumber(const char* name, double value);
    void SetString(const char* name, const std::string& value);
    [[noreturn]] void Fail(const std::string& what, SANE_Status status) const;
    void ReadFrame(ScanFrame& frame, const SANE_Parameters& p);
};

} // namespace morvaine
