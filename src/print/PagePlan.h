// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Geometry.h"
#include "print/PrintLayout.h"

#include <vector>

// Where the copies of the card stand on one sheet, for whatever device draws
// it: the preview's picture of the paper or the printer's page. The preview
// and the printed page are planned by the same call, so they cannot drift
// apart.
namespace morvaine::print {

// One sheet as a device sees it.
struct Sheet {
    double PaperWidth = 0, PaperHeight = 0; // cm
    Rect Paper;     // the whole sheet in device coordinates
    Rect Printable; // the printable area in device coordinates
    // The card's centimetres become device pixels at ScalePixels per ScaleCm,
    // across and down. The printer measures against its printable area; the
    // preview against its sheet picture, whose printable area is rounded to
    // whole preview pixels.
    Point ScalePixels;
    double ScaleCmX = 0, ScaleCmY = 0;
};

// The preview's sheet picture as ComputePreviewGeometry drew it.
Sheet PreviewSheet(const PreviewGeometry& g);
// The printer's page; its coordinates start at the printable area's corner.
Sheet PrinterSheet(const PrinterFacts& p);
// Whether a sheet has room to print on at all.
bool Usable(const Sheet& s);

struct PagePlan {
    Point Extent;               // one copy in device pixels
    CopyGrid Grid;              // 1 x 1 when duplicates are off
    std::vector<Point> Origins; // the copies' corners in drawing order
    bool CutLines = false;      // each copy framed by its cut line
};

PagePlan PlanPage(const LayoutFields& f, const Sheet& sheet);

} // namespace morvaine::print
