#pragma once
// An affine transform with six 32-bit float elements, as the page interpreter's graphics state and
// the surface's world transform keep them. A point (x, y) maps to
//   x' = m11 * x + m21 * y + dx,   y' = m12 * x + m22 * y + dy.
// Every operation computes in double precision and rounds the result to float once, so a product
// read back after each step carries the rounding the interpreter's counters depend on.
#include <array>

#include "platform/graphics/geometry.h"

namespace folio::platform {

// Prepend: the other matrix acts first (new = other x this, in row-vector terms), as a content
// stream's cm does. Append: the other matrix acts after this one.
enum class MatrixOrder { kPrepend = 0, kAppend = 1 };

class Matrix {
 public:
  Matrix() = default;  // identity
  Matrix(float m11, float m12, float m21, float m22, float dx, float dy) : e_{m11, m12, m21, m22, dx, dy} {}

  // m11, m12, m21, m22, dx, dy.
  const std::array<float, 6>& Elements() const { return e_; }
  float M11() const { return e_[0]; }
  float M12() const { return e_[1]; }
  float M21() const { return e_[2]; }
  float M22() const { return e_[3]; }
  float Dx() const { return e_[4]; }
  float Dy() const { return e_[5]; }

  void Reset() { *this = Matrix(); }
  bool IsIdentity() const { return *this == Matrix(); }
  // Invertible when the determinant of the linear part is finite and not zero.
  bool IsInvertible() const;

  void Multiply(const Matrix& other, MatrixOrder order = MatrixOrder::kPrepend);
  void Translate(float dx, float dy, MatrixOrder order = MatrixOrder::kPrepend);
  void Scale(float sx, float sy, MatrixOrder order = MatrixOrder::kPrepend);
  // Replaces the matrix by its inverse; false (and unchanged) when it is not invertible.
  bool Invert();

  PointF TransformPoint(PointF p) const;
  PointF TransformVector(PointF v) const;  // without the translation
  void TransformPoints(PointF* points, int count) const;
  // The same map in double precision, for geometry that must not be rounded to float.
  void Apply(double x, double y, double& outX, double& outY) const;

  bool operator==(const Matrix&) const = default;

 private:
  std::array<float, 6> e_{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
};

}  // namespace folio::platform
