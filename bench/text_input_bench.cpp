// Time to paste a long text into a text view and into a field, and into the profile text of the
// account screens, whose four-line limit looks at every change: the paste goes in character by
// character, as typing does, with the delegate asked about each one. Pasting a few thousand
// characters must not freeze the screen: well under a second for 4000 characters in the checked
// (sanitized, unoptimised) build, where laying the whole text out again after each character
// took more than ten seconds.
#include <benchmark/benchmark.h>

#include <string>

#include "Interface/Scene/SceneAccountSub.h"
#include "Interface/View/URLImageView.h"
#include "Platform/ui/scroll_view.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/window.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

// Mixed Latin and Japanese words, as a pasted article might hold.
std::string LongText(std::size_t characters) {
  const char* words[] = {"station ", "voice ", "東京 ", "駅の音 ", "morning ", "コーヒー "};
  std::string out;
  std::size_t n = 0;
  for (std::size_t i = 0; n < characters; ++i) {
    const std::string w = words[i % 6];
    out += w;
    n += SplitCharacters(w).size();
  }
  return out;
}

// A delegate that looks at every change, as the account screens' line limit does.
class Everything : public TextViewDelegate {
 public:
  bool shouldChangeTextInRange(TextView& tv, const TextRange&, const std::string&) override {
    return tv.text().size() < 1000000;
  }
};

void BM_PasteIntoTextView(benchmark::State& state) {
  testing_support::ManualLoop loop;
  auto window = std::make_shared<Window>();
  auto view = std::make_shared<TextView>(Rect{20, 100, 280, 60});
  auto delegate = std::make_shared<Everything>();
  view->setDelegate(delegate);
  window->addSubview(view);
  window->makeKeyAndVisible();
  const std::string text = LongText(std::size_t(state.range(0)));
  for (auto _ : state) {
    view->setText("");
    view->insertText(text);
    benchmark::DoNotOptimize(view->contentSize());
  }
  state.counters["characters"] = double(state.range(0));
}
BENCHMARK(BM_PasteIntoTextView)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_PasteIntoTextField(benchmark::State& state) {
  testing_support::ManualLoop loop;
  auto window = std::make_shared<Window>();
  auto field = std::make_shared<TextField>(Rect{20, 100, 280, 30});
  window->addSubview(field);
  window->makeKeyAndVisible();
  const std::string text = LongText(std::size_t(state.range(0)));
  for (auto _ : state) {
    field->setText("");
    field->insertText(text);
    benchmark::DoNotOptimize(field->caretRect());
  }
  state.counters["characters"] = double(state.range(0));
}
BENCHMARK(BM_PasteIntoTextField)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_PasteIntoProfileText(benchmark::State& state) {
  testing_support::ManualLoop loop;
  auto screen = std::make_shared<SceneAccountSub>();
  auto root = screen->view();
  auto scroll = std::make_shared<ScrollView>(root->bounds());
  root->addSubview(scroll);
  auto face = std::make_shared<URLImageView>(Rect(100, 10, 96, 96));
  auto name = std::make_shared<TextField>(Rect(20, 120, 280, 36));
  auto profile = std::make_shared<TextView>(Rect(20, 200, 280, 80));
  auto area = std::make_shared<TextView>(Rect(20, 300, 280, 60));
  for (const std::shared_ptr<View>& v :
       std::vector<std::shared_ptr<View>>{face, name, profile, area})
    scroll->addSubview(v);
  screen->InitializeSub(face, scroll);
  screen->SetTextView(name, profile, area);
  const std::string text = LongText(std::size_t(state.range(0)));
  for (auto _ : state) {
    profile->setText("");
    profile->insertText(text);
    benchmark::DoNotOptimize(profile->contentSize());
  }
  state.counters["characters"] = double(state.range(0));
}
BENCHMARK(BM_PasteIntoProfileText)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
