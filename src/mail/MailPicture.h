#pragma once
#include <string>

namespace morvaine {

class ObjManager;

// The card as it travels by mail: drawn at 150 pixels per inch and written as
// JPEG of quality 25 with smoothing 5.
inline constexpr int MailPixelsPerInch = 150;

void WriteMailPicture(const ObjManager& card, const std::string& path);

// installDir + "Picture.jpg" (installDir ends in "/"); when that folder takes
// no new files (an installed program), the same name in the temporary folder.
std::string MailPicturePath(const std::string& installDir);

} // namespace morvaine
