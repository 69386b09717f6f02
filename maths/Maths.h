#pragma once

// Small value maths for the renderer and the games: 32-bit floats throughout.
// Matrix operations mean what they mean in the glm library (column-major storage).

struct Vec2
{
    float x = 0.0f;
    float y = 0.0f;
};

struct Vec3
{
    float x = 0.0f; // as a colour: red, 0 to 1
    float y = 0.0f; // green
    float z = 0.0f; // blue
};

struct Vec4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// 4 x 4 matrix stored column by column, as OpenGL expects: m[column][row].
struct Mat4
{
    float m[4][4] = {};

    static Mat4 Identity();
    // Orthographic projection onto the box [left, right] x [bottom, top] x [near, far].
    static Mat4 Orthographic(float left, float right, float bottom, float top, float zNear, float zFar);

    const float* Data() const { return &m[0][0]; }
};

Vec2 operator+(Vec2 a, Vec2 b);
Vec2 operator-(Vec2 a, Vec2 b);
Vec2 operator*(Vec2 a, float s);

Mat4 operator*(const Mat4& a, const Mat4& b);
Vec4 operator*(const Mat4& a, const Vec4& v);

// m x T(offset)
Mat4 Translate(const Mat4& m, const Vec3& offset);
// m x R(angle radians about axis); the axis is normalised first.
Mat4 Rotate(const Mat4& m, float angleRadians, const Vec3& axis);
// m x S(factors)
Mat4 Scale(const Mat4& m, const Vec3& factors);
// General inverse (glm's cofactor expansion); a singular matrix gives non-finite entries.
Mat4 Inverse(const Mat4& m);
