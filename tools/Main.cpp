#include "tools/CardTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return morvaine::RunCardTool(args, std::cout, std::cerr);
}
