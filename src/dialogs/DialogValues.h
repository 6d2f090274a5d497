// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the dialogs are given and give back: plain values, so a caller never
// reads a dialog's controls. No Qt here.
#include "platform/Dib.h"
#include "platform/Font.h"

#include <string>
#include <vector>

namespace morvaine {

// Hue/saturation dialog: hue 0 ... 360, saturation and value -100 ... 100.
struct HsvAdjustment {
    int Hue = 0;
    int Saturation = 0;
    int Value = 0;
    bool operator==(const HsvAdjustment&) const = default;
};

// Brightness/contrast dialog: both -100 ... 100.
struct BrightnessContrast {
    int Brightness = 0;
    int Contrast = 0;
    bool operator==(const BrightnessContrast&) const = default;
};

// Size dialog: a width and a height in centimetres, whatever unit was shown.
struct SizeCm {
    double Width = 10.0;
    double Height = 10.0;
    bool operator==(const SizeCm&) const = default;
};

// Font dialog: what a text object holds besides its place.
struct TextProperties {
    morvaine::Font Font;
    std::vector<std::string> Lines;
    int Arrangement = 0; // 0 Left, 1 Center, 2 Right, 3 Vertical
};

// A file chosen in one of the program's own file dialogs, with the folder
// the dialog showed last (remembered for its next showing). Path may be
// empty: OK with no file chosen still moves the remembered folder.
struct ChosenFile {
    std::string Folder;
    std::string Path;
};

// Insert-picture dialog: the chosen file and what its preview decoded (empty
// when it did not), with the transparency the file carries as the mask.
struct ChosenPicture {
    std::string Folder;
    std::string Path;
    Dib Picture;
    Dib Mask;
};

} // namespace morvaine
