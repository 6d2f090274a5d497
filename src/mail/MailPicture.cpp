#include "mail/MailPicture.h"

#include "codecs/TPMultiImage.h"
#include "document/CardPicture.h"
#include "document/ObjManager.h"

#include <cstdlib>
#include <unistd.h>

namespace morvaine {

void WriteMailPicture(const ObjManager& card, const std::string& path)
{
    TPMultiImage io;
    io.SetPicture(RenderCardPicture(card, MailPixelsPerInch));
    io.JpegQuality = 25;
    io.JpegSmoothing = 5;
    io.SaveAsJpeg(path);
    io.Clear();
}

std::string MailPicturePath(const std::string& installDir)
{
    const std::string folder = installDir.empty() ? "./" : installDir;
    if (::access(folder.c_str(), W_OK | X_OK) == 0)
        return folder + "Picture.jpg";
    const char* tmp = std::getenv("TMPDIR");
    std::string temp = tmp && *tmp ? tmp : "/tmp";
    if (temp.back() != '/')
        temp += '/';
    return temp + "Picture.jpg";
}

} // namespace morvaine
