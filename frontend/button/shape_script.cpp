/*
 * Evaluates arithmetic expressions over a width and a height and replays scripts built from them
 * as calls on a drawing context. RunShapeScript cuts a script at its bars, reads the first
 * character of each part as the kind of primitive and passes the rest to EvalList or
 * EvalShapePoint, which reach ExprParser through EvalShapeExpr. Malformed text throws
 * std::logic_error, and because evaluation and drawing alternate, the primitives before the bad
 * one are already drawn by then.
 */
#include "button/shape_script.h"

#include <cctype>
#include <stdexcept>
#include <string>

#include "platform/device_context.h"
#include "platform/rounding.h"

namespace folio {

namespace {

// Recursive descent with one method per precedence level: Sum calls Product, which calls Unary, so
// W-2*3 with W = 10 gives 10-6 = 4. The parser holds a view, so the text must outlive it, and pos_
// only moves forward, so one object serves one Parse.
class ExprParser {
 public:
  ExprParser(std::string_view text, int w, int h) : s_(text), w_(w), h_(h) {}

  double Parse() {
    double v = Sum();
    Skip();
    // Sum returns at the first character it cannot use, so the second number in "3 4" is caught
    // here.
    if (pos_ != s_.size()) Fail();
    return v;
  }

 private:
  double Sum() {
    double v = Product();
    // Looping rather than recursing keeps equal operators left to right: 9-3-2 is 4, not 8.
    for (;;) {
      Skip();
      if (Peek() == '+') {
        ++pos_;
        v += Product();
      } else if (Peek() == '-') {
        ++pos_;
        v -= Product();
      } else {
        return v;
      }
    }
  }
  double Product() {
    double v = Unary();
    for (;;) {
      Skip();
      if (Peek() == '*') {
        ++pos_;
        v *= Unary();
      } else if (Peek() == '/') {
        ++pos_;
        v /= Unary();
      } else {
        return v;
      }
    }
  }
  double Unary() {
    Skip();
    if (Peek() == '-') {
      ++pos_;
      return -Unary();
    }
    if (Peek() == 'W') {
      ++pos_;
      return w_;
    }
    if (Peek() == 'H') {
      ++pos_;
      return h_;
    }
    const size_t start = pos_;
    while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
    // An empty operand ends up here too, so "W+" and an empty list entry both throw.
    if (start == pos_) Fail();
    return std::stod(std::string(s_.substr(start, pos_ - start)));
  }
  void Skip() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  // The zero character at the end matches no operator, which spares the callers a bounds test.
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  [[noreturn]] void Fail() const { throw std::logic_error("bad shape expression: " + std::string(s_)); }

  std::string_view s_;
  size_t pos_ = 0;
  // Kept as double so that division keeps fractions: with W = 7, W/2 stays 3.5 until EvalShapeExpr
  // rounds.
  double w_, h_;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The parts are views into the caller's text. There is at least one: empty text yields a single
// empty part.
std::vector<std::string_view> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = s.find(sep);
    parts.push_back(Trim(s.substr(0, at)));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + sep.size());
  }
}

std::vector<int32_t> EvalList(std::string_view list, int w, int h) {
  std::vector<int32_t> values;
  for (std::string_view e : Split(list, ",")) values.push_back(EvalShapeExpr(e, w, h));
  return values;
}

}  // namespace

int32_t EvalShapeExpr(std::string_view expr, int w, int h) {
  return forms::RoundToLong(ExprParser(expr, w, h).Parse());
}

QPoint EvalShapePoint(std::string_view point, int w, int h) {
  const std::vector<int32_t> v = EvalList(point, w, h);
  if (v.size() != 2) throw std::logic_error("bad shape point: " + std::string(point));
  return QPoint(v[0], v[1]);
}

std::vector<QPoint> EvalShapePoints(std::string_view points, int w, int h) {
  std::vector<QPoint> out;
  for (std::string_view p : Split(points, ">")) out.push_back(EvalShapePoint(p, w, h));
  return out;
}

void RunShapeScript(forms::DeviceContext& dc, std::string_view script, int w, int h) {
  for (std::string_view prim : Split(script, "|")) {
    // A trailing or doubled bar leaves an empty part; skipping it also makes front() and substr(1)
    // valid below.
    if (prim.empty()) continue;
    const char kind = prim.front();
    const std::string_view body = Trim(prim.substr(1));
    if (kind == 'L') {
      for (std::string_view piece : Split(body, ";")) {
        const std::vector<std::string_view> pts = Split(piece, ">");
        for (size_t i = 0; i < pts.size(); ++i) {
          const QPoint p = EvalShapePoint(pts[i], w, h);
          // The first point of each piece only moves the pen, so pieces are not joined to each
          // other.
          if (i == 0) {
            dc.MoveTo(p.x(), p.y());
          } else {
            dc.LineTo(p.x(), p.y());
          }
        }
      }
    } else if (kind == 'A') {
      const std::vector<int32_t> v = EvalList(body, w, h);
      if (v.size() != 8) throw std::logic_error("bad arc: " + std::string(body));
      dc.Arc(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    } else if (kind == 'R') {
      const std::vector<int32_t> v = EvalList(body, w, h);
      if (v.size() != 6) throw std::logic_error("bad round rectangle: " + std::string(body));
      dc.RoundRect(v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (kind == 'S') {
      const QPoint p = EvalShapePoint(body, w, h);
      dc.SetPixel(p.x(), p.y(), 0);
    } else {
      throw std::logic_error("bad shape primitive: " + std::string(prim));
    }
  }
}

}  // namespace folio
