/*
 * Implements the vector and matrix maths declared in the header. Matrices are indexed
 * m[column][row]: Identity and Orthographic build them, the product composes them, and Translate,
 * Rotate and Scale each right-multiply a given matrix by their own transform, so in a chain the
 * last one applied is the first to act on a vector. Inverse builds the adjugate from cofactors and
 * then divides it by the determinant. Every matrix function returns a new Mat4 and leaves its
 * arguments as they were.
 */
#include "maths/Maths.h"

#include <cmath>

// The operation order of each sum follows glm, so results match it to the bit.

namespace
{
using Column = float[4];

// out = a * sa + b * sb + c * sc (column-wise, left to right)
void Combine3(float* out, const Column& a, float sa, const Column& b, float sb, const Column& c, float sc)
{
    // Rotate calls this once per result column, with a, b and c set to the input matrix's first
    // three columns and the weights taken from one column of the rotation.
    for (int row = 0; row < 4; ++row)
        out[row] = a[row] * sa + b[row] * sb + c[row] * sc;
}
} // namespace

Mat4 Mat4::Identity()
{
    // The member initialiser has already zeroed all sixteen entries, so only the diagonal needs
    // setting.
    Mat4 result;
    for (int i = 0; i < 4; ++i)
        result.m[i][i] = 1.0f;
    return result;
}

Mat4 Mat4::Orthographic(float left, float right, float bottom, float top, float zNear, float zFar)
{
    // Starting from Identity leaves m[3][3] at 1 and the other off-diagonal entries at 0. For
    // example, with left 0 and right 800, m[0][0] is 0.0025 and m[3][0] is -1, so x = 0 maps to -1
    // and x = 800 maps to +1. Equal bounds divide by zero.
    Mat4 result = Identity();
    result.m[0][0] = 2.0f / (right - left);
    result.m[1][1] = 2.0f / (top - bottom);
    // The minus sign flips z, so eye-space z = -zNear maps to -1 and z = -zFar maps to +1.
    result.m[2][2] = -2.0f / (zFar - zNear);
    result.m[3][0] = -(right + left) / (right - left);
    result.m[3][1] = -(top + bottom) / (top - bottom);
    result.m[3][2] = -(zFar + zNear) / (zFar - zNear);
    return result;
}

Vec2 operator+(Vec2 a, Vec2 b)
{
    return {a.x + b.x, a.y + b.y};
}

Vec2 operator-(Vec2 a, Vec2 b)
{
    return {a.x - b.x, a.y - b.y};
}

Vec2 operator*(Vec2 a, float s)
{
    return {a.x * s, a.y * s};
}

Mat4 operator*(const Mat4& a, const Mat4& b)
{
    Mat4 result;
    // Entry (column, row) is row `row` of a dotted with column `column` of b, with the four terms
    // added left to right. When b is Identity, each result column equals a's column.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            result.m[column][row] = a.m[0][row] * b.m[column][0] + a.m[1][row] * b.m[column][1] +
                                    a.m[2][row] * b.m[column][2] + a.m[3][row] * b.m[column][3];
    return result;
}

Vec4 operator*(const Mat4& a, const Vec4& v)
{
    float out[4];
    // The four terms are added as two pairs, (t0 + t1) + (t2 + t3), and not left to right as in
    // the matrix product; regrouping them would change the rounded result.
    for (int row = 0; row < 4; ++row)
        out[row] = (a.m[0][row] * v.x + a.m[1][row] * v.y) + (a.m[2][row] * v.z + a.m[3][row] * v.w);
    return {out[0], out[1], out[2], out[3]};
}

Mat4 Translate(const Mat4& m, const Vec3& offset)
{
    Mat4 result = m;
    // Only column 3 changes: it becomes m applied to (offset, 1). For m = Identity and offset (2,
    // 3, 0), column 3 becomes (2, 3, 0, 1).
    for (int row = 0; row < 4; ++row)
        result.m[3][row] = m.m[0][row] * offset.x + m.m[1][row] * offset.y + m.m[2][row] * offset.z + m.m[3][row];
    return result;
}

Mat4 Rotate(const Mat4& m, float angleRadians, const Vec3& axis)
{
    const float c = std::cos(angleRadians);
    const float s = std::sin(angleRadians);

    // A zero-length axis makes inverseLength infinite, which turns every rotated entry into NaN.
    const float inverseLength = 1.0f / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const float ax = axis.x * inverseLength;
    const float ay = axis.y * inverseLength;
    const float az = axis.z * inverseLength;
    const float tx = (1.0f - c) * ax;
    const float ty = (1.0f - c) * ay;
    const float tz = (1.0f - c) * az;

    // This is the 3x3 rotation c·I + (1 − c)·a·aᵀ + s·[a]× about the unit axis, stored column by
    // column like Mat4. For a quarter turn about (0, 0, 1), column 0 is (0, 1, 0) and column 1 is
    // (-1, 0, 0), so x turns into y.
    float r[3][3];
    r[0][0] = c + tx * ax;
    r[0][1] = tx * ay + s * az;
    r[0][2] = tx * az - s * ay;
    r[1][0] = ty * ax - s * az;
    r[1][1] = c + ty * ay;
    r[1][2] = ty * az + s * ax;
    r[2][0] = tz * ax + s * ay;
    r[2][1] = tz * ay - s * ax;
    r[2][2] = c + tz * az;

    Mat4 result;
    for (int column = 0; column < 3; ++column)
        Combine3(result.m[column], m.m[0], r[column][0], m.m[1], r[column][1], m.m[2], r[column][2]);
    // The rotation's fourth column is (0, 0, 0, 1), so column 3 of m, the translation, is copied
    // unchanged.
    for (int row = 0; row < 4; ++row)
        result.m[3][row] = m.m[3][row];
    return result;
}

Mat4 Scale(const Mat4& m, const Vec3& factors)
{
    Mat4 result = m;
    const float f[3] = {factors.x, factors.y, factors.z};
    // Each of the first three columns is multiplied by its own factor, and column 3 is kept.
    // Scale(Identity, (2, 3, 1)) puts 2, 3 and 1 on the diagonal.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            result.m[column][row] = m.m[column][row] * f[column];
    return result;
}

Mat4 Inverse(const Mat4& a)
{
    const auto& m = a.m;
    // Each coef value is a 2x2 determinant of entries from columns 1 to 3. The fac and vec arrays
    // arrange them so that one pass of the loop fills entry i of all four result columns.
    const float coef00 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float coef02 = m[1][2] * m[3][3] - m[3][2] * m[1][3];
    const float coef03 = m[1][2] * m[2][3] - m[2][2] * m[1][3];
    const float coef04 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float coef06 = m[1][1] * m[3][3] - m[3][1] * m[1][3];
    const float coef07 = m[1][1] * m[2][3] - m[2][1] * m[1][3];
    const float coef08 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float coef10 = m[1][1] * m[3][2] - m[3][1] * m[1][2];
    const float coef11 = m[1][1] * m[2][2] - m[2][1] * m[1][2];
    const float coef12 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float coef14 = m[1][0] * m[3][3] - m[3][0] * m[1][3];
    const float coef15 = m[1][0] * m[2][3] - m[2][0] * m[1][3];
    const float coef16 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float coef18 = m[1][0] * m[3][2] - m[3][0] * m[1][2];
    const float coef19 = m[1][0] * m[2][2] - m[2][0] * m[1][2];
    const float coef20 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    const float coef22 = m[1][0] * m[3][1] - m[3][0] * m[1][1];
    const float coef23 = m[1][0] * m[2][1] - m[2][0] * m[1][1];

    const float fac0[4] = {coef00, coef00, coef02, coef03};
    const float fac1[4] = {coef04, coef04, coef06, coef07};
    const float fac2[4] = {coef08, coef08, coef10, coef11};
    const float fac3[4] = {coef12, coef12, coef14, coef15};
    const float fac4[4] = {coef16, coef16, coef18, coef19};
    const float fac5[4] = {coef20, coef20, coef22, coef23};

    const float vec0[4] = {m[1][0], m[0][0], m[0][0], m[0][0]};
    const float vec1[4] = {m[1][1], m[0][1], m[0][1], m[0][1]};
    const float vec2[4] = {m[1][2], m[0][2], m[0][2], m[0][2]};
    const float vec3[4] = {m[1][3], m[0][3], m[0][3], m[0][3]};

    Mat4 inverse;
    // Each entry is a 3x3 cofactor, and signA and signB alternate to give the checkerboard of
    // signs, so inverse holds the adjugate until it is scaled.
    for (int i = 0; i < 4; ++i)
    {
        const float signA = (i % 2 == 0) ? 1.0f : -1.0f;
        const float signB = -signA;
        inverse.m[0][i] = (vec1[i] * fac0[i] - vec2[i] * fac1[i] + vec3[i] * fac2[i]) * signA;
        inverse.m[1][i] = (vec0[i] * fac0[i] - vec2[i] * fac3[i] + vec3[i] * fac4[i]) * signB;
        inverse.m[2][i] = (vec0[i] * fac1[i] - vec1[i] * fac3[i] + vec3[i] * fac5[i]) * signA;
        inverse.m[3][i] = (vec0[i] * fac2[i] - vec1[i] * fac4[i] + vec2[i] * fac5[i]) * signB;
    }

    // The determinant is column 0 of m dotted with row 0 of the adjugate, summed as two pairs.
    const float dot0[4] = {m[0][0] * inverse.m[0][0], m[0][1] * inverse.m[1][0], m[0][2] * inverse.m[2][0],
                           m[0][3] * inverse.m[3][0]};
    const float dot1 = (dot0[0] + dot0[1]) + (dot0[2] + dot0[3]);
    const float oneOverDeterminant = 1.0f / dot1;

    // Dividing every entry by the determinant turns the adjugate into the inverse. For Identity,
    // dot1 is 1 and the result is Identity.
    for (auto& column : inverse.m)
        for (float& value : column)
            value *= oneOverDeterminant;
    return inverse;
}
