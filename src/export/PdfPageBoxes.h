// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvaine {

// A page's trim and bleed boxes in PDF user space: points from the page's
// bottom-left corner, as [left bottom right top].
struct PdfPageBoxes {
    double Trim[4];
    double Bleed[4];
};

// What to append to a finished PDF file so that its pages (in order) get
// TrimBox and BleedBox: an incremental update that writes each page's object
// again with the boxes added, a cross-reference section for those objects
// and a trailer pointing back at the file's own. cairo cannot set these
// boxes. Empty when the file is not laid out as cairo writes one (a
// classic cross-reference table, page objects in plain text) or has fewer
// pages: the file is still whole without the boxes. `pdf` is the file from
// byte `start` on, from before its first page's object to its end.
std::string PageBoxesUpdate(std::string_view pdf, const std::vector<PdfPageBoxes>& pages, size_t start = 0);

} // namespace morvaine
