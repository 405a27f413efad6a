#pragma once
// Raster map tiles in the XYZ scheme (zoom z, column x east from longitude -180, row y south from
// the top edge; 256 pixels a side): the tile keys a view needs, and two sources of tiles: a URL
// template fetched through the URL loading layer with a bounded disk cache, and an MBTiles file
// (the SQLite tile package, whose rows count from the south: row = 2^z - 1 - y).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/graphics/geometry.h"

namespace platform {

class Image;
class Settings;

struct TileKey {
  int z = 0;
  int x = 0;
  int y = 0;
  bool operator==(const TileKey&) const = default;
  bool operator<(const TileKey& o) const {
    return z != o.z ? z < o.z : x != o.x ? x < o.x : y < o.y;
  }
  // The tile one zoom out that holds this one (itself at zoom 0).
  TileKey parent() const { return z == 0 ? *this : TileKey{z - 1, x >> 1, y >> 1}; }
};

inline constexpr double kTilePixels = 256;
inline constexpr int kMaxTileZoom = 19;

// The zoom whose tiles show at least one tile pixel per device pixel, for a map drawn at
// `pointsPerMercatorUnit` points per world width on a screen of `screenScale` pixels a point,
// clamped to [minZoom, maxZoom].
int TileZoomFor(double pointsPerMercatorUnit, double screenScale, int minZoom = 0,
                int maxZoom = kMaxTileZoom);

// One tile to draw: its key (x wrapped into [0, 2^z)) and where it goes, in Mercator units of the
// unwrapped plane the rectangle was given in (so a view across the antimeridian gets tiles of
// both sides at their places).
struct TilePlacement {
  TileKey key;
  Rect mercatorRect;
};

// The tiles at zoom `z` that cover `mercatorRect` (x may run past 0 or 1 across the
// antimeridian; y is clamped to the world, so nothing is asked beyond the poles' rows).
std::vector<TilePlacement> TilesCovering(const Rect& mercatorRect, int z);

// ---- sources

// Where tiles come from. `request` answers through `done` on the main run loop (possibly before it
// returns, for a local file) with the tile's encoded bytes, or nothing when there is no such tile
// or it could not be had. `cancel` drops a request that is no longer wanted: its `done` never runs.
class TileSource {
 public:
  using Done = std::function<void(std::optional<std::vector<std::uint8_t>>)>;
  virtual ~TileSource() = default;
  virtual void request(const TileKey& key, Done done) = 0;
  virtual void cancel(const TileKey& key) = 0;
  virtual int minZoom() const { return 0; }
  virtual int maxZoom() const { return kMaxTileZoom; }
  // The text the source asks to be shown with its map.
  virtual std::string attribution() const { return attribution_; }
  void setAttribution(std::string text) { attribution_ = std::move(text); }

 private:
  std::string attribution_;
};

// A disk cache of fetched tiles: an SQLite file in the MBTiles layout (plus the time each tile was
// stored), bounded in bytes; the oldest tiles go first. The cache remembers the tile source
// (`source`, its URL template) it was filled from: opened for another source (or found without
// one), it drops the tiles it holds, so a map never shows another server's tiles among its own.
// An empty `source` keeps whatever the cache holds.
class TileCache {
 public:
  TileCache(std::string path, std::int64_t maxBytes, const std::string& source = {});
  ~TileCache();
  TileCache(const TileCache&) = delete;
  TileCache& operator=(const TileCache&) = delete;

  bool isOpen() const;
  std::optional<std::vector<std::uint8_t>> get(const TileKey& key);
  void put(const TileKey& key, const std::vector<std::uint8_t>& data);
  std::int64_t totalBytes();
  std::int64_t maxBytes() const { return maxBytes_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::int64_t maxBytes_;
};

// Tiles from an MBTiles file, read-only. Zoom bounds come from its metadata when present.
class MBTilesSource : public TileSource {
 public:
  // Null when the file cannot be opened as an MBTiles package.
  static std::shared_ptr<MBTilesSource> open(const std::string& path, std::string* error = nullptr);
  ~MBTilesSource() override;
  void request(const TileKey& key, Done done) override;
  void cancel(const TileKey&) override {}
  int minZoom() const override { return minZoom_; }
  int maxZoom() const override { return maxZoom_; }
  std::optional<std::vector<std::uint8_t>> read(const TileKey& key);

 private:
  MBTilesSource() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int minZoom_ = 0;
  int maxZoom_ = kMaxTileZoom;
};

// Tiles fetched from a URL template ("https://host/{z}/{x}/{y}.png"; http or https only) through
// the process's transport, at most `kMaxFetches` at a time, newest request first among the waiting
// ones, with an optional disk cache in front.
class URLTileSource : public TileSource {
 public:
  static constexpr std::size_t kMaxFetches = 4;
  static constexpr std::size_t kMaxTileBytes = 1 << 20;
  // Null (with `error`) for a template that is not an http(s) URL with {z}, {x} and {y}.
  static std::shared_ptr<URLTileSource> make(const std::string& urlTemplate,
                                             std::shared_ptr<TileCache> cache,
                                             std::string* error = nullptr);
  ~URLTileSource() override;
  void request(const TileKey& key, Done done) override;
  void cancel(const TileKey& key) override;
  std::string urlFor(const TileKey& key) const;
  std::size_t fetchesInFlight() const;
  std::size_t waiting() const;

 private:
  URLTileSource() = default;
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The source the settings name: "map.mbtiles" (a file) or else "map.tile_url" (a template, cached
// under `cacheDir` in "tiles.mbtiles" for that template, bounded by "map.cache_bytes", 64 MB by
// default), with the
// attribution "map.attribution". Null when neither is set or the source cannot be opened (the
// reason is logged).
std::shared_ptr<TileSource> MakeTileSourceFromSettings(const Settings& settings,
                                                       const std::string& cacheDir);

// The source new map views show: made from the current settings and home folder on first use;
// tests set their own (null: none).
std::shared_ptr<TileSource> SharedTileSource();
void SetSharedTileSource(std::shared_ptr<TileSource> source);
void ResetSharedTileSource();

}  // namespace platform
