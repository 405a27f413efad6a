// Parsing a post-list reply into PostData, against nlohmann-json's bare parse of the same bytes.
// The cost per post should stay flat from 1,000 to 10,000 posts.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "Platform/base/clock.h"
#include "Platform/base/run_loop.h"
#include "Services/JSONHelper.h"
#include "Services/NETMessageGet.h"
#include "Services/PostData.h"

namespace {

// A reply as the service sends it for the home map: every member a post carries.
std::string MakeReply(int posts) {
  // Builds the reply as JSON values and serializes it once at the end, so every benchmark reads
  // the same text. Users repeat every 50 posts: with 1000 posts there are 50 distinct user ids,
  // and each one appears 20 times.
  nlohmann::json data = nlohmann::json::array();
  for (int i = 0; i < posts; ++i) {
    nlohmann::json likes = nlohmann::json::array();
    // Every third post gets one like, with a volume from 40 to 99. For example, i = 3 gives like
    // id 3 with volume 40 + 3 = 43, and i = 60 wraps back to volume 40.
    if (i % 3 == 0) likes.push_back({{"id", i}, {"volume", 40 + i % 60}});
    data.push_back({
        {"id", 100000 + i},
        {"body", "voice post number " + std::to_string(i)},
        {"image", "https://bucket.example/photo/2026-12-14/" + std::to_string(i) + ".jpg"},
        {"thumb", "https://bucket.example/photo/2026-12-14/" + std::to_string(i) + "_t.jpg"},
        {"voice", "https://bucket.example/voice/2026-12-14/" + std::to_string(i) + ".mp3"},
        {"lat", 35.6812 + (i % 100) * 1e-4},
        {"lng", 139.7671 - (i % 100) * 1e-4},
        {"created_unixtime", 1.7e9 + i},
        {"comment_count", i % 7},
        {"like_volume", i % 500},
        {"likes", likes},
        {"favorites", i % 5 == 0 ? nlohmann::json::array({{{"id", 1}}}) : nlohmann::json::array()},
        {"tags", {{{"id", 1 + i % 18}}, {{"id", 1 + (i + 5) % 18}}}},
        {"post_url", "https://web.example/posts/" + std::to_string(100000 + i)},
        {"user",
         {{"id", "user" + std::to_string(i % 50)},
          {"name", "Name " + std::to_string(i % 50)},
          {"image", "https://bucket.example/icon/" + std::to_string(i % 50) + ".jpg"},
          {"thumb", "https://bucket.example/icon/" + std::to_string(i % 50) + "_t.jpg"},
          {"description", "profile text"},
          {"favorites_area", "Tokyo"},
          {"to_user_count", 12},
          {"from_user_count", 34},
          {"post_count", 56},
          {"favorite_count", 7},
          {"is_followed", i % 2 == 0},
          {"followers",
           i % 2 == 0 ? nlohmann::json::array({{{"id", 9}}}) : nlohmann::json::array()}}},
    });
  }
  // The posts sit under "data", beside "success" and "pagination". BM_PostDataFromParsedReply
  // reads that member directly.
  return nlohmann::json{
      {"success", true}, {"data", data}, {"pagination", {{"has_next_page", false}}}}
      .dump();
}

// The first call builds both replies, whatever its argument, and keeps them for the process. Any
// argument other than 1000 returns the 10,000-post reply, so the item counts match only for the
// two registered Args.
const std::string& Reply(int posts) {
  static const std::string r1k = MakeReply(1000);
  static const std::string r10k = MakeReply(10000);
  return posts == 1000 ? r1k : r10k;
}

// Sets a manual clock on the main run loop once per process. The static flag keeps the second
// benchmark that calls this from resetting the run loop again.
void InstallClock() {
  static bool done = false;
  if (!done) {
    platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>());
    done = true;
  }
}

// The baseline: nlohmann parsing alone, with no PostData built, so the gap to BM_ParseIntoPostData
// shows what the model conversion adds.
void BM_BareParse(benchmark::State& state) {
  const std::string& bytes = Reply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto j = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(j);
  }
  // Items are posts, so the per-post rate can be compared directly between 1,000 and 10,000.
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// What the post list manager does with a reply: read it into one PostData per post.
void BM_ParseIntoPostData(benchmark::State& state) {
  InstallClock();
  const std::string& text = Reply(static_cast<int>(state.range(0)));
  // The text is copied into platform::Bytes once, outside the timed loop, so the copy is not
  // measured.
  const platform::Bytes bytes(text.begin(), text.end());
  for (auto _ : state) {
    auto posts = NETMessageGet::makePostDataArrayFromReply(bytes);
    // The conversion must keep every post. For example, 1000 posts in must give 1000 PostData out;
    // any other count marks the run with an error.
    if (posts.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("lost posts");
    benchmark::DoNotOptimize(posts);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// The model's own share: PostData from an already parsed reply.
void BM_PostDataFromParsedReply(benchmark::State& state) {
  InstallClock();
  // The parse happens once, before the loop, so each iteration times only the conversion of the
  // already parsed "data" array. For the same reason no byte counter is set.
  const auto reply = json_helper::Parse(Reply(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto posts = NETMessageGet::makePostDataArray(reply->at("data"));
    benchmark::DoNotOptimize(posts);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Each benchmark runs with 1000 and 10000, the only two sizes Reply builds.
BENCHMARK(BM_BareParse)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseIntoPostData)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PostDataFromParsedReply)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
