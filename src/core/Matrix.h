#pragma once

// 4x4 single-precision matrices, row-major, row-vector convention: a point is multiplied on the
// left (p' = p x M), the translation sits in elements 12, 13 and 14 (m30, m31, m32), and a x b
// applies a first. Element (row r, column c) is m[4 * r + c].
struct Matrix
{
    float m[16];
};

struct Vec3
{
    float x, y, z;
};

void MatrixIdentity(Matrix& out);

// out = a x b. out may be the same matrix as a or b.
void MatrixMultiply(Matrix& out, const Matrix& a, const Matrix& b);
// The same product; kept as its own name for callers that multiply into their first operand.
void MatrixMultiplySafe(Matrix& out, const Matrix& a, const Matrix& b);

void MatrixTranspose(Matrix& out, const Matrix& a);

void MatrixTranslation(Matrix& out, float x, float y, float z);
void MatrixScaling(Matrix& out, float x, float y, float z);

// Left-handed view matrix looking from eye at target.
void MatrixLookAt(Matrix& out, const Vec3& eye, const Vec3& target, const Vec3& up);

// The three projections give the identity for a zero width/height (fov/aspect) or near == far.
void MatrixOrtho(Matrix& out, float width, float height, float znear, float zfar);
void MatrixPerspective(Matrix& out, float width, float height, float znear, float zfar);
void MatrixPerspectiveFov(Matrix& out, float fovRadians, float aspect, float znear, float zfar);

// Angles in degrees.
void MatrixRotationX(Matrix& out, float angle);
void MatrixRotationY(Matrix& out, float angle);
void MatrixRotationZ(Matrix& out, float angle);
// The axis is normalised in place: callers rely on getting the unit axis back.
void MatrixRotationAxis(Matrix& out, Vec3& axis, float angle);
