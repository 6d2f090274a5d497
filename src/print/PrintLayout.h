// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

// The page layout of the print preview: where the card, or the grid of its
// duplicates, stands on the sheet. Plain arithmetic, the same for the preview
// (preview pixels) and for the printed page (printer pixels).
namespace morvaine::print {

// The anchors of the block of copies, row by row from the top-left.
enum Anchor : int {
    AnchorTL, AnchorTop, AnchorTR,
    AnchorLeft, AnchorCenter, AnchorRight,
    AnchorBL, AnchorBottom, AnchorBR
};

// What the dialog's fields say, read into numbers.
struct LayoutFields {
    bool Inch = false;        // UnitCombo on "Inch"
    double Width = 9.0;       // WidthEdit, HeightEdit in the unit
    double Height = 5.5;
    bool Duplicate = false;   // DupelicateBox
    bool Clipping = false;    // ClippingBox
    bool DupeManual = false;  // DupeManualRadio
    int DupeXNum = 1, DupeYNum = 1;
    double GapX = 0, GapY = 0; // always centimetres
    bool KeepLimit = true;    // KeepLimitBox
    bool ManualMargins = false; // ManualRadio
    double Left = 0, Top = 0; // LeftEdit, TopEdit in the unit
    int Anchor = AnchorCenter;
};

// The printer's facts, all in its device pixels.
struct PrinterFacts {
    int PX = 0, PY = 0;   // physical page
    int DX = 0, DY = 0;   // pixels per inch
    int PGW = 0, PGH = 0; // printable area
    int OFX = 0, OFY = 0; // printable area's offset from the sheet corner
};

// The sheet picture of the preview and the paper in centimetres.
struct PreviewGeometry {
    double PaperWidth = 0, PaperHeight = 0;         // cm
    double PrintableWidth = 0, PrintableHeight = 0; // cm
    Rect Sheet;     // left, top, right, bottom in preview pixels
    Rect Printable; // the printable area inside the sheet picture
    Rect RightShadow, BottomShadow;
};

// The grid of copies; the counts stay as they were when duplicates are off.
struct CopyGrid {
    int Across = 1, Down = 1;
};

// A length, gap or margin as typed into the print dialog's fields: leading
// blanks skipped, the longest numeric prefix taken (sign, point, exponent);
// 0 without one. Never fails. Unlike the other number fields, no thousands
// separators and no locale: the point is the only decimal separator.
double ReadLength(std::string_view text);
// A length as the fields show it: at most two decimals, trailing zeros and a
// lone point dropped ("0.9", "1.13", "9"), so that reading the field back
// gives the length that is shown. Lengths no page has (1e15 and more) keep
// the general form of 15 digits.
std::string WriteLength(double value);

// The copy count the printer is given for a number typed into the copies
// field: held to the up-down control's range.
inline constexpr int MinCopies = 0, MaxCopies = 100;
int ClampCopies(int typed);
// How often the page itself goes to the printer for one press of Print: once
// when the printer makes the copies itself, else once per copy. A count of 0
// prints once, as a printer given no copy count does.
int PagePasses(int copyCount, bool printerMakesCopies);

// The printed size of the card in centimetres: each clamped to 1..9999 in the
// unit, then turned into centimetres.
void CardPrintSize(const LayoutFields& f, double& w, double& h);

// The paper and its printable area in centimetres, from the printer's pixels.
struct PaperSizes {
    double PaperWidth = 0, PaperHeight = 0;
    double PrintableWidth = 0, PrintableHeight = 0;
};
PaperSizes PaperCentimetres(const PrinterFacts& p);

// The sheet picture for a paint box of CW x CH preview pixels.
PreviewGeometry ComputePreviewGeometry(const PrinterFacts& p, int CW, int CH);

// Grid and DeviceOrigin of a view whose DeviceExtent is `extent`, for a sheet
// of SW x SH device pixels whose printable area (PW x PH) lies at OX, OY;
// x0, y0 is where the printable area starts in the device's coordinates.
Point PlaceCopies(const LayoutFields& f, double paperWidth, double paperHeight, Point extent, int x0, int y0, int SW,
                  int SH, int OX, int OY, int PW, int PH, CopyGrid& grid);

// The device origins of the copies DrawCopies draws, in drawing order (row by
// row, left to right); a single one when duplicates are off.
std::vector<Point> CopyOrigins(const LayoutFields& f, const CopyGrid& grid, Point origin, Point extent, int gx, int gy);

// A gap of `cm` centimetres in device pixels on a side of `sidePixels` pixels
// and `sideCm` centimetres.
int GapPixels(double cm, int sidePixels, double sideCm);

// One of the eight stationery presets (1..8; 0 is "Customize").
struct Preset {
    const char* Text;
    double CW, CH; // cell in cm
    double L0, T0;
    int NX, NY;
    double GX, GY;
    bool Duplicates;
    bool Landscape;
};
inline constexpr int PresetCount = 9;
const Preset& PresetAt(int entry);

// The fields a preset writes, for a card of cardWidth x cardHeight.
struct PresetFields {
    double Width, Height;   // cm
    double Left, Top;       // cm
    double GapX, GapY;      // cm
};
PresetFields ApplyPreset(const Preset& preset, int cardWidth, int cardHeight);

} // namespace morvaine::print
