#include <cstdint>
#include <string>
#include <vector>

#include "evolve/EvolveOptions.h"

// The input is evolve's arguments separated by NUL bytes. Whatever it holds, parsing ends with
// options or with one line of error.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    const ParsedOptions parsed = ParseEvolveOptions(arguments);
    if (parsed.error.find('\n') != std::string::npos)
        __builtin_trap();
    if (parsed.error.empty())
        (void)RepeatCommand(parsed.options);
    return 0;
}
