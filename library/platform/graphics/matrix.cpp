/*
 * Combines, inverts and applies affine transforms. Products and inverses are worked out in double
 * from the float elements and narrowed once at the end. Translate and Scale go through Multiply,
 * which alone settles the order of the factors, and TransformPoint narrows what Apply computes.
 */
#include "platform/graphics/matrix.h"

#include <cmath>

namespace folio::platform {

namespace {

// a then b: the product a x b in row-vector convention, rounded once to float.
Matrix Product(const Matrix& a, const Matrix& b) {
  const double a11 = a.M11(), a12 = a.M12(), a21 = a.M21(), a22 = a.M22(), ax = a.Dx(), ay = a.Dy();
  const double b11 = b.M11(), b12 = b.M12(), b21 = b.M21(), b22 = b.M22(), bx = b.Dx(), by = b.Dy();
  return Matrix(static_cast<float>(a11 * b11 + a12 * b21), static_cast<float>(a11 * b12 + a12 * b22),
                static_cast<float>(a21 * b11 + a22 * b21), static_cast<float>(a21 * b12 + a22 * b22),
                static_cast<float>(ax * b11 + ay * b21 + bx), static_cast<float>(ax * b12 + ay * b22 + by));
}

// Widening first keeps each product of two floats exact and stops small scales from vanishing:
// 1e-30 in both directions gives 1e-60, which a float would round to 0.
double Determinant(const Matrix& m) {
  return static_cast<double>(m.M11()) * m.M22() - static_cast<double>(m.M12()) * m.M21();
}

}  // namespace

// The translation must be finite too, since Invert carries it into the result.
bool Matrix::IsInvertible() const {
  const double det = Determinant(*this);
  return std::isfinite(det) && det != 0.0 && std::isfinite(e_[4]) && std::isfinite(e_[5]);
}

// With a scale of 2 in place, translating by 10 takes x = 3 to 26 when prepended, (3 + 10) * 2,
// and to 16 when appended, 3 * 2 + 10.
void Matrix::Multiply(const Matrix& other, MatrixOrder order) {
  *this = order == MatrixOrder::kPrepend ? Product(other, *this) : Product(*this, other);
}

void Matrix::Translate(float dx, float dy, MatrixOrder order) { Multiply(Matrix(1, 0, 0, 1, dx, dy), order); }

void Matrix::Scale(float sx, float sy, MatrixOrder order) { Multiply(Matrix(sx, 0, 0, sy, 0, 0), order); }

bool Matrix::Invert() {
  if (!IsInvertible()) return false;
  const double det = Determinant(*this);
  const double m11 = e_[0], m12 = e_[1], m21 = e_[2], m22 = e_[3], dx = e_[4], dy = e_[5];
  // The new translation uses these unrounded quotients: scale 2 with dx 10 has determinant 4, i11
  // 0.5 and a new dx of -5.
  const double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
  *this = Matrix(static_cast<float>(i11), static_cast<float>(i12), static_cast<float>(i21), static_cast<float>(i22),
                 static_cast<float>(-(dx * i11 + dy * i21)), static_cast<float>(-(dx * i12 + dy * i22)));
  return true;
}

void Matrix::Apply(double x, double y, double& outX, double& outY) const {
  outX = e_[0] * x + e_[2] * y + e_[4];
  outY = e_[1] * x + e_[3] * y + e_[5];
}

PointF Matrix::TransformPoint(PointF p) const {
  double x, y;
  Apply(p.x, p.y, x, y);
  return {static_cast<float>(x), static_cast<float>(y)};
}

PointF Matrix::TransformVector(PointF v) const {
  return {static_cast<float>(static_cast<double>(e_[0]) * v.x + static_cast<double>(e_[2]) * v.y),
          static_cast<float>(static_cast<double>(e_[1]) * v.x + static_cast<double>(e_[3]) * v.y)};
}

void Matrix::TransformPoints(PointF* points, int count) const {
  for (int i = 0; i < count; ++i) points[i] = TransformPoint(points[i]);
}

}  // namespace folio::platform
