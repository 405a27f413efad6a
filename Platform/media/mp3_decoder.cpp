/*
 * Decodes an MP3 held in a shared byte buffer with libmpg123, which reads from memory through
 * Reader's read and seek callbacks. Open initialises the library once per process, allows 16-bit
 * output at every rate, scans the stream for its exact length, and then pins the output to the
 * first frame's rate and channel count. read and seek work on that handle afterwards. The Reader
 * lives as long as the decoder because the handle keeps a pointer to it.
 */
#include "Platform/media/mp3_decoder.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace platform {

namespace {
constexpr const char* kDomain = "platform.media.mp3";

mpg123_handle* H(void* h) { return static_cast<mpg123_handle*>(h); }
}  // namespace

// Serves the stream from memory through mpg123's handle I/O.
struct Mp3Decoder::Reader {
  std::shared_ptr<const Bytes> bytes;
  std::size_t pos = 0;

  static mpg123_ssize_t read(void* handle, void* out, size_t n) {
    auto* r = static_cast<Reader*>(handle);
    // pos never passes the buffer's size, since seek bounds it, so this does not wrap; at the end
    // `take` is 0, which mpg123 takes as the end of the stream.
    const std::size_t left = r->bytes->size() - r->pos;
    const std::size_t take = std::min(n, left);
    if (take) std::memcpy(out, r->bytes->data() + r->pos, take);
    r->pos += take;
    return static_cast<mpg123_ssize_t>(take);
  }
  static off_t seek(void* handle, off_t offset, int whence) {
    auto* r = static_cast<Reader*>(handle);
    off_t base = 0;
    if (whence == SEEK_CUR) base = off_t(r->pos);
    if (whence == SEEK_END) base = off_t(r->bytes->size());
    const off_t target = base + offset;
    // Seeking exactly to the end is allowed; a target before the start or past the end returns -1
    // and leaves pos unchanged.
    if (target < 0 || target > off_t(r->bytes->size())) return -1;
    r->pos = std::size_t(target);
    return target;
  }
};

std::unique_ptr<Mp3Decoder> Mp3Decoder::Open(std::shared_ptr<const Bytes> bytes,
                                             MediaError* error) {
  static std::once_flag once;
  // call_once runs mpg123_init exactly once, even when several threads open their first decoders
  // at the same time.
  std::call_once(once, [] { mpg123_init(); });
  auto fail = [&](const std::string& reason) {
    FailWith(error, {kDomain, 1, "The media cannot be played.", {{"reason", reason}}});
    return nullptr;
  };
  if (!bytes || bytes->empty()) return fail("no data");

  std::unique_ptr<Mp3Decoder> d(new Mp3Decoder());
  int rc = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &rc);
  if (!mh) return fail(mpg123_plain_strerror(rc));
  // Stored before the later checks, so any fail() return below still closes and deletes the handle
  // in the destructor of `d`.
  d->handle_ = mh;
  d->reader_ = std::make_unique<Reader>();
  d->reader_->bytes = std::move(bytes);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Fixed output: signed 16-bit at the stream's own rate and channel count.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) {
    mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  if (mpg123_replace_reader_handle(mh, &Reader::read, &Reader::seek, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh, d->reader_.get()) != MPG123_OK) {
    return fail(mpg123_strerror(mh));
  }
  if (mpg123_scan(mh) != MPG123_OK) return fail(mpg123_strerror(mh));
  int encoding = 0;
  if (mpg123_getformat(mh, &d->rate_, &d->channels_, &encoding) != MPG123_OK) {
    return fail("no MPEG audio frame");
  }
  const off_t length = mpg123_length(mh);
  if (length <= 0 || d->rate_ <= 0 || d->channels_ < 1) return fail("no MPEG audio frame");
  // From here on the output keeps the first frame's rate and channel count: frames that change
  // between mono and stereo (or their rate) further on are converted to it, where they would
  // otherwise be read with the wrong frame size.
  mpg123_format_none(mh);
  mpg123_format(mh, d->rate_, d->channels_ == 1 ? MPG123_MONO : MPG123_STEREO,
                MPG123_ENC_SIGNED_16);
  d->length_ = length;
  return d;
}

Mp3Decoder::~Mp3Decoder() {
  if (handle_) {
    mpg123_close(H(handle_));
    mpg123_delete(H(handle_));
  }
}

std::size_t Mp3Decoder::read(std::int16_t* out, std::size_t frames) {
  // Bytes in one interleaved frame: stereo gives 2 × 2 = 4, so a 4096-byte read yields 1024
  // frames.
  const std::size_t frameBytes = sizeof(std::int16_t) * std::size_t(channels_);
  std::size_t got = 0;
  while (got < frames) {
    size_t done = 0;
    const int rc = mpg123_read(H(handle_), reinterpret_cast<unsigned char*>(out + got * channels_),
                               (frames - got) * frameBytes, &done);
    got += done / frameBytes;
    // A format change keeps the output format pinned in Open, so reading just carries on.
    if (rc == MPG123_NEW_FORMAT) continue;
    if (rc != MPG123_OK || done == 0) break;
  }
  return got;
}

bool Mp3Decoder::seek(std::int64_t frame) {
  // A negative frame goes to the start, and one past the length goes to the end.
  frame = std::clamp<std::int64_t>(frame, 0, length_);
  return mpg123_seek(H(handle_), off_t(frame), SEEK_SET) >= 0;
}

}  // namespace platform
