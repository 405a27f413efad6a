// Environments built one after another share nothing, and one ends in its order: the
// application's state and the platform's go while the run loop still runs their destructors'
// calls; the loop goes last.
#include "Platform/base/context.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Platform/base/clock.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/text_input.h"

namespace {

using platform::Environment;

// What one environment leaves behind (and what the test keeps of it past its end), and how the
// next one shows that it does not see it.
struct Former {
  const char* name;
  std::function<std::shared_ptr<void>()> leave;
  std::function<bool()> seenAfter;
};

const std::vector<Former>& Formers() {
  static const auto* formers = new std::vector<Former>{
      {"a timer of the run loop", [] { return platform::Timer::schedule(60, false, [] {}); },
       [] { return platform::RunLoop::main().timerCount() > 0; }},
      {"a shown alert",
       []() -> std::shared_ptr<void> {
         std::make_shared<platform::AlertView>(
             "Up", "still", std::weak_ptr<platform::AlertViewDelegate>(), std::string("OK"))
             ->show();
         return nullptr;
       },
       [] { return !platform::AlertView::visibleAlerts().empty(); }},
      {"a URL the application opened",
       []() -> std::shared_ptr<void> {
         platform::Application::shared()->openURL("https://example.test/");
         return nullptr;
       },
       [] { return !platform::Application::shared()->openedURLs().empty(); }},
      {"a call in the services log",
       []() -> std::shared_ptr<void> {
         platform::ServiceLog::Instance()->record("test", "call", {});
         return nullptr;
       },
       [] { return !platform::ServiceLog::Instance()->calls().empty(); }},
      {"the home folder",
       []() -> std::shared_ptr<void> {
         platform::Paths::setCurrentHome("/tmp/tavri-context-test-home");
         return nullptr;
       },
       [] {
         return platform::Paths::current() &&
                platform::Paths::current()->home() == "/tmp/tavri-context-test-home";
       }},
      {"the transport",
       []() -> std::shared_ptr<void> {
         platform::SetTransport(std::make_shared<platform::FakeTransport>());
         return nullptr;
       },
       [] {
         return bool(
             std::dynamic_pointer_cast<platform::FakeTransport>(platform::CurrentTransport()));
       }},
      {"the first responder",
       []() -> std::shared_ptr<void> {
         auto field = std::make_shared<platform::TextField>();
         field->becomeFirstResponder();
         return field;  // still there when the next environment asks
       },
       [] { return bool(platform::View::currentFirstResponder()); }},
  };
  return *formers;
}

class EnvironmentsShareNothing : public ::testing::TestWithParam<Former> {};

TEST_P(EnvironmentsShareNothing, TheNextEnvironmentStartsWithout) {
  const Former& former = GetParam();
  std::shared_ptr<void> kept;
  {
    Environment first(std::make_shared<platform::ManualClock>());
    kept = former.leave();
    ASSERT_TRUE(former.seenAfter()) << former.name << " is not seen where it was left";
  }
  {
    Environment second(std::make_shared<platform::ManualClock>());
    EXPECT_FALSE(former.seenAfter()) << former.name << " outlived its environment";
  }
  Environment third(std::make_shared<platform::ManualClock>());
  kept.reset();  // goes where an environment still is
}

INSTANTIATE_TEST_SUITE_P(Formers, EnvironmentsShareNothing, ::testing::ValuesIn(Formers()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A player of a screen that stops as it goes: it reaches the main loop in its destructor.
struct CallsTheLoopAsItGoes {
  ~CallsTheLoopAsItGoes() {
    platform::RunLoop::main().post([] {});
    loopsAtTheEnd.push_back(&platform::RunLoop::main());
  }
  static inline std::vector<platform::RunLoop*> loopsAtTheEnd;
};

// Destructors of the state reach the loop they ran on: the state goes before the loop.
TEST(EnvironmentEnd, StateGoesWhileTheLoopIsStillThere) {
  CallsTheLoopAsItGoes::loopsAtTheEnd.clear();
  platform::RunLoop* loop = nullptr;
  {
    Environment env(std::make_shared<platform::ManualClock>());
    loop = &platform::RunLoop::main();
    platform::AppContextState<CallsTheLoopAsItGoes>();
    platform::PlatformState<std::shared_ptr<CallsTheLoopAsItGoes>>() =
        std::make_shared<CallsTheLoopAsItGoes>();
  }
  EXPECT_EQ(CallsTheLoopAsItGoes::loopsAtTheEnd, (std::vector<platform::RunLoop*>{loop, loop}));
}

// An environment is current only while it lives; the one before it comes back.
TEST(EnvironmentEnd, TheEnvironmentBeforeComesBack) {
  Environment outer(std::make_shared<platform::ManualClock>());
  {
    Environment inner(std::make_shared<platform::ManualClock>());
    EXPECT_EQ(&Environment::current(), &inner);
  }
  EXPECT_EQ(&Environment::current(), &outer);
}

}  // namespace
