// Libraries opened on first use: a library that opens with every function gives its table; a
// missing library or function gives none, with a reason that names what is missing, and keeps
// giving the same answer.
#include "Platform/base/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct StringFunctions {
  decltype(&::strlen) length;
  decltype(&::strcmp) compare;
};

TEST(SharedLibrary, OpensOnceAndNamesWhatIsMissing) {
  struct Case {
    const char* library;
    const char* secondFunction;
    const char* reason;  // "" when the table is given
  } cases[] = {
      {"libc.so.6", "strcmp", ""},
      {"libc.so.6", "tavri_no_such_function", "no function tavri_no_such_function"},
      {"libtavri-no-such-library.so.1", "strcmp", "libtavri-no-such-library.so.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + c.secondFunction);
    static const char* second;
    second = c.secondFunction;
    platform::LazyLibrary<StringFunctions> library(
        c.library, [](platform::SymbolBinder& bind, StringFunctions& t) {
          bind(t.length, "strlen");
          bind(t.compare, second);
        });
    for (int attempt = 0; attempt < 2; ++attempt) {
      std::string why;
      const StringFunctions* table = library.get(&why);
      if (*c.reason == 0) {
        ASSERT_NE(table, nullptr) << why;
        EXPECT_EQ(table->length("four"), 4u);
      } else {
        EXPECT_EQ(table, nullptr);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
      }
    }
  }
}

}  // namespace
