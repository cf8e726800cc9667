// torva-lv2-description: writes a file of the LV2 bundle's description from its template.
//   torva-lv2-description <template> <output> <version> <plug-in binary> <UI binary>
// The build runs it whenever the template or the program changes.

#include "Formats/LV2/Lv2Description.h"

#include <fstream>
#include <iostream>
#include <iterator>

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::cerr
            << "usage: torva-lv2-description <template> <output> <version> <plug-in binary> <UI binary>\n";
        return 2;
    }

    std::ifstream input (argv[1], std::ios::binary);
    const std::string templateText{ std::istreambuf_iterator<char> (input),
                                    std::istreambuf_iterator<char>() };

    if (!input.good() && !input.eof())
    {
        std::cerr << "torva-lv2-description: cannot read " << argv[1] << "\n";
        return 1;
    }

    try
    {
        const auto text = torva::lv2::writeDescription (templateText, { argv[3], argv[4], argv[5] });
        std::ofstream output (argv[2], std::ios::binary | std::ios::trunc);
        output << text;

        if (!output.flush())
        {
            std::cerr << "torva-lv2-description: cannot write " << argv[2] << "\n";
            return 1;
        }
    }
    catch (const std::exception& error)
    {
        std::cerr << "torva-lv2-description: " << argv[1] << ": " << error.what() << "\n";
        return 1;
    }

    return 0;
}
