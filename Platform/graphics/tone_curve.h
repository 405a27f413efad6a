#pragma once
// Tone curves in the curves file format (".acv"): a big-endian 16-bit version (1 or 4) and curve
// count, then per curve a 16-bit point count and that many (output, input) pairs of 16-bit values
// in 0..255. The first curve is the composite one, then red, green and blue; later curves are read
// and ignored. Every count and point is checked against the data and the limits below, so a
// damaged file gives an error, never a read past its end.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct CurvePoint {
  int input = 0;   // 0..255
  int output = 0;  // 0..255
  bool operator==(const CurvePoint&) const = default;
};

class ToneCurve {
 public:
  static constexpr int kMaxCurves = 16;
  static constexpr int kMaxPoints = 64;
  using Table = std::array<std::uint8_t, 256>;

  // Null and `error` set for data that breaks the format.
  static std::optional<ToneCurve> parse(const std::vector<std::uint8_t>& data,
                                        std::string* error = nullptr);
  static std::optional<ToneCurve> fromFile(const std::string& path, std::string* error = nullptr);
  // The curve file `name` (extension "acv") of the main bundle.
  static std::optional<ToneCurve> named(const std::string& name, std::string* error = nullptr);

  // Composite, red, green, blue: each at least two points with rising inputs. Curves missing from
  // a file are the identity.
  ToneCurve(std::vector<CurvePoint> composite, std::vector<CurvePoint> red,
            std::vector<CurvePoint> green, std::vector<CurvePoint> blue);
  ToneCurve() : ToneCurve({}, {}, {}, {}) {}

  const std::vector<CurvePoint>& composite() const { return curves_[0]; }
  const std::vector<CurvePoint>& red() const { return curves_[1]; }
  const std::vector<CurvePoint>& green() const { return curves_[2]; }
  const std::vector<CurvePoint>& blue() const { return curves_[3]; }

  // The file bytes (version 1, four curves).
  std::vector<std::uint8_t> encode() const;

  // 256-entry tables for the red, green and blue channels: the channel's own curve, then the
  // composite one, each a smooth spline through its points, clamped to 0..255.
  const Table& redTable() const { return tables_[0]; }
  const Table& greenTable() const { return tables_[1]; }
  const Table& blueTable() const { return tables_[2]; }
  // One pixel (8-bit channels).
  void apply(std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) const {
    r = tables_[0][r];
    g = tables_[1][g];
    b = tables_[2][b];
  }

  // The spline through `points` at every input 0..255.
  static Table splineTable(const std::vector<CurvePoint>& points);

 private:
  std::array<std::vector<CurvePoint>, 4> curves_;
  std::array<Table, 3> tables_{};
};

}  // namespace platform
