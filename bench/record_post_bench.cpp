// Posting a 15-second voice with a photo from the record screen against the local service over
// TLS: from the end of the recording (MP3 encoding) through Done until the service holds the post,
// compared in the same run with the sum of its parts measured one by one: the MP3 encoding, the
// three uploads (thumbnail, photo, voice) and the post request. The photo pair's uploads include
// making what they send (the clipper's photo and thumbnail, each as JPEG), as the screen's upload
// steps do. Counters: flow_ms, parts_ms, prepare_ms (the photo preparation, within parts_ms) and
// ratio (flow / parts; the target is at most 1.3).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/SceneVoiceRecord.h"
#include "Interface/View/ImagePreview.h"
#include "Interface/View/UIShareButton.h"
#include "Location/MyLocation.h"
#include "Platform/base/clock.h"
#include "Platform/base/loop_wait.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "Platform/media/caf_writer.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/AppEnvironment.h"
#include "Services/ImageClipper.h"
#include "Services/MyS3File.h"
#include "Services/NETAccount.h"
#include "Services/NETMessagePost.h"
#include "Services/PostDataResult.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "Voice/Korvane.h"
#include "Voice/LameWrapper.h"
#include "support/local_service.h"

namespace {

using Clock = std::chrono::steady_clock;
// Converts a steady-clock span to fractional milliseconds; for example, 1500 microseconds gives
// 1.5.
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Console lines of the encoder and the requests stay out of the report.
class QuietOutput {
 public:
  // Keeps duplicates of stdout and stderr so the destructor can restore them, then points both at
  // /dev/null for as long as this object lives.
  QuietOutput() : out_(::dup(1)), err_(::dup(2)) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(null);
  }
  ~QuietOutput() {
    ::dup2(out_, 1);
    ::dup2(err_, 2);
    ::close(out_);
    ::close(err_);
  }

 private:
  int out_, err_;
};

// Draws a 1024×768 test picture: 16 stripes, each 64 px wide, with i/16 in the first colour
// component and 1 − i/16 in the third. Each stripe also gets a half-transparent 120 px ellipse
// that steps 40 px down per stripe, so the last one starts at (960, 600).
std::shared_ptr<platform::Image> Picture() {
  auto image = platform::Image::blank({1024, 768}, 1);
  cairo_t* cr = cairo_create(image->surface());
  {
    platform::DrawingContext ctx(cr);
    for (int i = 0; i < 16; ++i) {
      ctx.setFillColor(platform::Color(i / 16.0, 0.5, 1 - i / 16.0, 1));
      ctx.fillRect({i * 64.0, 0, 64, 768});
      ctx.setFillColor(platform::Color(1, 1, 1, 0.5));
      ctx.fillEllipse({i * 64.0, i * 40.0, 120, 120});
    }
  }
  cairo_destroy(cr);
  cairo_surface_mark_dirty(image->surface());
  return image;
}

// Shared setup: a temporary home, the local service, settings, device options with a fixed
// location, a signed-in account, the test picture and the recording's bytes. ok becomes true only
// when every step succeeds; each early return leaves it false.
struct Env {
  std::string home;
  std::unique_ptr<testsupport::LocalService> service;
  std::shared_ptr<platform::Image> picture;
  std::vector<std::uint8_t> caf;
  bool ok = false;

  Env() {
    std::string tmpl =
        (std::filesystem::temp_directory_path() / "tavri-post-bench-XXXXXX").string();
    home = mkdtemp(tmpl.data());
    // A real clock, unlike the parsing benchmark's manual one, because the run loop must wait on
    // actual service replies and the timings are wall time.
    platform::RunLoop::resetMain(std::make_shared<platform::RealClock>());
    platform::Paths::setCurrentHome(home);
    if (!platform::Paths::current()->prepare()) return;
    service = std::make_unique<testsupport::LocalService>();
    if (!service->start()) return;
    auto settings = platform::Settings::load(service->settingsPath());
    if (!settings) return;
    platform::Settings::setCurrent(*settings);
    // The fixed coordinates are the same ones Parts posts. The scheme list includes "line", the
    // scheme the flow's chosen share target opens.
    auto device = platform::DeviceOptions::fromJSONText(
        R"({"location": {"mode": "fix", "latitude": 35.6812, "longitude": 139.7671},
            "can_open_schemes": ["http", "https", "line"]})");
    if (!device) return;
    platform::DeviceOptions::setCurrent(*device);
    AppEnvironment::applyCurrent();
    platform::SetTransport(nullptr);
    MainStoryboard::registerScenes();
    if (!signIn()) return;
    // Setup fails unless location coordinates become available within the limit of 10.
    if (!platform::RunLoop::main().runUntil(
            [] { return !MyLocation::Instance()->disableGetCoord(); }, 10))
      return;
    picture = Picture();
    ok = writeRecording();
  }
  ~Env() {
    // The service is stopped before its home folder is removed.
    service.reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }

  // Creates an account and pumps the main loop until the delegate answers, with a limit of 30. A
  // failure or no answer leaves result null and returns false; success stores the account as this
  // user's data.
  bool signIn() {
    struct Answer : NETAccountDelegate {
      std::shared_ptr<AccountResult> result;
      bool answered = false;
      void donePost(std::shared_ptr<AccountResult> r) override {
        result = r;
        answered = true;
      }
      void failedPost() override { answered = true; }
    };
    auto answer = std::make_shared<Answer>();
    auto request = std::make_shared<NETAccount>();
    request->delegate = answer;
    request->createAccount("Bench", "", "", UserDataManager::Instance()->getUserID(), "", "", 0);
    platform::RunLoop::main().runUntil([&] { return answer->answered; }, 30);
    if (!answer->result) return false;
    UserDataManager::Instance()->updateMyData("Bench", "", "", "", "", *answer->result);
    return true;
  }

  // Fifteen seconds of a voice-like tone, as the recording HUD writes it.
  bool writeRecording() {
    const int rate = 22050;
    // 15 × 22050 = 330,750 frames, with the same sample written to both channels.
    const std::size_t frames = 15 * rate;
    std::vector<float> pcm(frames * 2);
    double phase = 0;
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = double(i) / rate;
      // The pitch glides between 110 and 190 Hz at 0.7 Hz. Three harmonics with weights 1, 1/2 and
      // 1/3 are shaped by a 3 Hz swell.
      phase += 2 * M_PI * (150 + 40 * std::sin(2 * M_PI * 0.7 * t)) / rate;
      const double v = 0.03 * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t)) *
                       (std::sin(phase) + std::sin(2 * phase) / 2 + std::sin(3 * phase) / 3);
      pcm[i * 2] = float(v);
      pcm[i * 2 + 1] = float(v);
    }
    platform::AudioRecorderSettings s;
    s.sampleRate = rate;
    s.numberOfChannels = 2;
    const std::string path = SceneVoiceRecord::recordingPath();
    auto writer = platform::CafWriter::Create(path, s);
    if (!writer || !writer->write(pcm.data(), frames) || !writer->close()) return false;
    std::ifstream in(path, std::ios::binary);
    // Keeps the file's bytes so restoreRecording can write an identical recording before each flow
    // and parts run, whatever the previous run left at that path.
    caf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !caf.empty();
  }
  void restoreRecording() {
    std::ofstream(SceneVoiceRecord::recordingPath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(caf.data()), std::streamsize(caf.size()));
  }
};

// Built on the first call and reused by every iteration; it is destroyed at process exit.
Env& Shared() {
  static Env env;
  return env;
}

// The whole flow on the screen: recording reported, photo in the slot, Done with a share target
// already chosen (LINE, which only opens a URL), until the screen closes on the stored post.
double Flow(Env& env, platform::Window& window, platform::ViewController& home) {
  // Each call makes a fresh scene and presents it on home without animation.
  auto scene = platform::Storyboard::named(MainStoryboard::kName)
                   ->instantiateViewControllerWithIdentifier("SceneVoiceRecord");
  auto screen = SceneVoiceRecord::firstScreenOf(scene);
  home.presentViewController(scene, false);
  screen->firstAppear = false;  // no count: the recording is made already
  env.restoreRecording();
  auto picker = std::make_shared<QenImagePickerController>();
  // The picture reaches the preview as JPEG at quality 1.0, the same input Parts decodes. This
  // happens before the timer starts, so picking is not timed.
  screen->imagePreview->imagePickerController(*picker, {{"data", env.picture->jpegData(1.0)}});

  const auto start = Clock::now();
  screen->Korvane_voiceRecorded(*screen->voiceHud, SceneVoiceRecord::recordingPath(), 15);
  screen->buttonLine->setSelected(true);
  screen->onDone();
  // Waits, with a limit of 60, until home no longer presents the screen. If the limit is reached,
  // the elapsed time is still returned.
  platform::RunLoop::main().runUntil([&] { return !home.presentedViewController(); }, 60);
  const auto end = Clock::now();
  while (auto a = platform::AlertView::topAlert()) a->press(0);
  return Ms(end - start);
}

// The same work done step by step: encoding, three uploads, the post request.
double Parts(Env& env, double& prepareMs) {
  env.restoreRecording();
  ImageClipper clipper;
  auto picked = platform::Image::decode(env.picture->jpegData(1.0));
  double total = 0;

  // The photo pair's data.
  const auto c0 = Clock::now();
  // The photo preparation is added both to prepareMs and to this call's total.
  clipper.imageProcessing(picked, 0);
  const auto thumb = clipper.nowThumbNail->jpegData(0.8);
  const auto photo = clipper.nowImage->jpegData(0.8);
  const double prepare = Ms(Clock::now() - c0);
  prepareMs += prepare;
  total += prepare;

  auto t0 = Clock::now();
  LameWrapper::convertCafToMP3();
  total += Ms(Clock::now() - t0);
  // The MP3 is read after its timing ends, so the read is not counted.
  std::ifstream in(SceneVoiceRecord::currentMP3Path(), std::ios::binary);
  std::vector<std::uint8_t> mp3{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};

  // Thumbnail and photo share one stem; the voice file is made without it.
  const std::string stem = MyS3File::makeMD5StringFromUUID();
  MyS3File thumbFile("image/jpeg", "photo", stem, "jpg:thumb", thumb);
  MyS3File photoFile("image/jpeg", "photo", stem, "jpg", photo);
  MyS3File voiceFile("audio/mpeg", "voice", "mp3", mp3);
  // Each upload is timed on its own; the URLs they set are used in the post request.
  for (MyS3File* f : {&thumbFile, &photoFile, &voiceFile}) {
    t0 = Clock::now();
    f->save();
    total += Ms(Clock::now() - t0);
  }

  struct Answer : NETZentuPostDelegate {
    bool answered = false;
    void donePost(const std::shared_ptr<PostDataResult>&) override { answered = true; }
    void errorPost(const std::string&) override { answered = true; }
  };
  auto answer = std::make_shared<Answer>();
  auto request = std::make_shared<NETMessagePost>();
  request->delegate = answer;
  request->makePostInterface("", -1, 35.6812f, 139.7671f, photoFile.url, thumbFile.url,
                             std::nullopt, voiceFile.url);
  t0 = Clock::now();
  request->postToServer();
  // Both success and error end the wait, with a limit of 30. An error still adds its elapsed time.
  platform::RunLoop::main().runUntil([&] { return answer->answered; }, 30);
  total += Ms(Clock::now() - t0);
  return total;
}

// Each iteration runs the flow, then the parts. Only the flow time is reported as the iteration
// time; parts and prepare go into counters. For example, flows averaging 1300 ms against parts of
// 1000 ms give a ratio of 1.3.
void BM_PostFromRecordScreen(benchmark::State& state) {
  Env& env = Shared();
  if (!env.ok) {
    state.SkipWithError("the local service or the recording could not be set up");
    return;
  }
  auto window = std::make_shared<platform::Window>(platform::Screen::bounds());
  auto home = std::make_shared<platform::ViewController>();
  window->setRootViewController(home);
  window->makeKeyAndVisible();
  double flowSum = 0, partsSum = 0;
  double prepareSum = 0;
  for (auto _ : state) {
    // Output is silenced for each iteration and restored when the iteration ends.
    QuietOutput quiet;
    const double flow = Flow(env, *window, *home);
    const double parts = Parts(env, prepareSum);
    flowSum += flow;
    partsSum += parts;
    state.SetIterationTime(flow / 1000);
  }
  state.counters["flow_ms"] = flowSum / double(state.iterations());
  state.counters["parts_ms"] = partsSum / double(state.iterations());
  state.counters["prepare_ms"] = prepareSum / double(state.iterations());
  // A parts sum of 0 reports a ratio of 0 instead of dividing by zero.
  state.counters["ratio"] = partsSum > 0 ? flowSum / partsSum : 0;
}
// Manual time with a fixed 8 iterations, since each iteration makes real requests to the local
// service.
BENCHMARK(BM_PostFromRecordScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
