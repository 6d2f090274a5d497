// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace morvaine {

class ObjManager;

// The card as it travels by mail: drawn at 150 pixels per inch and written as
// JPEG of quality 25 with smoothing 5.
inline constexpr int MailPixelsPerInch = 150;

void WriteMailPicture(const ObjManager& card, const std::string& path);

// A folder of one send's own (mode 0700, made with mkdtemp) for
// "Picture.jpg": under $XDG_RUNTIME_DIR when that is usable, else under the
// temporary folder. Nobody else can plant a link where the picture goes and
// two sends never share a file. The folder goes, with whatever is in it,
// when the object does.
class MailPictureFolder {
public:
    // Raises Error when no folder can be made.
    MailPictureFolder();
    ~MailPictureFolder();
    MailPictureFolder(const MailPictureFolder&) = delete;
    MailPictureFolder& operator=(const MailPictureFolder&) = delete;

    const std::string& Path() const { return path_; }
    // Path() + "/Picture.jpg": the name is also the mail's subject.
    std::string Picture() const { return path_ + "/Picture.jpg"; }

private:
    std::string path_;
};

} // namespace morvaine
