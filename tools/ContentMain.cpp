// SPDX-License-Identifier: GPL-3.0-or-later
// morvaine-content: writes the procedural parts of the shipped content folders
// (backgrounds and colour templates for Form, shapes for Mask).
#include "tools/ContentArt.h"

#include "platform/Error.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace morvaine;
namespace fs = std::filesystem;

// The plain-colour templates of the background dialog, at the common card sizes.
struct ColorSize {
    const char* Name;
    int32_t Width;
    int32_t Height;
};
// Sizes are in card units, tenths of a millimetre, so 1000 x 1500 is 10 x 15 cm; each entry
// becomes one template file named after Name.
constexpr ColorSize ColorSizes[] = {
    {"@Colour 10 x 15 cm", 1000, 1500},
    {"@Colour 15 x 10 cm", 1500, 1000},
    {"@Colour A6 10.5 x 14.8 cm", 1050, 1480},
    {"@Colour A6 14.8 x 10.5 cm", 1480, 1050},
    {"@Colour A5 14.8 x 21 cm", 1480, 2100},
    {"@Colour A5 21 x 14.8 cm", 2100, 1480},
    {"@Colour 12.7 x 17.8 cm", 1270, 1780},
    {"@Colour 17.8 x 12.7 cm", 1780, 1270},
    {"@Colour Square 15 x 15 cm", 1500, 1500},
    {"@Colour Business Card 9 x 5.4 cm", 900, 540},
    {"@Colour Business Card 5.4 x 9 cm", 540, 900},
};

// Writes every background at every size from BackgroundSizes, then the colour templates;
// create_directories accepts a folder that already exists.
void WriteForms(const fs::path& dir)
{
    fs::create_directories(dir);
    for (const content::Background& bg : content::Backgrounds())
        for (const content::CardSize& size : content::BackgroundSizes()) {
            // Card units become pixel counts that the editor reads back exactly; 15 x 10 cm
            // becomes 886 x 591.
            const Dib picture = content::PaintBackground(bg, content::BackgroundPixels(size.Width),
                                                         content::BackgroundPixels(size.Height));
            // File names join the background name and the size suffix, as in "Soft Mint 15 x 10
            // cm.bmp".
            picture.SaveToFile((dir / (bg.Name + size.Suffix + ".bmp")).string());
        }
    for (const ColorSize& c : ColorSizes)
        content::ColorTemplate(c.Width, c.Height).SaveToFile((dir / (std::string(c.Name) + ".bmp")).string());
}

void WriteMasks(const fs::path& dir)
{
    fs::create_directories(dir);
    for (const content::MaskShape& mask : content::Masks())
        content::PaintMask(mask).SaveToFile((dir / (mask.Name + ".bmp")).string());
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Exactly two arguments are needed, the mode and the target folder; anything else is a usage
    // error with status 2.
    if (args.size() != 2 || (args[0] != "forms" && args[0] != "masks")) {
        std::cerr << "Usage: morvaine-content forms|masks FOLDER\n";
        return 2;
    }
    // Any exception from painting or saving ends the run with status 1, and files already written
    // are left in place.
    try {
        if (args[0] == "forms")
            WriteForms(args[1]);
        else
            WriteMasks(args[1]);
    } catch (const std::exception& e) {
        std::cerr << "morvaine-content: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
