// write-manuals FOLDER DATA_FOLDER: writes evolve.1, workbench.1 and the bash completions of
// both programs into FOLDER, from the programs' option lists and the settings table. The build
// runs it; DATA_FOLDER is where an installation keeps the images, below its prefix.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/CommandLine.h"
#include "evolve/EvolveOptions.h"
#include "packaging/Completion.h"
#include "packaging/ManualPages.h"

namespace
{
bool Write(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file)
        std::fprintf(stderr, "write-manuals: cannot write \"%s\"\n", path.c_str());
    return static_cast<bool>(file);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: write-manuals FOLDER DATA_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const bool written = Write(folder / "evolve.1", EvolveManualPage()) &&
                         Write(folder / "workbench.1", WorkbenchManualPage(argv[2])) &&
                         Write(folder / "evolve.bash", BashCompletion("evolve", EvolveOptionList())) &&
                         Write(folder / "workbench.bash", BashCompletion("workbench", WorkbenchOptionList()));
    return written ? 0 : 1;
}
