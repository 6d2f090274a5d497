// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "document/FoldedCard.h"
#include "print/Imposition.h"

#include <string>

// Folded cards as PDF: the printed sheets for home printing, or the faces
// one to a page for a print shop. Faces are drawn as the flat card's PDF
// draws a card (text stays text); text is laid out as the picture of the
// sheet at pixelsPerInch shows it.
namespace morvaine {

// One page per side of the imposition's sheet, each face in its panel and
// turned as placed, the fold ticks, and the fold lines dashed when foldLines
// is set. The imposition's back pages are drawn where it puts them: a
// duplex shift given to Impose moves them in the file too, so a file meant
// for other printers is imposed without one.
void WriteImposedPdf(const FoldedCard& card, const print::Imposition& imposition, const std::string& path,
                     int pixelsPerInch, bool foldLines = false);

// The four faces (Front, Inside left, Inside right, Back), each on a page of
// the panel's size plus bleedMm millimetres on every side: the background
// runs on into the bleed, its edge pixels repeated, and crop marks in the
// bleed's outer part show where the trimmed panel's corners are. A face of
// another size than the panel is fitted into it as on the sheet (and then
// white around it, with no bleed).
void WriteFacesPdf(const FoldedCard& card, const std::string& path, int pixelsPerInch, double bleedMm = 3);

// A point on the faces' pages: the bleed in points, and where the crop marks
// stop short of the trim box (a third of the bleed away from it).
double BleedPoints(double bleedMm);
double CropMarkGap(double bleedPoints);

} // namespace morvaine
