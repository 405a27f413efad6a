#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace service {

void JsonWriter::separate() {
  if (comma_) out_ += ',';
  comma_ = true;
}

void JsonWriter::beginObject() {
  separate();
  out_ += '{';
  comma_ = false;
}

void JsonWriter::endObject() {
  out_ += '}';
  comma_ = true;
}

void JsonWriter::beginArray() {
  separate();
  out_ += '[';
  comma_ = false;
}

void JsonWriter::endArray() {
  out_ += ']';
  comma_ = true;
}

void JsonWriter::key(std::string_view k) {
  // Keys are the service's own names: nothing in them needs an escape.
  separate();
  out_ += '"';
  out_ += k;
  out_ += "\":";
  comma_ = false;
}

void JsonWriter::string(std::string_view s) {
  separate();
  // Text beyond ASCII is checked and written by the library itself, so that a text that is not
  // UTF-8 fails as it would there.
  for (unsigned char c : s) {
    if (c >= 0x80) {
      out_ += nlohmann::json(std::string(s)).dump();
      return;
    }
  }
  out_ += '"';
  size_t plain = 0;  // the start of the run of characters written as they are
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out_.append(s.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\b':
        out_ += "\\b";
        break;
      case '\f':
        out_ += "\\f";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default: {
        static const char kHex[] = "0123456789abcdef";
        out_ += "\\u00";
        out_ += kHex[c >> 4];
        out_ += kHex[c & 0xF];
      }
    }
  }
  out_.append(s.data() + plain, s.size() - plain);
  out_ += '"';
}

void JsonWriter::integer(std::int64_t v) {
  separate();
  char buf[24];
  auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out_.append(buf, end);
}

void JsonWriter::real(double v) {
  separate();
  if (!std::isfinite(v)) {
    out_ += "null";
    return;
  }
  char buf[64];
  char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, end);
}

void JsonWriter::boolean(bool b) {
  separate();
  out_ += b ? "true" : "false";
}

void JsonWriter::null() {
  separate();
  out_ += "null";
}

void JsonWriter::value(const nlohmann::json& v) {
  separate();
  out_ += v.dump();
}

}  // namespace service
