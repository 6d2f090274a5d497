// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/MailPicture.h"

#include "codecs/TPMultiImage.h"
#include "document/CardPicture.h"
#include "document/ObjManager.h"
#include "platform/Error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace morvaine {

// Renders the card at MailPixelsPerInch and sets the JPEG quality and smoothing on the same
// TPMultiImage before SaveAsJpeg writes the file to path.
void WriteMailPicture(const ObjManager& card, const std::string& path)
{
    TPMultiImage io;
    io.SetPicture(RenderCardPicture(card, MailPixelsPerInch));
    io.JpegQuality = 25;
    io.JpegSmoothing = 5;
    io.SaveAsJpeg(path);
    io.Clear();
}

MailPictureFolder::MailPictureFolder()
{
    // Candidate parents in order of preference: each of XDG_RUNTIME_DIR and TMPDIR only when it is
    // set and absolute, then /tmp. Because /tmp always follows, the list is never empty, so
    // places.front() below is valid.
    std::vector<std::string> places;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
        if (const char* value = std::getenv(variable); value && value[0] == '/')
            places.push_back(value);
    places.push_back("/tmp");
    int error = 0;
    for (std::string place : places) {
        // Every entry is non-empty (an absolute value starts with '/'), so back() is safe.
        if (place.back() != '/')
            place += '/';
        std::string pattern = place + "morvaine-mail-XXXXXX";
        // mkdtemp rewrites the six X characters in place and creates the folder, so path_ takes
        // the name it actually made.
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            return;
        }
        // Only the first failure's errno is kept, matching the first place named in the message.
        if (error == 0)
            error = errno;
    }
    throw Error("No folder for the mail picture could be made in " + places.front() + ": " + std::strerror(error));
}

MailPictureFolder::~MailPictureFolder()
{
    // The error_code form keeps the destructor from throwing; a failed removal is silently left
    // behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace morvaine
