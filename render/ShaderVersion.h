#pragma once

#include <string>
#include <string_view>

// The shaders are written as GLSL 4.60 but use nothing newer than 3.30, so a driver that offers
// less than 4.60 (Mesa's software driver offers 4.50) gets the same source with its own
// version in the #version line.

// The version a driver reports as GL_SHADING_LANGUAGE_VERSION ("4.50", "4.60 NVIDIA",
// "1.30") as the number a #version line takes (450, 460, 130); 0 when the text does not
// begin with major.minor, as an OpenGL ES string does ("OpenGL ES GLSL ES 3.20").
int ParseShadingLanguageVersion(std::string_view text);

// The number of the first #version line of source, 0 when it has none.
int SourceShadingLanguageVersion(std::string_view source);

// source with the number of its first #version line replaced ("#version 460 core" becomes
// "#version 450 core" for 450); a source without a #version line comes back unchanged.
std::string WithShadingLanguageVersion(std::string_view source, int version);
