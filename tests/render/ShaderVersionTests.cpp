/*
 * Checks three helpers: turning a driver's shading-language version text into a number like 460,
 * reading the version from a shader source, and rewriting only the number in a source's first
 * #version directive. It also checks that the four scene shaders can be retargeted by that rewrite
 * alone.
 */
#include <gtest/gtest.h>

#include "render/ShaderVersion.h"
#include "render/Shaders.h"

namespace
{
TEST(ShaderVersion, DriverStringsBecomeVersionNumbers)
{
    // Text must start with digits, a dot and digits; anything after that is ignored. Any other
    // form gives 0.
    const struct
    {
        const char* text;
        int version;
    } cases[] = {
        {"4.60", 460},
        {"4.50", 450},
        {"3.30", 330},
        {"1.30", 130},
        {"4.60 NVIDIA", 460},
        {"4.5", 450},          // one digit of minor version means tens
        {"4.10 - Build 31.0.101.2111", 410},
        {"OpenGL ES GLSL ES 3.20", 0},
        {"", 0},
        {"4", 0},
        {"4.", 0},
        {".50", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseShadingLanguageVersion(c.text), c.version) << '"' << c.text << '"';
}

TEST(ShaderVersion, TheVersionLineIsRewrittenAndNothingElse)
{
    // Only the number of the first directive changes: a profile word stays, and a source with no
    // directive, or with a directive that has no number, comes back unchanged.
    const struct
    {
        const char* source;
        int version;
        const char* expected;
    } cases[] = {
        {"\n#version 460 core\nvoid main() {}", 450, "\n#version 450 core\nvoid main() {}"},
        {"#version 460 core\n", 330, "#version 330 core\n"},
        {"#version 130\nvoid main() {}", 460, "#version 460\nvoid main() {}"},
        // Only the first directive is the shader's version.
        {"#version 460 core\n// #version 460\n", 450, "#version 450 core\n// #version 460\n"},
        {"void main() {}", 450, "void main() {}"},
        {"#version core\n", 450, "#version core\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithShadingLanguageVersion(c.source, c.version), c.expected) << c.source;
}

// The four sources are written for 4.60 and rewritten whole: every one names its version at
// the top, and a rewrite changes that line only.
TEST(ShaderVersion, EverySceneShaderCarriesOneRewritableVersion)
{
    // 460 and 330 both have three digits, so the rewrite keeps the size, and no "460" may survive
    // anywhere in the source.
    for (const char* source : {kSpriteVertexShader, kSpriteFragmentShader, kLineVertexShader, kLineFragmentShader})
    {
        EXPECT_EQ(SourceShadingLanguageVersion(source), 460) << source;
        const std::string rewritten = WithShadingLanguageVersion(source, 330);
        EXPECT_EQ(SourceShadingLanguageVersion(rewritten), 330) << rewritten;
        EXPECT_EQ(rewritten.size(), std::string(source).size()) << rewritten;
        EXPECT_EQ(rewritten.find("460"), std::string::npos) << rewritten;
    }
    // A source with no #version directive reports 0.
    EXPECT_EQ(SourceShadingLanguageVersion("void main() {}"), 0);
}
} // namespace
