#include "app/StringTable.h"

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
        return {};
    }
}

} // namespace morvaine
