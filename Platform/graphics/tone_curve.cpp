/*
 * Reads, checks and writes curve files and turns four point lists into three 256-entry lookup
 * tables. parse walks the byte buffer with a bounded 16-bit reader, rejects any count or point
 * that breaks the format, and hands the curves to the constructor; fromFile and named only fetch
 * the bytes for it. The constructor swaps any invalid list for the identity, draws each curve as a
 * natural cubic spline with splineTable, and composes each colour's table with the composite one,
 * so apply costs three lookups per pixel. encode writes the stored point lists back in the same
 * layout.
 */
#include "Platform/graphics/tone_curve.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "Platform/foundation/bundle.h"

namespace platform {
namespace {

// Larger buffers are refused before parsing, and fromFile stops reading once it passes this, so it
// never holds much more than this many bytes.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The straight line from (0,0) to (255,255), whose table maps every value to itself.
std::vector<CurvePoint> Identity() { return {{0, 0}, {255, 255}}; }

// These are the spline's needs: at least two points, every coordinate in 0..255, and strictly
// rising inputs so that no segment has zero width (h is a divisor below).
bool ValidPoints(const std::vector<CurvePoint>& points) {
  if (points.size() < 2) return false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const CurvePoint& p = points[i];
    if (p.input < 0 || p.input > 255 || p.output < 0 || p.output > 255) return false;
    if (i > 0 && p.input <= points[i - 1].input) return false;
  }
  return true;
}

}  // namespace

ToneCurve::ToneCurve(std::vector<CurvePoint> composite, std::vector<CurvePoint> red,
                     std::vector<CurvePoint> green, std::vector<CurvePoint> blue)
    : curves_{std::move(composite), std::move(red), std::move(green), std::move(blue)} {
  // Invalid lists are replaced rather than rejected, so a ToneCurve always holds drawable curves,
  // and curves_ is what encode writes.
  for (auto& c : curves_) {
    if (!ValidPoints(c)) c = Identity();
  }
  const Table all = splineTable(curves_[0]);
  for (int ch = 0; ch < 3; ++ch) {
    const Table own = splineTable(curves_[std::size_t(ch) + 1]);
    // The channel's own curve runs first and the composite curve maps its result: if red maps 100
    // to 120 and the composite maps 120 to 130, red 100 becomes 130.
    for (int v = 0; v < 256; ++v)
      tables_[std::size_t(ch)][std::size_t(v)] = all[own[std::size_t(v)]];
  }
}

ToneCurve::Table ToneCurve::splineTable(const std::vector<CurvePoint>& given) {
  // The method is public and may be given any list, so it checks the points again.
  const std::vector<CurvePoint> points = ValidPoints(given) ? given : Identity();
  const std::size_t n = points.size();
  std::vector<double> x(n), y(n), m(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = points[i].input;
    y[i] = points[i].output;
  }
  // Natural cubic spline: second derivatives from the tridiagonal system (zero at both ends).
  if (n > 2) {
    // Forward sweep of the tridiagonal solve. c and d hold the eliminated coefficients, and
    // entries 0 and n-1 stay zero so the end second derivatives stay zero.
    std::vector<double> c(n, 0.0), d(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
      const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
      const double a = h0 / 6, b = (h0 + h1) / 3, cc = h1 / 6;
      const double r = (y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0;
      const double denom = b - a * c[i - 1];
      c[i] = cc / denom;
      d[i] = (r - a * d[i - 1]) / denom;
    }
    // Back substitution runs from the last interior point down to index 1; m[0] and m[n-1] keep
    // their zero.
    for (std::size_t i = n - 2; i >= 1; --i) {
      m[i] = d[i] - c[i] * m[i + 1];
      if (i == 1) break;
    }
  }
  Table out{};
  std::size_t seg = 0;
  for (int v = 0; v < 256; ++v) {
    double value;
    // Outside the first and last input the curve is flat: with points (64,0) and (192,255), every
    // v up to 64 gives 0 and every v from 192 gives 255.
    if (v <= x.front()) {
      value = y.front();
    } else if (v >= x.back()) {
      value = y.back();
    } else {
      while (seg + 1 < n && v > x[seg + 1]) ++seg;
      const double h = x[seg + 1] - x[seg];
      const double t = (x[seg + 1] - v) / h, u = (v - x[seg]) / h;
      // The segment's end values plus a correction from its second derivatives. With two points m
      // is all zero and this is linear: (0,0),(255,255) at v=100 gives u=100/255 and value 100.
      value = t * y[seg] + u * y[seg + 1] +
              ((t * t * t - t) * m[seg] + (u * u * u - u) * m[seg + 1]) * h * h / 6;
    }
    // Spline overshoot between points is rounded and clamped into a byte.
    out[std::size_t(v)] = std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
  }
  return out;
}

std::optional<ToneCurve> ToneCurve::parse(const std::vector<std::uint8_t>& data,
                                          std::string* error) {
  std::size_t pos = 0;
  // Reads a big-endian 16-bit value. The size check comes before any access, so a truncated buffer
  // makes read16 fail instead of reading past the end.
  auto read16 = [&](int& out) {
    if (data.size() - pos < 2) return false;
    out = (int(data[pos]) << 8) | int(data[pos + 1]);
    pos += 2;
    return true;
  };
  if (data.size() > kMaxFileBytes) {
    SetError(error, "curve file too large");
    return std::nullopt;
  }
  int version = 0, count = 0;
  if (!read16(version) || !read16(count)) {
    SetError(error, "curve file too short");
    return std::nullopt;
  }
  if (version != 1 && version != 4) {
    SetError(error, "unknown curve file version " + std::to_string(version));
    return std::nullopt;
  }
  if (count < 1 || count > kMaxCurves) {
    SetError(error, "bad curve count " + std::to_string(count));
    return std::nullopt;
  }
  // Curves after the fourth are still read and checked but not kept; any of the four a file leaves
  // out stays empty and becomes the identity below.
  std::array<std::vector<CurvePoint>, 4> curves;
  for (int c = 0; c < count; ++c) {
    int points = 0;
    if (!read16(points)) {
      SetError(error, "curve " + std::to_string(c) + " cut short");
      return std::nullopt;
    }
    if (points < 2 || points > kMaxPoints) {
      SetError(error, "curve " + std::to_string(c) + " has " + std::to_string(points) + " points");
      return std::nullopt;
    }
    std::vector<CurvePoint> list;
    for (int i = 0; i < points; ++i) {
      CurvePoint p;
      if (!read16(p.output) || !read16(p.input)) {
        SetError(error, "curve " + std::to_string(c) + " cut short");
        return std::nullopt;
      }
      // Values come from 16 unsigned bits, so they are never negative and only the upper bound
      // needs checking.
      if (p.output > 255 || p.input > 255) {
        SetError(error, "curve " + std::to_string(c) + " point out of range");
        return std::nullopt;
      }
      if (!list.empty() && p.input <= list.back().input) {
        SetError(error, "curve " + std::to_string(c) + " inputs do not rise");
        return std::nullopt;
      }
      list.push_back(p);
    }
    if (c < 4) curves[std::size_t(c)] = std::move(list);
  }
  for (auto& c : curves) {
    if (c.empty()) c = Identity();
  }
  return ToneCurve(curves[0], curves[1], curves[2], curves[3]);
}

std::optional<ToneCurve> ToneCurve::fromFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetError(error, "cannot open " + path);
    return std::nullopt;
  }
  std::vector<std::uint8_t> data;
  char buf[4096];
  // read fails on the last, partial chunk but still sets gcount, so the loop keeps those bytes and
  // ends at the next read that gets none.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    data.insert(data.end(), buf, buf + in.gcount());
    if (data.size() > kMaxFileBytes) {
      SetError(error, "curve file too large: " + path);
      return std::nullopt;
    }
  }
  return parse(data, error);
}

std::optional<ToneCurve> ToneCurve::named(const std::string& name, std::string* error) {
  auto path = Bundle::main()->pathForResource(name, "acv");
  if (!path) {
    SetError(error, "no curve file " + name + ".acv");
    return std::nullopt;
  }
  return fromFile(*path, error);
}

std::vector<std::uint8_t> ToneCurve::encode() const {
  std::vector<std::uint8_t> out;
  auto put16 = [&](int v) {
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
    out.push_back(std::uint8_t(v & 0xFF));
  };
  // Version 1, then a count of four curves, composite first, which parse accepts.
  put16(1);
  put16(4);
  for (const auto& c : curves_) {
    put16(int(c.size()));
    for (const CurvePoint& p : c) {
      put16(p.output);
      put16(p.input);
    }
  }
  return out;
}

}  // namespace platform
