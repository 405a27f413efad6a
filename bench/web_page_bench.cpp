// The in-app browser against a loopback web server: fetching a typical 30 kB page through the
// application's transport alone, the same page from the tap that opens the browser to its first
// drawn frame (the target: within 1.5 x the fetch + 50 ms), and one frame of scrolling a long page
// (the target: 8 ms in Release).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "Platform/base/run_loop.h"
#include "Platform/foundation/url_connection.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/html_document.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/readymade_web_browser.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/window.h"

using namespace platform;

namespace {

std::string Page(std::size_t bytes) {
  std::string html =
      "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Questions</title>"
      "<style>body{margin:0;font-family:sans-serif;color:#333}header{background:#e93a36;color:#fff;"
      "padding:12px 16px}main{padding:4px 16px}h2{font-size:17px;color:#e93a36}p,li{font-size:15px;"
      "line-height:1.5}.note{background:#f4f4f4;border-left:4px solid #e93a36;padding:8px}</style>"
      "</head><body><header><h1>Questions and answers</h1></header><main>";
  for (int i = 0; html.size() < bytes; ++i) {
    html += "<h2>Question " + std::to_string(i + 1) + ": how does this part work?</h2>";
    html +=
        "<p>Record a voice of up to fifteen seconds where you stand, add a photo, and let "
        "people nearby hear it as a pin on the map. <a href=\"/web/faq#" +
        std::to_string(i) + "\">More about it</a>. 近くの人が地図のピンから聞けます。</p>";
    html +=
        "<ul><li>First point of the answer</li><li>Second point, a little longer than the "
        "first</li></ul><p class=\"note\">A note with <b>bold</b> and <i>italic</i> words.</p>";
  }
  return html + "</main></body></html>";
}

// A web server on loopback that answers every request with one page.
class PageServer {
 public:
  explicit PageServer(std::string page) : page_(std::move(page)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 16);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/web/faq"; }

 private:
  void serve() {
    while (!stop_) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, std::size_t(n));
      }
      std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
          "Connection: close\r\nContent-Length: " +
          std::to_string(page_.size()) + "\r\n\r\n" + page_;
      for (std::size_t sent = 0; sent < reply.size();) {
        ssize_t n = write(c, reply.data() + sent, reply.size() - sent);
        if (n <= 0) break;
        sent += std::size_t(n);
      }
      close(c);
    }
  }
  std::string page_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Fetch : public URLConnectionDelegate {
 public:
  bool done = false;
  std::size_t bytes = 0;
  void didReceiveData(const std::shared_ptr<URLConnection>&, const Bytes& d) override {
    bytes += d.size();
  }
  void didFinishLoading(const std::shared_ptr<URLConnection>&) override { done = true; }
  void didFailWithError(const std::shared_ptr<URLConnection>&, const Error&) override {
    done = true;
  }
};

void BM_FetchPage30k(benchmark::State& state) {
  PageServer server(Page(30 << 10));
  for (auto _ : state) {
    auto fetch = std::make_shared<Fetch>();
    URLConnection::start(URLRequest(server.url(), 10), fetch);
    RunLoop::main().runUntil([&] { return fetch->done; }, 10);
    if (fetch->bytes < (30u << 10)) state.SkipWithError("the page did not arrive");
  }
}
BENCHMARK(BM_FetchPage30k)->Unit(benchmark::kMillisecond);

// The work between the fetch and the first frame: the page parsed and laid out (on a worker
// thread in the browser).
void BM_ParseAndLayout30k(benchmark::State& state) {
  std::string page = Page(30 << 10);
  for (auto _ : state) {
    auto doc = HtmlDocument::parse(page, "http://127.0.0.1/web/faq");
    doc->layout(320, 482);
    benchmark::DoNotOptimize(doc->contentSize());
  }
}
BENCHMARK(BM_ParseAndLayout30k)->Unit(benchmark::kMillisecond);

struct Screen {
  std::shared_ptr<ViewController> parent = std::make_shared<ViewController>();
  std::shared_ptr<Window> window = std::make_shared<Window>();
  Screen() {
    window->setRootViewController(parent);
    window->makeKeyAndVisible();
  }
  std::shared_ptr<WebBrowserViewController> open(const std::string& url) {
    auto b = std::make_shared<WebBrowserViewController>(url);
    parent->presentViewController(NavigationController::withRoot(b), false);
    RunLoop::main().runUntil([&] { return b->state() != WebBrowserViewController::State::Loading; },
                             10);
    return b;
  }
};

void BM_TapToFirstFrame30k(benchmark::State& state) {
  PageServer server(Page(30 << 10));
  Screen screen;
  BitmapContext frame({320, 568}, 2);
  for (auto _ : state) {
    auto b = screen.open(server.url());
    if (b->state() != WebBrowserViewController::State::Shown) state.SkipWithError("not shown");
    screen.window->layoutIfNeeded();
    Renderer::drawScreen(frame.context(), *screen.window);
    state.PauseTiming();
    screen.parent->dismissViewController(false);
    RunLoop::main().runFor(0.01);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TapToFirstFrame30k)->Unit(benchmark::kMillisecond);

// Frames of scrolling a long page by 37 points each, down and back up. With idle turns (the second
// argument 1) the loop turns between frames as the application's does, and the tile a scroll is
// about to reach is drawn there ahead of need: a frame then draws a tile itself only when the
// scroll outruns that; the slowest of those turns is reported too. Without them (0) every new tile
// is drawn by the frame that first shows it.
void BM_ScrollLongPageFrame(benchmark::State& state) {
  PageServer server(Page(std::size_t(state.range(0)) << 10));
  const bool idleTurns = state.range(1) != 0;
  Screen screen;
  auto b = screen.open(server.url());
  if (b->state() != WebBrowserViewController::State::Shown) state.SkipWithError("not shown");
  auto page = b->pageView();
  BitmapContext frame({320, 568}, 2);
  auto draw = [&] {
    screen.window->layoutIfNeeded();
    Renderer::drawScreen(frame.context(), *screen.window);
  };
  // The page's first frame belongs to opening it (the tap-to-first-frame benchmark).
  draw();
  // Frames and turns are timed in the thread's CPU time: other work on a shared machine would
  // otherwise count as the page's.
  auto now = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  };
  // Down to the bottom and back up, 37 points a frame.
  double y = 0, step = 37, bottom = page->maximumContentOffset().y, slowestTurn = 0;
  std::vector<double> frames;
  for (auto _ : state) {
    if (idleTurns) {
      state.PauseTiming();
      double start = now();
      RunLoop::main().runFor(0);
      slowestTurn = std::max(slowestTurn, now() - start);
      state.ResumeTiming();
    }
    double start = now();
    if (y + step > bottom || y + step < 0) step = -step;
    y += step;
    page->setContentOffset({0, y});
    draw();
    frames.push_back(now() - start);
  }
  state.counters["page_height"] = page->contentSize().height;
  std::sort(frames.begin(), frames.end());
  if (!frames.empty()) {
    state.counters["p99_frame_ms"] = frames[frames.size() * 99 / 100];
    state.counters["slowest_frame_ms"] = frames.back();
  }
  if (idleTurns) state.counters["slowest_idle_turn_ms"] = slowestTurn;
}
// Pages of 30 kB and 300 kB (about 24 000 and 240 000 points long).
BENCHMARK(BM_ScrollLongPageFrame)
    ->ArgsProduct({{30, 300}, {0, 1}})
    ->ArgNames({"kB", "idle_turns"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
