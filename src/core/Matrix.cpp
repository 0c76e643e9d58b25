#include "core/Matrix.h"

#include <cmath>

namespace
{

// Degrees to radians in single precision, as every rotation of the engine converts them.
constexpr float kDegToRad = 0.017453292f;

void MatrixZero(Matrix& out)
{
    for (float& e : out.m)
        e = 0.0f;
}

Vec3 Normalise(const Vec3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length};
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The sine and cosine of an angle in degrees, computed in double and stored as floats.
void SinCosDegrees(float angle, float& s, float& c)
{
    const double radians = static_cast<float>(angle * kDegToRad);
    s = static_cast<float>(std::sin(radians));
    c = static_cast<float>(std::cos(radians));
}

// The projections answer the identity for input that would divide by zero; otherwise they start
// from a zero matrix.
bool ProjectionStart(Matrix& out, float first, float second, float znear, float zfar)
{
    if (first == 0.0f || second == 0.0f || znear == zfar)
    {
        MatrixIdentity(out);
        return false;
    }
    MatrixZero(out);
    return true;
}

// Fills the depth column shared by both perspective projections.
void PerspectiveDepth(Matrix& out, float znear, float zfar)
{
    out.m[10] = zfar / (zfar - znear);
    out.m[11] = 1.0f;
    out.m[14] = -znear * zfar / (zfar - znear);
    out.m[15] = 0.0f;
}

// A rotation about one axis: the identity with the cosine at two diagonal elements and the sine,
// once negated, at two off-diagonal ones.
void PlaneRotation(Matrix& out, float angle, int cos1, int cos2, int negSin, int posSin)
{
    float s, c;
    SinCosDegrees(angle, s, c);
    MatrixIdentity(out);
    out.m[cos1] = c;
    out.m[cos2] = c;
    out.m[negSin] = -s;
    out.m[posSin] = s;
}

} // namespace

void MatrixIdentity(Matrix& out)
{
    MatrixZero(out);
    out.m[0] = out.m[5] = out.m[10] = out.m[15] = 1.0f;
}

void MatrixMultiply(Matrix& out, const Matrix& a, const Matrix& b)
{
    // Computed into a local first, so a caller that passes its own operand as out still gets the
    // product instead of a half-overwritten mix.
    Matrix r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[4 * row + col] = a.m[4 * row + 0] * b.m[0 + col] + a.m[4 * row + 1] * b.m[4 + col] +
                                 a.m[4 * row + 2] * b.m[8 + col] + a.m[4 * row + 3] * b.m[12 + col];
    out = r;
}

void MatrixMultiplySafe(Matrix& out, const Matrix& a, const Matrix& b)
{
    MatrixMultiply(out, a, b);
}

void MatrixTranspose(Matrix& out, const Matrix& a)
{
    Matrix r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            r.m[4 * col + row] = a.m[4 * row + col];
    out = r;
}

void MatrixTranslation(Matrix& out, float x, float y, float z)
{
    MatrixIdentity(out);
    out.m[12] = x;
    out.m[13] = y;
    out.m[14] = z;
}

void MatrixScaling(Matrix& out, float x, float y, float z)
{
    MatrixIdentity(out);
    out.m[0] = x;
    out.m[5] = y;
    out.m[10] = z;
}

void MatrixLookAt(Matrix& out, const Vec3& eye, const Vec3& target, const Vec3& up)
{
    const Vec3 z = Normalise({target.x - eye.x, target.y - eye.y, target.z - eye.z});
    const Vec3 u = Normalise(up);
    const Vec3 x = Normalise(Cross(u, z));
    const Vec3 y = Normalise(Cross(z, x));
    out.m[0] = x.x;
    out.m[1] = y.x;
    out.m[2] = z.x;
    out.m[3] = 0.0f;
    out.m[4] = x.y;
    out.m[5] = y.y;
    out.m[6] = z.y;
    out.m[7] = 0.0f;
    out.m[8] = x.z;
    out.m[9] = y.z;
    out.m[10] = z.z;
    out.m[11] = 0.0f;
    out.m[12] = -Dot(x, eye);
    out.m[13] = -Dot(y, eye);
    out.m[14] = -Dot(z, eye);
    out.m[15] = 1.0f;
}

void MatrixOrtho(Matrix& out, float width, float height, float znear, float zfar)
{
    if (!ProjectionStart(out, width, height, znear, zfar))
        return;
    out.m[0] = 2.0f / width;
    out.m[5] = 2.0f / height;
    out.m[10] = 1.0f / (zfar - znear);
    out.m[14] = znear / (znear - zfar);
    out.m[15] = 1.0f;
}

void MatrixPerspective(Matrix& out, float width, float height, float znear, float zfar)
{
    if (!ProjectionStart(out, width, height, znear, zfar))
        return;
    out.m[0] = 2.0f * znear / width;
    out.m[5] = 2.0f * znear / height;
    PerspectiveDepth(out, znear, zfar);
}

void MatrixPerspectiveFov(Matrix& out, float fovRadians, float aspect, float znear, float zfar)
{
    if (!ProjectionStart(out, fovRadians, aspect, znear, zfar))
        return;
    const float s = static_cast<float>(1.0 / std::tan(fovRadians / 2.0f));
    out.m[5] = s;
    out.m[0] = s / aspect;
    PerspectiveDepth(out, znear, zfar);
}

void MatrixRotationX(Matrix& out, float angle)
{
    PlaneRotation(out, angle, 5, 10, 6, 9);
}

void MatrixRotationY(Matrix& out, float angle)
{
    PlaneRotation(out, angle, 0, 10, 8, 2);
}

void MatrixRotationZ(Matrix& out, float angle)
{
    PlaneRotation(out, angle, 0, 5, 1, 4);
}

void MatrixRotationAxis(Matrix& out, Vec3& axis, float angle)
{
    axis = Normalise(axis);
    const float x = axis.x, y = axis.y, z = axis.z;
    float s, c;
    SinCosDegrees(angle, s, c);
    const float t = 1.0f - c;
    out.m[0] = t * x * x + c;
    out.m[1] = t * x * y + s * z;
    out.m[2] = t * x * z - s * y;
    out.m[3] = 0.0f;
    out.m[4] = t * x * y - s * z;
    out.m[5] = t * y * y + c;
    out.m[6] = t * y * z + s * x;
    out.m[7] = 0.0f;
    out.m[8] = t * x * z + s * y;
    out.m[9] = t * y * z - s * x;
    out.m[10] = t * z * z + c;
    out.m[11] = 0.0f;
    out.m[12] = 0.0f;
    out.m[13] = 0.0f;
    out.m[14] = 0.0f;
    out.m[15] = 1.0f;
}
