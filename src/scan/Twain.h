// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The records, constants and entry point of the TWAIN protocol, as far as the
// scanner link and our own manager use them. Records are packed to 2 bytes as
// the standard lays them out.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace morvaine {

#pragma pack(push, 2)

using TW_STR32 = char[34];

struct TW_FIX32 {
    int16_t Whole = 0;
    uint16_t Frac = 0;
};

struct TW_VERSION {
    uint16_t MajorNum = 0;
    uint16_t MinorNum = 0;
    uint16_t Language = 0;
    uint16_t Country = 0;
    TW_STR32 Info{};
};

struct TW_IDENTITY {
    uint32_t Id = 0;
    TW_VERSION Version;
    uint16_t ProtocolMajor = 0;
    uint16_t ProtocolMinor = 0;
    uint32_t SupportedGroups = 0;
    TW_STR32 Manufacturer{};
    TW_STR32 ProductFamily{};
    TW_STR32 ProductName{};
};

struct TW_USERINTERFACE {
    uint16_t ShowUI = 0;
    uint16_t ModalUI = 0;
    void* hParent = nullptr;
};

struct TW_EVENT {
    void* pEvent = nullptr;
    uint16_t TWMessage = 0;
};

struct TW_IMAGEINFO {
    TW_FIX32 XResolution;
    TW_FIX32 YResolution;
    int32_t ImageWidth = 0;
    int32_t ImageLength = 0;
    int16_t SamplesPerPixel = 0;
    int16_t BitsPerSample[8]{};
    int16_t BitsPerPixel = 0;
    uint16_t Planar = 0;
    int16_t PixelType = 0;
    uint16_t Compression = 0;
};

struct TW_SETUPMEMXFER {
    uint32_t MinBufSize = 0;
    uint32_t MaxBufSize = 0;
    uint32_t Preferred = 0;
};

struct TW_ELEMENT8 {
    uint8_t Index = 0;
    uint8_t Channel1 = 0;
    uint8_t Channel2 = 0;
    uint8_t Channel3 = 0;
};

struct TW_PALETTE8 {
    uint16_t NumColors = 0;
    uint16_t PaletteType = 0;
    TW_ELEMENT8 Colors[256];
};

struct TW_MEMORY {
    uint32_t Flags = 0;
    uint32_t Length = 0;
    void* TheMem = nullptr;
};

struct TW_IMAGEMEMXFER {
    uint16_t Compression = 0;
    uint32_t BytesPerRow = 0;
    uint32_t Columns = 0;
    uint32_t Rows = 0;
    uint32_t XOffset = 0;
    uint32_t YOffset = 0;
    uint32_t BytesWritten = 0;
    TW_MEMORY Memory;
};

struct TW_PENDINGXFERS {
    uint16_t Count = 0;
    uint32_t Reserved = 0;
};

#pragma pack(pop)

static_assert(sizeof(TW_IDENTITY) == 156, "identity record layout");

// Data groups.
enum : uint32_t { DG_CONTROL = 0x1, DG_IMAGE = 0x2 };
// Data argument types.
enum : uint16_t {
    DAT_EVENT = 0x2,
    DAT_IDENTITY = 0x3,
    DAT_PARENT = 0x4,
    DAT_PENDINGXFERS = 0x5,
    DAT_SETUPMEMXFER = 0x6,
    DAT_USERINTERFACE = 0x9,
    DAT_IMAGEINFO = 0x101,
    DAT_IMAGEMEMXFER = 0x103,
    DAT_PALETTE8 = 0x10A,
};
// Messages.
enum : uint16_t {
    MSG_NULL = 0x0,
    MSG_GET = 0x1,
    MSG_GETDEFAULT = 0x3,
    MSG_XFERREADY = 0x101,
    MSG_CLOSEDSREQ = 0x102,
    MSG_OPENDSM = 0x301,
    MSG_CLOSEDSM = 0x302,
    MSG_OPENDS = 0x401,
    MSG_CLOSEDS = 0x402,
    MSG_USERSELECT = 0x403,
    MSG_DISABLEDS = 0x501,
    MSG_ENABLEDS = 0x502,
    MSG_PROCESSEVENT = 0x601,
    MSG_ENDXFER = 0x701,
};
// Return codes.
enum : uint16_t {
    TWRC_SUCCESS = 0,
    TWRC_FAILURE = 1,
    TWRC_CANCEL = 3,
    TWRC_DSEVENT = 4,
    TWRC_NOTDSEVENT = 5,
    TWRC_XFERDONE = 6,
};
// Pixel types.
enum : int16_t { TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2, TWPT_PALETTE = 3, TWPT_CMY = 4, TWPT_CMYK = 5 };
// Memory flags: the application owns the buffer and hands a plain pointer.
enum : uint32_t { TWMF_APPOWNS = 0x1, TWMF_POINTER = 0x8 };
enum : uint16_t { TWLG_USA = 13, TWCY_USA = 1 };

using DSMENTRYPROC = uint16_t (*)(TW_IDENTITY* origin, TW_IDENTITY* dest, uint32_t dg, uint16_t dat, uint16_t msg,
                                  void* data);

// A message that reached the main window: what the process-event call hands
// to the source, which tells whether it is one of its own.
struct WindowMessage {
    void* Window = nullptr;
    uint32_t Message = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
};

// Copies text into a 34-byte identity string, cut to fit, always terminated.
inline void SetTwainString(TW_STR32& target, const std::string& text)
{
    std::memset(target, 0, sizeof(target));
    std::memcpy(target, text.data(), std::min(text.size(), sizeof(target) - 1));
}

inline std::string TwainString(const TW_STR32& s)
{
    return std::string(s, strnlen(s, sizeof(TW_STR32)));
}

inline double FromFix32(TW_FIX32 f)
{
    return f.Whole + f.Frac / 65536.0;
}

inline TW_FIX32 ToFix32(double value)
{
    const int32_t scaled = int32_t(value * 65536.0 + (value < 0 ? -0.5 : 0.5));
    TW_FIX32 f;
    f.Whole = int16_t(scaled >> 16);
    f.Frac = uint16_t(scaled & 0xFFFF);
    return f;
}

} // namespace morvaine
