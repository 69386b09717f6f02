/*
 * Checks the Mat4 helpers against values worked out by hand: the columns of an orthographic
 * projection, how Translate, Rotate and Scale combine when applied to a point, and Inverse on a
 * general matrix and on a camera-like product. Elements are addressed as m[column][row].
 * FromColumns fills that layout from a flat list, and ExpectNear compares all sixteen elements,
 * naming the column and row of each mismatch.
 */
#include <gtest/gtest.h>

#include "maths/Maths.h"

namespace
{
// With a tolerance of 0, EXPECT_NEAR demands an exact match, as the orthographic test does.
void ExpectNear(const Mat4& actual, const Mat4& expected, float tolerance, const char* what)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(actual.m[column][row], expected.m[column][row], tolerance)
                << what << " column " << column << " row " << row;
}

// Values go in column by column: index i lands in column i / 4, row i % 4, so the fifth value (i =
// 4) fills m[1][0].
Mat4 FromColumns(std::initializer_list<float> values)
{
    Mat4 result;
    int i = 0;
    for (float value : values)
    {
        result.m[i / 4][i % 4] = value;
        ++i;
    }
    return result;
}

TEST(Maths, OrthographicHasTheCameraColumns)
{
    const Mat4 projection = Mat4::Orthographic(-20.0f, 20.0f, -10.0f, 10.0f, 0.0f, 100.0f);
    // Worked: 2 / (20 - -20) = 0.05, 2 / (10 - -10) = 0.1, -2 / (100 - 0) = -0.02, and the last
    // column is -(r + l)/(r - l) = -0, -(t + b)/(t - b) = -0, -(f + n)/(f - n) = -1.
    const Mat4 expected = FromColumns({0.05f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, -0.02f, 0, -0.0f, -0.0f, -1.0f, 1.0f});
    ExpectNear(projection, expected, 0.0f, "orthographic");

    // Off-centre bounds move the last column: -(4 + 0)/(4 - 0) = -1 and -(4 + 2)/(4 - 2) = -3.
    const Mat4 offCentre = Mat4::Orthographic(0.0f, 4.0f, 2.0f, 4.0f, 0.0f, 100.0f);
    EXPECT_FLOAT_EQ(offCentre.m[3][0], -1.0f);
    EXPECT_FLOAT_EQ(offCentre.m[3][1], -3.0f);
}

TEST(Maths, TransformsComposeRightToLeft)
{
    // Translate x Rotate x Scale: a point is scaled first, then rotated, then moved.
    Mat4 model = Translate(Mat4::Identity(), {5.0f, -1.0f, 0.0f});
    model = Rotate(model, 1.5707964f, {0.0f, 0.0f, 2.0f}); // the axis is normalised first
    model = Scale(model, {2.0f, 3.0f, 1.0f});
    const Vec4 p = model * Vec4{1.0f, 1.0f, 0.0f, 1.0f};
    // (1, 1) -> scaled (2, 3) -> turned a quarter counter-clockwise (-3, 2) -> moved (2, 1).
    EXPECT_NEAR(p.x, 2.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    EXPECT_NEAR(p.z, 0.0f, 1e-6f);
    EXPECT_EQ(p.w, 1.0f);

    // Rotation about an arbitrary axis keeps that axis fixed and turns the rest about it.
    const Mat4 turn = Rotate(Mat4::Identity(), 2.0943952f, {1.0f, 1.0f, 1.0f}); // a third of a turn
    // A w of 0 makes these directions, so only the rotation acts on them.
    const Vec4 axis = turn * Vec4{1.0f, 1.0f, 1.0f, 0.0f};
    const Vec4 x = turn * Vec4{1.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_NEAR(axis.x, 1.0f, 1e-6f);
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
    EXPECT_NEAR(axis.z, 1.0f, 1e-6f);
    // A third of a turn about (1, 1, 1) carries x onto y.
    EXPECT_NEAR(x.x, 0.0f, 1e-6f);
    EXPECT_NEAR(x.y, 1.0f, 1e-6f);
    EXPECT_NEAR(x.z, 0.0f, 1e-6f);
}

TEST(Maths, InverseUndoesAGeneralMatrix)
{
    // A matrix with no zero pattern, so every cofactor takes part; both products are checked.
    const Mat4 m = FromColumns({2, 1, 0, 0.5f, -1, 3, 1, 0, 0, 2, 4, 1, 3, -2, 1, 5});
    ExpectNear(Inverse(m) * m, Mat4::Identity(), 1e-5f, "inverse x m");
    ExpectNear(m * Inverse(m), Mat4::Identity(), 1e-5f, "m x inverse");

    const Mat4 camera = Mat4::Orthographic(-14.285714f, 14.285714f, -10.0f, 10.0f, 0.0f, 100.0f) *
                        Translate(Rotate(Mat4::Identity(), 0.3f, {0.0f, 0.0f, 1.0f}), {3.0f, -2.0f, -1.0f});
    ExpectNear(Inverse(camera) * camera, Mat4::Identity(), 1e-5f, "camera");
}
} // namespace
