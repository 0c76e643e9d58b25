/*
 * Pins the conventions of the matrix functions to numbers worked out by hand. Points are row
 * vectors, element 4 * r + c is row r and column c, and the translation lies in elements 12 to 14,
 * so the left operand of a product acts first. Projections map the near plane to depth 0 and the
 * far plane to 1, with +z ahead. Some tests compare elements directly, others send points through
 * Transform and compare where they land.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Matrix.h"

namespace
{

// Sixteen consecutive values, all different, so that a mixed-up row or column index changes the
// result.
Matrix Filled(float first)
{
    Matrix m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = first + static_cast<float>(i);
    return m;
}

// p' = (x, y, z, 1) x M
Vec3 Transform(const Matrix& m, float x, float y, float z)
{
    // The fourth column is left out and nothing is divided by w, so this suits rotations, scales,
    // translations and views, but not perspective matrices.
    return {x * m.m[0] + y * m.m[4] + z * m.m[8] + m.m[12], x * m.m[1] + y * m.m[5] + z * m.m[9] + m.m[13],
            x * m.m[2] + y * m.m[6] + z * m.m[10] + m.m[14]};
}

void ExpectVec(const Vec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

void ExpectIdentity(const Matrix& m)
{
    // Elements 0, 5, 10 and 15 form the diagonal. The comparison is exact, though a negative zero
    // still equals 0.0f.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "element " << i;
}

TEST(Matrix, MultiplyRowsByColumns)
{
    // Hand-computed: row 0 of A = (1,2,3,4) against columns of B = 17..32.
    Matrix out;
    MatrixMultiply(out, Filled(1.0f), Filled(17.0f));
    EXPECT_EQ(out.m[0], 1 * 17 + 2 * 21 + 3 * 25 + 4 * 29);
    EXPECT_EQ(out.m[3], 1 * 20 + 2 * 24 + 3 * 28 + 4 * 32);
    EXPECT_EQ(out.m[13], 13 * 18 + 14 * 22 + 15 * 26 + 16 * 30);
}

TEST(Matrix, ProductAppliesTheLeftOperandFirst)
{
    Matrix translate, scale, both;
    MatrixIdentity(translate);
    translate.m[12] = 1.0f;
    translate.m[13] = 2.0f;
    translate.m[14] = 3.0f;
    MatrixIdentity(scale);
    scale.m[0] = scale.m[5] = scale.m[10] = 2.0f;
    MatrixMultiply(both, translate, scale);
    // The origin moves to (1, 2, 3) and is then doubled. In the other order scaling leaves it at
    // the origin, and only the move shows.
    ExpectVec(Transform(both, 0, 0, 0), 2, 4, 6);
    MatrixMultiply(both, scale, translate);
    ExpectVec(Transform(both, 0, 0, 0), 1, 2, 3);
}

TEST(Matrix, MultiplyIntoAnOperandGivesTheSameProduct)
{
    const Matrix a = Filled(1.0f), b = Filled(-7.0f);
    Matrix separate;
    MatrixMultiply(separate, a, b);

    Matrix intoA = a;
    // The output is also an operand here, the left one for MatrixMultiplySafe and the right one
    // for MatrixMultiply. Writing results before all inputs are read would spoil the later
    // elements.
    MatrixMultiplySafe(intoA, intoA, b);
    Matrix intoB = b;
    MatrixMultiply(intoB, a, intoB);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(intoA.m[i], separate.m[i]) << i;
        EXPECT_EQ(intoB.m[i], separate.m[i]) << i;
    }
}

TEST(Matrix, TransposeSwapsRowsAndColumnsInPlace)
{
    Matrix m = Filled(0.0f);
    MatrixTranspose(m, m);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[4 * r + c], static_cast<float>(4 * c + r));
}

TEST(Matrix, OrthoOfTheSplashProjection)
{
    Matrix m;
    // Width and height give 2 / 640 and 2 / -480, the negative height turning y over. Depth is (z
    // - 1) / 31999, so z = 1 gives 0 and z = 32000 gives 1.
    MatrixOrtho(m, 640.0f, -480.0f, 1.0f, 32000.0f);
    EXPECT_FLOAT_EQ(m.m[0], 1.0f / 320.0f);
    EXPECT_FLOAT_EQ(m.m[5], -1.0f / 240.0f);
    EXPECT_FLOAT_EQ(m.m[10], 1.0f / 31999.0f);
    EXPECT_FLOAT_EQ(m.m[14], -1.0f / 31999.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13})
        EXPECT_EQ(m.m[i], 0.0f) << i;
}

TEST(Matrix, PerspectiveProjections)
{
    Matrix m;
    // Width 2 and height 4 at near 1 give 2 * 1 / 2 = 1 and 2 * 1 / 4 = 0.5. Element 11 copies z
    // into w: at z = 3 depth is (3 * 1.5 - 1.5) / 3 = 1, at z = 1 it is 0.
    MatrixPerspective(m, 2.0f, 4.0f, 1.0f, 3.0f);
    EXPECT_FLOAT_EQ(m.m[0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[5], 0.5f);
    EXPECT_FLOAT_EQ(m.m[10], 1.5f);
    EXPECT_EQ(m.m[11], 1.0f);
    EXPECT_FLOAT_EQ(m.m[14], -1.5f);
    EXPECT_EQ(m.m[15], 0.0f);

    // Half of the 90 degree angle has tangent 1, so the y scale is 1, and the aspect ratio of 2
    // halves it for x.
    MatrixPerspectiveFov(m, 3.14159265f / 2.0f, 2.0f, 1.0f, 3.0f);
    EXPECT_NEAR(m.m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[0], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(m.m[10], 1.5f);
    EXPECT_EQ(m.m[11], 1.0f);
    EXPECT_FLOAT_EQ(m.m[14], -1.5f);
    EXPECT_EQ(m.m[15], 0.0f);
    EXPECT_EQ(m.m[1], 0.0f);
    EXPECT_EQ(m.m[12], 0.0f);
}

TEST(Matrix, DegenerateProjectionsGiveTheIdentity)
{
    using Builder = void (*)(Matrix&, float, float, float, float);
    const Builder builders[] = {MatrixOrtho, MatrixPerspective, MatrixPerspectiveFov};
    struct Args
    {
        // The first two values are width and height, or angle and aspect ratio for
        // MatrixPerspectiveFov. The rows make the first zero, the second zero, and near equal to
        // far, each of which would lead to a division by zero.
        float a, b, n, f;
    } const degenerate[] = {{0, 1, 1, 10}, {1, 0, 1, 10}, {1, 1, 5, 5}};
    for (Builder build : builders)
        for (const Args& d : degenerate)
        {
            // Filled beforehand so that a builder that returns without writing the identity fails.
            Matrix m = Filled(9.0f);
            build(m, d.a, d.b, d.n, d.f);
            ExpectIdentity(m);
        }
}

TEST(Matrix, RotationsAboutEachAxisInDegrees)
{
    Matrix m;
    MatrixRotationZ(m, 90.0f);
    // A positive angle takes +x to -y here, while MatrixRotationAxis about +z takes +x to +y. The
    // two are not interchangeable without changing the sign of the angle.
    ExpectVec(Transform(m, 1, 0, 0), 0, -1, 0);
    EXPECT_EQ(m.m[15], 1.0f);
    MatrixRotationX(m, 90.0f);
    ExpectVec(Transform(m, 0, 1, 0), 0, 0, -1);
    MatrixRotationY(m, 90.0f);
    ExpectVec(Transform(m, 1, 0, 0), 0, 0, 1);
    MatrixRotationZ(m, 0.0f);
    ExpectIdentity(m);
}

TEST(Matrix, RotationAxisNormalisesTheCallersAxis)
{
    Vec3 axis{0.0f, 0.0f, 2.0f};
    Matrix m;
    MatrixRotationAxis(m, axis, 90.0f);
    // The axis is normalised in the caller's own variable, from (0, 0, 2) to (0, 0, 1). A caller
    // that needs the old length must keep a copy.
    EXPECT_FLOAT_EQ(axis.z, 1.0f);
    EXPECT_EQ(axis.x, 0.0f);
    ExpectVec(Transform(m, 1, 0, 0), 0, 1, 0);
    ExpectVec(Transform(m, 0, 0, 5), 0, 0, 5);

    Vec3 tilted{1.0f, 1.0f, 1.0f};
    MatrixRotationAxis(m, tilted, 120.0f);
    EXPECT_NEAR(tilted.x, 0.57735026f, 1e-6f);
    ExpectVec(Transform(m, 1, 0, 0), 0, 1, 0); // a third of a turn about the diagonal cycles the axes
}

TEST(Matrix, ZeroAxisGivesNonFiniteEntriesWithoutFailing)
{
    Vec3 axis{0.0f, 0.0f, 0.0f};
    Matrix m;
    // Normalising a vector of length 0 divides zero by zero, and the resulting NaN spreads into
    // the rotation part. Element 15 is still set to 1.
    MatrixRotationAxis(m, axis, 45.0f);
    EXPECT_FALSE(std::isfinite(m.m[0]));
    EXPECT_EQ(m.m[15], 1.0f);
}

TEST(Matrix, LookAtPutsTheEyeAtTheOrigin)
{
    Matrix m;
    // The up vector has length 3 on purpose: the point 2 above the eye must come out at y = 2, not
    // 6, so the view has to normalise it.
    MatrixLookAt(m, {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f});
    ExpectVec(Transform(m, 10, 0, 0), 0, 0, 0);
    ExpectVec(Transform(m, 0, 0, 0), 0, 0, 10);  // the target lies ahead on +z
    ExpectVec(Transform(m, 10, 0, 1), 1, 0, 0);  // world +z is the view's right
    ExpectVec(Transform(m, 10, 2, 0), 0, 2, 0);  // up stays up
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[7], 0.0f);
    EXPECT_EQ(m.m[11], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
}

} // namespace
