// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StringTable.h"

#include "mail/MailTexts.h"

namespace morvaine {

QString LoadStr(int id)
{
    switch (id) {
    case 101:
        return QStringLiteral("Note");
    case 102:
        return QStringLiteral("Your file have been change. Do you want to save this file?");
    case 104:
        return QStringLiteral("System Graphic");
    case 105:
        return QStringLiteral("CD Graphic");
    case 106:
        return QStringLiteral("There is no printer available.");
    case 107:
        return QStringLiteral("Morvaine - make cards from your own photos and words. Thank you for choosing Morvaine!");
    default:
        // Numbers 118 to 131 come from the mail texts; any other number with no case here, such as
        // 103 or 108, gives an empty text.
        if (id >= 118 && id <= 131)
            return QString::fromUtf8(MailTexts::Text(id));
        return {};
    }
}

} // namespace morvaine
