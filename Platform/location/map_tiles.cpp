/*
 * Chooses tile zoom levels and the tiles covering a view, and supplies tile images from a local
 * MBTiles file or from an http(s) URL template. Downloaded tiles go into a SQLite disk cache that
 * is bounded in bytes, evicted oldest first by a stored counter, and emptied when its URL template
 * changes. The URL source keeps a newest-first queue of requests and a map of running fetches
 * capped at kMaxFetches: pump moves requests from one to the other, and finish frees a place,
 * caches the bytes and answers. One process-wide source is built from the settings unless it is
 * set or reset first.
 */
#include "Platform/location/map_tiles.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>

#include "Platform/base/clock.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/sqlite.h"
#include "Platform/foundation/transport.h"

namespace platform {

int TileZoomFor(double pointsPerMercatorUnit, double screenScale, int minZoom, int maxZoom) {
  // Screen scales below 1 count as 1. z is the smallest level whose world, at kTilePixels per
  // tile, is at least this many pixels wide: three times kTilePixels gives log2(3)=1.58, rounded
  // up to 2. The small subtraction keeps exactly four times at 2 instead of letting floating error
  // push it to 3.
  double pixels = pointsPerMercatorUnit * std::max(screenScale, 1.0);
  int z = 0;
  if (std::isfinite(pixels) && pixels > kTilePixels)
    z = static_cast<int>(std::ceil(std::log2(pixels / kTilePixels) - 1e-9));
  // Non-finite or small sizes give 0 before clamping. Both bounds are kept non-negative, and the
  // top one at most kMaxTileZoom.
  return std::clamp(z, std::max(minZoom, 0), std::max(std::min(maxZoom, kMaxTileZoom), 0));
}

std::vector<TilePlacement> TilesCovering(const Rect& mercatorRect, int z) {
  std::vector<TilePlacement> out;
  if (z < 0 || z > kMaxTileZoom) return out;
  // Mercator coordinates span 0..1 across the world, so level z has n = 2^z tiles of size 1/n per
  // side.
  const double n = std::ldexp(1.0, z);
  const double size = 1.0 / n;
  // Rows are clamped to the world but columns are not, so a view crossing the world's edge keeps
  // its true x and the copies beside it get placed.
  double y0 = std::clamp(mercatorRect.minY(), 0.0, 1.0),
         y1 = std::clamp(mercatorRect.maxY(), 0.0, 1.0);
  double x0 = mercatorRect.minX(), x1 = mercatorRect.maxX();
  if (!(x1 > x0) || !(y1 > y0) || !std::isfinite(x0) || !std::isfinite(x1)) return out;
  // A view wider than the world shows it again on either side, but no more than three times.
  if (x1 - x0 > 3) x1 = x0 + 3;
  // The column range is in unwrapped indices: at z=1, a view from x=-0.25 to 0.25 gives columns -1
  // to 0.
  long long cx0 = static_cast<long long>(std::floor(x0 * n));
  long long cx1 = static_cast<long long>(std::ceil(x1 * n)) - 1;
  long long ry0 = static_cast<long long>(std::floor(y0 * n));
  long long ry1 =
      std::min(static_cast<long long>(std::ceil(y1 * n)) - 1, static_cast<long long>(n) - 1);
  const long long columns = static_cast<long long>(n);
  for (long long row = ry0; row <= ry1; ++row) {
    for (long long col = cx0; col <= cx1; ++col) {
      // Wraps into 0..columns-1 even for negative columns, because C++ % keeps the sign. Column -1
      // at z=1 fetches tile 1 but is placed at x=-0.5.
      long long wrapped = ((col % columns) + columns) % columns;
      out.push_back({{z, static_cast<int>(wrapped), static_cast<int>(row)},
                     Rect(double(col) * size, double(row) * size, size, size)});
    }
  }
  return out;
}

// ---- the disk cache

namespace {

const char* const kTilesSchema =
    "CREATE TABLE IF NOT EXISTS metadata (name TEXT, value TEXT);"
    "CREATE TABLE IF NOT EXISTS tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER,"
    " tile_data BLOB, stored REAL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS tile_index ON tiles (zoom_level, tile_column, tile_row);"
    "CREATE INDEX IF NOT EXISTS tile_age ON tiles (stored);";

// The metadata row naming the URL template the cache's tiles came from.
constexpr const char* kSourceKey = "tile_url";

// Rows in the store count from the bottom: at z=2, y=0 is row 3.
int TmsRow(const TileKey& k) { return (1 << k.z) - 1 - k.y; }

std::string ExpandHome(const std::string& path) {
  // Only a leading "~/" is expanded; with no HOME the path comes back unchanged.
  if (path.rfind("~/", 0) != 0) return path;
  const char* home = ::getenv("HOME");
  return home ? std::string(home) + path.substr(1) : path;
}

}  // namespace

struct TileCache::Impl {
  Database db;
  // total is the cached byte count, -1 when unknown; counter is the newest stored stamp handed out
  // so far.
  std::int64_t total = -1;
  double counter = 0;
};

TileCache::TileCache(std::string path, std::int64_t maxBytes, const std::string& source)
    : impl_(std::make_unique<Impl>()), maxBytes_(std::max<std::int64_t>(maxBytes, 0)) {
  // On any setup failure the database is closed and left closed. Every method checks isOpen and
  // then does nothing or answers empty.
  if (!impl_->db.open(path).ok() || !impl_->db.executeScript(kTilesSchema).ok()) {
    impl_->db.close();
    return;
  }
  ::chmod(path.c_str(), 0600);
  if (!source.empty()) {
    std::optional<std::string> filledFrom;
    {
      auto rs = impl_->db.executeQuery("SELECT value FROM metadata WHERE name = ?", kSourceKey);
      if (rs.next()) filledFrom = rs.text(0);
    }
    // A cache filled from another template, or never tagged, is emptied and tagged with the new
    // template in one transaction, so tiles from two sources never mix.
    if (filledFrom != source) {
      auto& db = impl_->db;
      const bool ok =
          db.beginTransaction().ok() && db.executeUpdate("DELETE FROM tiles").ok() &&
          db.executeUpdate("DELETE FROM metadata WHERE name = ?", kSourceKey).ok() &&
          db.executeUpdate("INSERT INTO metadata (name, value) VALUES (?, ?)", kSourceKey, source)
              .ok() &&
          db.commit().ok();
      if (!ok) {
        // Tiles of an unknown source are never handed out.
        (void)db.rollback();
        Log("map tiles: cannot empty the cache " + path + " for " + source);
        db.close();
        return;
      }
    }
  }
  // New stamps continue above the newest stored one, so tiles kept from an earlier run stay older
  // than new ones.
  auto rs = impl_->db.executeQuery("SELECT MAX(stored) FROM tiles");
  if (rs.next()) impl_->counter = rs.real(0);
}

TileCache::~TileCache() = default;

bool TileCache::isOpen() const { return impl_->db.isOpen(); }

std::optional<std::vector<std::uint8_t>> TileCache::get(const TileKey& key) {
  if (!isOpen()) return std::nullopt;
  auto rs = impl_->db.executeQuery(
      "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?",
      key.z, key.x, TmsRow(key));
  if (!rs.next()) return std::nullopt;
  return rs.blob(0).bytes;
}

std::int64_t TileCache::totalBytes() {
  if (!isOpen()) return 0;
  // The sum is computed at most once while it is known, and put keeps it up to date.
  if (impl_->total < 0) {
    auto rs = impl_->db.executeQuery("SELECT COALESCE(SUM(LENGTH(tile_data)), 0) FROM tiles");
    impl_->total = rs.next() ? rs.int64(0) : 0;
  }
  return impl_->total;
}

void TileCache::put(const TileKey& key, const std::vector<std::uint8_t>& data) {
  // A tile bigger than the whole bound is never stored, which also keeps eviction from deleting
  // everything else to make room for it.
  if (!isOpen() || static_cast<std::int64_t>(data.size()) > maxBytes_) return;
  auto& db = impl_->db;
  std::int64_t total = totalBytes();
  if (!db.beginTransaction().ok()) return;
  {
    auto old = db.executeQuery(
        "SELECT LENGTH(tile_data) FROM tiles WHERE zoom_level = ? AND tile_column = ? AND "
        "tile_row = ?",
        key.z, key.x, TmsRow(key));
    // A replaced tile's old size leaves the total. With a bound of 100 and a total of 90,
    // replacing a 20-byte tile with 30 bytes makes the total 100, and nothing is evicted.
    if (old.next()) total -= old.int64(0);
  }
  // Stored times are a counter, so the order survives clock changes.
  impl_->counter += 1;
  bool ok = db.executeUpdate(
                  "INSERT OR REPLACE INTO tiles (zoom_level, tile_column, tile_row, tile_data, "
                  "stored) VALUES (?, ?, ?, ?, ?)",
                  key.z, key.x, TmsRow(key), SqlBlob{data}, impl_->counter)
                .ok();
  total += static_cast<std::int64_t>(data.size());
  // Oldest first until the bound holds.
  while (ok && total > maxBytes_) {
    // Victims are read in batches of 16, and the result set is closed before deleting. The tile
    // just written carries the newest stamp, so it goes last.
    auto rs =
        db.executeQuery("SELECT rowid, LENGTH(tile_data) FROM tiles ORDER BY stored ASC LIMIT 16");
    std::vector<std::pair<std::int64_t, std::int64_t>> victims;
    while (rs.next()) victims.emplace_back(rs.int64(0), rs.int64(1));
    rs.close();
    // An empty table ends the loop even if the running count still exceeds the bound.
    if (victims.empty()) break;
    for (auto& [rowid, bytes] : victims) {
      if (total <= maxBytes_) break;
      ok = db.executeUpdate("DELETE FROM tiles WHERE rowid = ?", rowid).ok();
      total -= bytes;
    }
  }
  // A failed statement or commit rolls back the insert and the deletions together.
  if (ok && db.commit().ok()) {
    impl_->total = total;
  } else {
    (void)db.rollback();  // the cache's size is unknown either way: counted again next time
    impl_->total = -1;
  }
}

// ---- MBTiles files

struct MBTilesSource::Impl {
  Database db;
};

std::shared_ptr<MBTilesSource> MBTilesSource::open(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<MBTilesSource> {
    if (error) *error = why;
    return nullptr;
  };
  // A missing path fails here, before the database is opened.
  if (!IsRegularFile(path)) return fail("no such file: " + path);
  std::shared_ptr<MBTilesSource> s(new MBTilesSource());
  s->impl_ = std::make_unique<Impl>();
  s->impl_->db.setLogsErrors(false);
  if (!s->impl_->db.open(path).ok()) return fail("cannot open " + path);
  // A query for tile zero checks that a tiles table with the expected columns exists. An empty
  // result is fine; only a failing statement rejects the file.
  auto probe = s->impl_->db.executeQuery(
      "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?", 0, 0,
      0);
  if (!probe.ok()) return fail(path + " is not a tile package");
  probe.close();
  auto meta = s->impl_->db.executeQuery("SELECT name, value FROM metadata");
  while (meta.next()) {
    std::string name = meta.text(0).value_or(""), value = meta.text(1).value_or("");
    try {
      // Non-numeric zoom values make stoi throw and are ignored, and numbers are clamped to the
      // valid levels.
      if (name == "minzoom") s->minZoom_ = std::clamp(std::stoi(value), 0, kMaxTileZoom);
      if (name == "maxzoom") s->maxZoom_ = std::clamp(std::stoi(value), 0, kMaxTileZoom);
    } catch (...) {
    }
    if (name == "attribution") s->setAttribution(value);
  }
  // A range given backwards collapses to the minimum level.
  if (s->maxZoom_ < s->minZoom_) s->maxZoom_ = s->minZoom_;
  return s;
}

MBTilesSource::~MBTilesSource() = default;

std::optional<std::vector<std::uint8_t>> MBTilesSource::read(const TileKey& key) {
  auto rs = impl_->db.executeQuery(
      "SELECT tile_data FROM tiles WHERE zoom_level = ? AND tile_column = ? AND tile_row = ?",
      key.z, key.x, TmsRow(key));
  if (!rs.next()) return std::nullopt;
  return rs.blob(0).bytes;
}

// Reads the file synchronously, so done runs inside this call.
void MBTilesSource::request(const TileKey& key, Done done) { done(read(key)); }

// ---- tiles over the URL layer

struct URLTileSource::Impl : std::enable_shared_from_this<Impl> {
  std::string urlTemplate;
  std::shared_ptr<TileCache> cache;
  struct Waiting {
    TileKey key;
    Done done;
  };
  std::deque<Waiting> waiting;  // newest at the front
  // For each running fetch: its task, null until the transport returns it, and the callback to
  // answer.
  std::map<TileKey, std::pair<std::shared_ptr<TransportTask>, Done>> running;

  std::string urlFor(const TileKey& k) const {
    std::string out = urlTemplate;
    auto replace = [&](const std::string& what, int value) {
      // Every occurrence is replaced. The inserted values are digits, so the search never finds
      // what it just wrote.
      for (auto p = out.find(what); p != std::string::npos; p = out.find(what))
        out.replace(p, what.size(), std::to_string(value));
    };
    replace("{z}", k.z);
    replace("{x}", k.x);
    replace("{y}", k.y);
    return out;
  }

  bool pumpScheduled = false;
  void schedulePump() {
    if (pumpScheduled) return;
    pumpScheduled = true;
    // Calls are coalesced into one posted pump. The weak pointer lets a pump posted before the
    // source was destroyed do nothing.
    std::weak_ptr<Impl> weak = weak_from_this();
    PostMain([weak] {
      if (auto self = weak.lock()) {
        self->pumpScheduled = false;
        self->pump();
      }
    });
  }

  void pump() {
    while (running.size() < kMaxFetches && !waiting.empty()) {
      Waiting w = std::move(waiting.front());
      waiting.pop_front();
      start(w.key, std::move(w.done));
    }
  }

  void finish(const TileKey& key, std::optional<std::vector<std::uint8_t>> data) {
    auto it = running.find(key);
    // Keys no longer running (cancelled, or already ended by the size limit) are ignored, so done
    // runs at most once per fetch.
    if (it == running.end()) return;
    Done done = std::move(it->second.second);
    // The entry is erased before pump so its place can be refilled. done runs last, after the
    // cache and queue are consistent, so it may request again.
    running.erase(it);
    if (data && cache) cache->put(key, *data);
    pump();
    if (done) done(std::move(data));
  }

  void start(const TileKey& key, Done done) {
    URLRequest req(urlFor(key), 20);
    req.maxReplyBytes = 4u << 20;  // far above any tile
    std::weak_ptr<Impl> weak = weak_from_this();
    auto body = std::make_shared<std::vector<std::uint8_t>>();
    auto status = std::make_shared<int>(0);
    TransportHandlers h;
    h.onResponse = [status](const URLResponse& r) { *status = r.statusCode; };
    h.onData = [weak, key, body](const Bytes& chunk) {
      // A body growing past kMaxTileBytes cancels the fetch and answers with no data; anything
      // arriving afterwards finds the key no longer running.
      if (body->size() + chunk.size() > kMaxTileBytes) {
        if (auto self = weak.lock()) {
          if (auto it = self->running.find(key); it != self->running.end() && it->second.first)
            it->second.first->cancel();
          self->finish(key, std::nullopt);
        }
        return;
      }
      body->insert(body->end(), chunk.begin(), chunk.end());
    };
    h.onFinish = [weak, key, body, status] {
      // Only status 200 with a non-empty body counts as a tile; everything else answers with no
      // data.
      if (auto self = weak.lock())
        self->finish(key, *status == 200 && !body->empty()
                              ? std::optional<std::vector<std::uint8_t>>(std::move(*body))
                              : std::nullopt);
    };
    h.onFail = [weak, key](const Error&) {
      if (auto self = weak.lock()) self->finish(key, std::nullopt);
    };
    // The entry exists before the transport starts, so callbacks fired during start find it. The
    // task is stored afterwards only if the fetch is still running.
    running[key] = {nullptr, std::move(done)};
    auto task = CurrentTransport()->start(req, std::move(h));
    if (auto it = running.find(key); it != running.end()) it->second.first = task;
  }
};

std::shared_ptr<URLTileSource> URLTileSource::make(const std::string& urlTemplate,
                                                   std::shared_ptr<TileCache> cache,
                                                   std::string* error) {
  auto lower = urlTemplate.substr(0, 8);
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  bool http = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
  bool holes = urlTemplate.find("{z}") != std::string::npos &&
               urlTemplate.find("{x}") != std::string::npos &&
               urlTemplate.find("{y}") != std::string::npos;
  if (!http || !holes) {
    if (error) *error = "a tile URL is an http or https URL with {z}, {x} and {y}";
    return nullptr;
  }
  std::shared_ptr<URLTileSource> s(new URLTileSource());
  s->impl_ = std::make_shared<Impl>();
  s->impl_->urlTemplate = urlTemplate;
  // A cache that failed to open is dropped, so requests skip it.
  s->impl_->cache = cache && cache->isOpen() ? std::move(cache) : nullptr;
  return s;
}

URLTileSource::~URLTileSource() {
  // Running fetches are cancelled; their callbacks hold only weak pointers to the queue state.
  for (auto& [key, entry] : impl_->running)
    if (entry.first) entry.first->cancel();
}

std::string URLTileSource::urlFor(const TileKey& key) const { return impl_->urlFor(key); }
std::size_t URLTileSource::fetchesInFlight() const { return impl_->running.size(); }
std::size_t URLTileSource::waiting() const { return impl_->waiting.size(); }

void URLTileSource::request(const TileKey& key, Done done) {
  // A cached tile answers synchronously inside this call, without touching the queue.
  if (impl_->cache) {
    if (auto data = impl_->cache->get(key)) {
      done(std::move(data));
      return;
    }
  }
  // An earlier request for the same key is dropped first without its callback running, so only the
  // newest callback is answered.
  cancel(key);
  impl_->waiting.push_front({key, std::move(done)});
  impl_->pump();
}

void URLTileSource::cancel(const TileKey& key) {
  auto& w = impl_->waiting;
  w.erase(std::remove_if(w.begin(), w.end(), [&](const Impl::Waiting& e) { return e.key == key; }),
          w.end());
  // A cancelled fetch's callback is never called.
  if (auto it = impl_->running.find(key); it != impl_->running.end()) {
    auto task = it->second.first;
    impl_->running.erase(it);
    if (task) task->cancel();
    // The freed places are filled at the loop's next turn, so a map that drops many tiles and
    // asks for new ones never starts a fetch only to cancel it.
    impl_->schedulePump();
  }
}

// ---- from the settings

std::shared_ptr<TileSource> MakeTileSourceFromSettings(const Settings& settings,
                                                       const std::string& cacheDir) {
  std::string mbtiles = settings.get("map.mbtiles");
  std::string url = settings.get("map.tile_url");
  std::string attribution = settings.get("map.attribution");
  std::shared_ptr<TileSource> source;
  std::string error;
  // A local package wins over a URL. With neither set there is no source, and nothing is logged.
  if (!mbtiles.empty()) {
    source = MBTilesSource::open(ExpandHome(mbtiles), &error);
  } else if (!url.empty()) {
    std::shared_ptr<TileCache> cache;
    // Without a creatable cache directory, tiles are fetched uncached. The cache defaults to 64
    // MiB and is tagged with the URL, so changing the URL empties it.
    if (!cacheDir.empty() && CreateDirectories(cacheDir, 0700)) {
      auto bytes = static_cast<std::int64_t>(settings.getNumber("map.cache_bytes", 64 << 20));
      cache = std::make_shared<TileCache>(cacheDir + "/tiles.mbtiles", bytes, url);
    }
    source = URLTileSource::make(url, cache, &error);
  } else {
    return nullptr;
  }
  if (!source) {
    Log("map tiles: " + error + "; the map shows no tiles");
    return nullptr;
  }
  // This is set after opening, so the setting overrides any attribution from the package's
  // metadata.
  if (!attribution.empty()) source->setAttribution(attribution);
  return source;
}

namespace {
std::mutex g_sourceMutex;
std::shared_ptr<TileSource> g_source;
bool g_sourceMade = false;
}  // namespace

std::shared_ptr<TileSource> SharedTileSource() {
  std::lock_guard lock(g_sourceMutex);
  // The source is built only once, and a failed build stays null until ResetSharedTileSource.
  if (!g_sourceMade) {
    g_sourceMade = true;
    g_source = MakeTileSourceFromSettings(*Settings::current(), Paths::current()->caches());
  }
  return g_source;
}

void SetSharedTileSource(std::shared_ptr<TileSource> source) {
  std::lock_guard lock(g_sourceMutex);
  g_source = std::move(source);
  // Marks the source as made, so the settings are never consulted afterwards, even when source is
  // nullptr.
  g_sourceMade = true;
}

void ResetSharedTileSource() {
  std::lock_guard lock(g_sourceMutex);
  g_source.reset();
  // The next SharedTileSource call builds from the settings again.
  g_sourceMade = false;
}

}  // namespace platform
