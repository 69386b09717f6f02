#pragma once

// The GLSL sources of the sprite and line programs. Each begins with a line feed.

// A sprite is the unit quad centred on the origin at depth 0.1, moved by its model matrix;
// the quad's corners double as texture coordinates.
inline constexpr const char* kSpriteVertexShader =
    "\n#version 460 core\nlayout (location = 0) in vec2 position;\n\nout vec2 TexCoord;\nuniform mat4 _Model;\n"
    "uniform mat4 _ViewProjection;\nvoid main()\n{\n\tTexCoord = position;\n"
    "\tgl_Position = _ViewProjection * (_Model * vec4(position - vec2(0.5), 0.1, 1.0));\n}";

// Tint times texel; alpha comes from the texel.
inline constexpr const char* kSpriteFragmentShader =
    "\n#version 460 core\nin vec2 TexCoord;\nout vec4 Colour;\nuniform sampler2D _Texture;\nuniform vec3 _Colour;\n"
    "void main()\n{\n    Colour = vec4(_Colour, 1.0) * texture(_Texture, TexCoord);\n}";

// Lines lie at depth 0 in world space, behind every sprite.
inline constexpr const char* kLineVertexShader =
    "\n#version 460 core\nlayout (location = 0) in vec2 position;\nlayout (location = 1) in vec3 colour;\n\n"
    "out vec3 VertexColour;\nuniform mat4 _ViewProjection;\nvoid main()\n{\n\tVertexColour = colour;\n"
    "\tgl_Position = _ViewProjection * vec4(position, 0.0, 1.0);\n}";

inline constexpr const char* kLineFragmentShader =
    "\n#version 460 core\nout vec4 Colour;\nin vec3 VertexColour;\nvoid main()\n{\n    Colour = vec4(VertexColour, 1.0);\n}";
