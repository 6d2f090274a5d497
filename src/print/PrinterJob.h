// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Geometry.h"
#include "print/PagePlan.h"
#include "print/PrintLayout.h"

class QPrinter;

namespace morvaine {

class ObjManager;

// The printer's facts as the layout wants them, in its device pixels.
print::PrinterFacts ReadPrinterFacts(const QPrinter& printer);

// The page the printer would print for these fields.
print::PagePlan PlanPrinterPage(const QPrinter& printer, const print::LayoutFields& f);

// Prints one sheet of the card as PlanPrinterPage plans it: the card window
// from cardOrigin with cardExtent in card units, titled with the card's file
// name, once or once per copy as the printer needs. The printer must already
// have its output file when it writes PDF. Raises Error with the message to
// show when the printer cannot take the page.
void PrintCard(const ObjManager& card, QPrinter& printer, const print::LayoutFields& f, Point cardOrigin,
               Point cardExtent);

} // namespace morvaine
