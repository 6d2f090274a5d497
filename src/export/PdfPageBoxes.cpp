// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/PdfPageBoxes.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace morvaine {

namespace {

// The number after `key` in the last trailer, e.g. "/Size 42".
std::optional<long long> TrailerNumber(std::string_view trailer, std::string_view key)
{
    // The first match is taken and up to 24 characters after it parsed; strtoll skips leading
    // spaces, so "/Size 42" gives 42, and no digits give nothing.
    const size_t at = trailer.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string rest(trailer.substr(at + key.size(), 24));
    char* end = nullptr;
    const long long n = std::strtoll(rest.c_str(), &end, 10);
    if (end == rest.c_str())
        return std::nullopt;
    return n;
}

std::string Box(const char* name, const double (&b)[4])
{
    char text[128];
    // Each box becomes one line of the page dictionary, its four coordinates to four decimals.
    std::snprintf(text, sizeof text, "   /%s [ %.4f %.4f %.4f %.4f ]\n", name, b[0], b[1], b[2], b[3]);
    return text;
}

} // namespace

std::string PageBoxesUpdate(std::string_view pdf, const std::vector<PdfPageBoxes>& pages, size_t start)
{
    // The last trailer and startxref describe the file as written; a startxref before the trailer
    // is a layout left alone.
    const size_t trailerAt = pdf.rfind("trailer");
    const size_t startAt = pdf.rfind("startxref");
    if (trailerAt == std::string_view::npos || startAt == std::string_view::npos || startAt < trailerAt)
        return {};
    const std::string_view trailer = pdf.substr(trailerAt, startAt - trailerAt);
    const auto size = TrailerNumber(trailer, "/Size"), root = TrailerNumber(trailer, "/Root");
    const auto info = TrailerNumber(trailer, "/Info");
    // This is the offset of the file's own cross-reference table, which the new trailer's /Prev
    // points back to.
    const auto previous = TrailerNumber(pdf.substr(startAt), "startxref");
    if (!size || !root || !previous)
        return {};

    // The leading newline puts the first rewritten object on a line of its own after the file's
    // last line.
    std::string update = "\n";
    std::string xref = "xref\n";
    size_t from = 0;
    for (const PdfPageBoxes& boxes : pages) {
        // cairo writes "N 0 obj\n<< /Type /Page % k" for each page, in order.
        const size_t dict = pdf.find("<< /Type /Page %", from);
        if (dict == std::string_view::npos)
            return {};
        // The header line starts after the newline before it; dict - 2 steps past the newline that
        // ends the header just before dict.
        const size_t objAt = dict >= 2 ? pdf.rfind('\n', dict - 2) : std::string_view::npos;
        const size_t end = pdf.find("endobj", dict);
        if (objAt == std::string_view::npos || end == std::string_view::npos)
            return {};
        const std::string head(pdf.substr(objAt + 1, dict - objAt - 1)); // "N 0 obj\n"
        int number = 0, generation = -1;
        // Only objects of generation 0 are rewritten.
        if (std::sscanf(head.c_str(), "%d %d obj", &number, &generation) != 2 || generation != 0)
            return {};
        std::string_view body = pdf.substr(dict, end - dict);
        // The boxes go in just before the dictionary's last ">>", its closing.
        const size_t close = body.rfind(">>");
        if (close == std::string_view::npos)
            return {};
        // The object's offset is where it will sit once the update is appended: the bytes before
        // pdf, then pdf, then the update so far.
        const long long offset = (long long)(start + pdf.size() + update.size());
        update += head;
        update += body.substr(0, close);
        update += Box("TrimBox", boxes.Trim) + Box("BleedBox", boxes.Bleed);
        update += body.substr(close);
        update += "endobj\n";
        char entry[64];
        // Each object gets a one-entry subsection "N 1" with a 20-byte entry: a ten-digit offset,
        // generation 00000 and n for in use.
        std::snprintf(entry, sizeof entry, "%d 1\n%010lld 00000 n \n", number, offset);
        xref += entry;
        from = end;
    }
    // The new cross-reference section starts after every rewritten object.
    const long long xrefAt = (long long)(start + pdf.size() + update.size());
    update += xref;
    // /Size and /Root are carried over, since no object is added, and /Prev leads readers on to
    // the original table for all other objects.
    update += "trailer\n<< /Size " + std::to_string(*size) + " /Root " + std::to_string(*root) + " 0 R";
    if (info)
        update += " /Info " + std::to_string(*info) + " 0 R";
    update += " /Prev " + std::to_string(*previous) + " >>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    return update;
}

} // namespace morvaine
