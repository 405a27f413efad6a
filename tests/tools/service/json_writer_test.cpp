// JSON written as text must read byte for byte as the library writes the same value.
#include "json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using service::JsonWriter;

TEST(JsonWriter, TextsAsTheLibraryWritesThem) {
  const std::string texts[] = {
      "",
      "plain",
      "quote \" and backslash \\ and slash /",
      "\b\f\n\r\t",
      std::string("nul \0 and \x01\x1f\x7f", 13),
      "日本語の投稿 é",
      "mixed \"日本\"\n",
  };
  for (const std::string& t : texts) {
    JsonWriter w;
    w.string(t);
    EXPECT_EQ(w.text(), json(t).dump()) << t;
  }
}

// The expected message comes from the library itself, so the writer must throw json::type_error
// with identical what() text. ASSERT_FALSE stops the test if the library unexpectedly accepted the
// text.
TEST(JsonWriter, TextThatIsNotUtf8FailsAsInTheLibrary) {
  const std::string bad = "ok \xff\xfe";
  std::string expected;
  try {
    (void)json(bad).dump();
  } catch (const json::type_error& e) {
    expected = e.what();
  }
  ASSERT_FALSE(expected.empty());
  JsonWriter w;
  try {
    w.string(bad);
    FAIL() << "no failure";
  } catch (const json::type_error& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
}

// The values cover signed zero, tiny and huge exponents, 17-digit reals, the int64 extremes, NaN
// and infinity. The library writes NaN and infinity as null, so the writer must do the same.
TEST(JsonWriter, NumbersAsTheLibraryWritesThem) {
  const double reals[] = {0.0,
                          -0.0,
                          35.0,
                          139.0005,
                          1797275393.466839,
                          1e-7,
                          1e21,
                          1.5e300,
                          -2.25,
                          0.1,
                          123456789012345678.0,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
  for (double v : reals) {
    JsonWriter w;
    w.real(v);
    EXPECT_EQ(w.text(), json(v).dump()) << v;
  }
  const std::int64_t ints[] = {0,
                               1,
                               -1,
                               1000000,
                               std::numeric_limits<std::int64_t>::max(),
                               std::numeric_limits<std::int64_t>::min()};
  for (std::int64_t v : ints) {
    JsonWriter w;
    w.integer(v);
    EXPECT_EQ(w.text(), json(v).dump()) << v;
  }
}

// The library's object keeps its keys sorted, so the writer's keys are emitted in alphabetical
// order to match. dump() with no indent adds no spaces, so any missing or extra comma or colon
// breaks the comparison. value() passes a library value straight into the stream.
TEST(JsonWriter, NestedValuesWithTheirSeparators) {
  json expected = {{"a", json::array()},
                   {"b", {{"c", true}, {"d", nullptr}}},
                   {"e", {1, json::object(), json::array({2, 3}), "x"}},
                   {"f", false}};
  JsonWriter w;
  w.beginObject();
  w.key("a");
  w.beginArray();
  w.endArray();
  w.key("b");
  w.beginObject();
  w.key("c");
  w.boolean(true);
  w.key("d");
  w.null();
  w.endObject();
  w.key("e");
  w.beginArray();
  w.integer(1);
  w.beginObject();
  w.endObject();
  w.value(json::array({2, 3}));
  w.string("x");
  w.endArray();
  w.key("f");
  w.boolean(false);
  w.endObject();
  EXPECT_EQ(w.text(), expected.dump());
}

}  // namespace
