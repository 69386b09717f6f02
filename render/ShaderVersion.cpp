/*
 * Converts GLSL versions to integers such as 450, either from the driver's dotted version string
 * or from the first #version line of a shader source. WithShadingLanguageVersion can also rewrite
 * that line. Both source functions find the number with VersionNumberSpan.
 */
#include "render/ShaderVersion.h"

#include <cctype>
#include <utility>

namespace
{
constexpr std::string_view kVersionDirective = "#version ";

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Where the number of the first #version line starts and how many digits it has; npos when
// there is no such line.
std::pair<size_t, size_t> VersionNumberSpan(std::string_view source)
{
    const size_t directive = source.find(kVersionDirective);
    if (directive == std::string_view::npos)
        return {std::string_view::npos, 0};
    const size_t start = directive + kVersionDirective.size();
    size_t end = start;
    while (end < source.size() && IsDigit(source[end]))
        ++end;
    if (end == start)
        return {std::string_view::npos, 0};
    return {start, end - start};
}
} // namespace

int ParseShadingLanguageVersion(std::string_view text)
{
    size_t i = 0;
    int major = 0;
    // Stops once major reaches 100 so a long digit run cannot overflow; any further digits then
    // fail the '.' check and give 0.
    while (i < text.size() && IsDigit(text[i]) && major < 100)
        major = major * 10 + (text[i++] - '0');
    if (i == 0 || i >= text.size() || text[i] != '.')
        return 0;
    ++i;
    // The minor number has two digits ("4.50"); a driver that writes one ("4.5") means tens.
    int minor = 0;
    int digits = 0;
    while (i < text.size() && IsDigit(text[i]) && digits < 2)
    {
        minor = minor * 10 + (text[i++] - '0');
        ++digits;
    }
    if (digits == 0)
        return 0;
    // "4.5" and "4.50" both give 4 * 100 + 50 = 450; a third minor digit is ignored.
    if (digits == 1)
        minor *= 10;
    return major * 100 + minor;
}

int SourceShadingLanguageVersion(std::string_view source)
{
    const auto [start, length] = VersionNumberSpan(source);
    if (start == std::string_view::npos)
        return 0;
    int version = 0;
    // The cap keeps a long digit run from overflowing int.
    for (size_t i = start; i < start + length && version < 100000; ++i)
        version = version * 10 + (source[i] - '0');
    return version;
}

std::string WithShadingLanguageVersion(std::string_view source, int version)
{
    std::string result(source);
    const auto [start, length] = VersionNumberSpan(source);
    // "#version 460 core" with 330 becomes "#version 330 core"; a source without the line comes
    // back unchanged.
    if (start != std::string_view::npos)
        result.replace(start, length, std::to_string(version));
    return result;
}
