// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/OutputFile.h"
#include "tools/CardTool.h"

#include <iostream>

// Ignores the file-size signal first, then passes every argument after the program name to
// RunCardTool, whose result becomes the exit status.
int main(int argc, char** argv)
{
    morvaine::IgnoreFileSizeSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    return morvaine::RunCardTool(args, std::cout, std::cerr);
}
