/*
 * Prepares untrusted HTML for the layout engine and connects that engine to HtmlDocument.
 * BoundHtml walks the text with small lexical helpers: it drops comments, counts nesting and start
 * tags, rewrites table spans and returns valid UTF-8. HtmlTextFromBytes converts raw bytes to
 * UTF-8 through GLib, using the declared charset. ResolveURL splits addresses into scheme,
 * authority, path and query, and joins relative references to a base. HtmlDocument::parse bounds
 * the text, picks a language, creates a Host that writes the engine's callbacks into the
 * document's fields, and asks the page factory for a page; the later methods pass through to that
 * page when there is one.
 */
#include "Platform/graphics/html_document.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Platform/base/log.h"
#include "Platform/base/shared_library.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/html_page.h"
#include "Platform/graphics/image.h"

// The layout engine's entry point, defined when it is linked into the program (fuzzing) and
// otherwise found in its module.
extern "C" platform::HtmlPage* tavri_new_html_page(const std::string& html,
                                                   platform::HtmlPageHost* host)
    __attribute__((weak));

namespace platform {

namespace {

// Compares byte by byte with std::tolower, so the lengths must match exactly.
bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Case-insensitive search of `needle` (lower case) in `hay` from `from`.
std::size_t IFind(std::string_view hay, std::string_view needle, std::size_t from) {
  // Only `hay` is lowered, so a needle holding capital letters never matches. An empty needle
  // gives npos rather than `from`.
  if (needle.empty() || hay.size() < needle.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && std::tolower(static_cast<unsigned char>(hay[i + k])) == needle[k])
      ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

bool In(std::string_view name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (IEquals(name, n)) return true;
  return false;
}

// Elements without content or an end tag; BoundHtml never counts them toward the nesting depth.
bool IsVoid(std::string_view n) {
  return In(n, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                "source", "track", "wbr", "keygen", "basefont", "bgsound", "frame", "image"});
}
// Elements whose end tag may be left out: they close each other instead of nesting.
bool ClosesImplicitly(std::string_view n) {
  return In(n, {"html",   "head",     "body", "p",     "li",    "dt",    "dd",
                "td",     "th",       "tr",   "thead", "tbody", "tfoot", "colgroup",
                "option", "optgroup", "rb",   "rt",    "rp",    "rtc",   "caption"});
}
// The content of these elements is copied unparsed up to their end tag, so a '<' inside a script
// does not start a tag.
bool IsRawText(std::string_view n) {
  return In(n, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes",
                "noscript", "plaintext"});
}

// The end of the tag that starts at `lt` ('>' included), honouring quoted attribute values;
// npos when the text ends first.
std::size_t TagEnd(std::string_view s, std::size_t lt) {
  // Tracks the open quote so that `<a title="x>y">` ends at its last '>'. In `<a b'c>` the quote
  // does not follow '=', so the tag ends at the first '>'.
  char quote = 0;
  for (std::size_t i = lt + 1; i < s.size(); ++i) {
    char c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      // Only a quote that opens a value counts (after '=' and spaces).
      std::size_t k = i;
      while (k > lt && std::isspace(static_cast<unsigned char>(s[k - 1]))) --k;
      if (k > lt && s[k - 1] == '=') quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// A span as the page's layout engine must see it: a whole number from 1 to `maxSpan`. A value
// that is missing, not a number or below 1 spans one cell (the engine indexes rows and columns
// by it unchecked); a larger one is cut to `maxSpan`. `asWritten` tells whether the engine,
// which reads the leading number as C's atoi does, already reads the value as that span.
struct Span {
  int span;
  bool asWritten;
};
// Traces: "  +7" gives {7, true}, "007" gives {7, true} and "3abc" gives {3, true}. "0", "-3" and
// "abc" give {1, false}. With maxSpan 100, "250" reads 2, 25, 250 and stops there, giving {100,
// false}. Reading stops as soon as n passes maxSpan, so a long run of digits cannot overflow.
Span SpanValue(std::string_view value, int maxSpan) {
  std::size_t i = 0;
  while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i]))) ++i;
  if (i < value.size() && value[i] == '+') ++i;
  long long n = 0;
  std::size_t digits = i;
  while (digits < value.size() && std::isdigit(static_cast<unsigned char>(value[digits])) &&
         n <= maxSpan)
    n = n * 10 + (value[digits++] - '0');
  if (digits == i || n < 1) return {1, false};
  if (n > maxSpan) return {maxSpan, false};
  return {int(n), true};
}

// A td/th start tag with every colspan and rowspan that the engine would not read as
// `SpanValue` does rewritten to that span; everything else stays as it is.
std::string ClampSpans(std::string_view tag, int maxSpan) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  out.reserve(tag.size() + 8);
  // Index 0 is the '<'.
  std::size_t i = 1;
  while (i < tag.size() && !space(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;  // the name
  out.append(tag.substr(0, i));
  while (i < tag.size()) {
    std::size_t start = i;
    while (i < tag.size() && (space(tag[i]) || tag[i] == '/')) ++i;
    if (i >= tag.size() || tag[i] == '>') {
      out.append(tag.substr(start));
      break;
    }
    std::size_t nameStart = i;
    ++i;  // a name may start with '='
    while (i < tag.size() && !space(tag[i]) && tag[i] != '/' && tag[i] != '>' && tag[i] != '=')
      ++i;
    // Lowered so that COLSPAN and RowSpan match too.
    std::string name = Lower(tag.substr(nameStart, i - nameStart));
    std::size_t afterName = i;
    std::size_t j = i;
    while (j < tag.size() && space(tag[j])) ++j;
    // An attribute has a value only when '=' follows its name, optionally after spaces.
    bool hasValue = j < tag.size() && tag[j] == '=';
    std::size_t valueStart = afterName, valueEnd = afterName;
    char quote = 0;
    if (hasValue) {
      ++j;
      while (j < tag.size() && space(tag[j])) ++j;
      if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
        quote = tag[j];
        valueStart = j + 1;
        std::size_t close = tag.find(quote, valueStart);
        // When the closing quote is missing, the value runs to the end of the tag and the scan
        // ends after this attribute.
        valueEnd = close == std::string_view::npos ? tag.size() : close;
        i = close == std::string_view::npos ? tag.size() : close + 1;
      } else {
        valueStart = j;
        valueEnd = j;
        while (valueEnd < tag.size() && !space(tag[valueEnd]) && tag[valueEnd] != '>') ++valueEnd;
        i = valueEnd;
      }
    }
    // Any other attribute is copied verbatim, together with the spaces before it.
    if (name != "colspan" && name != "rowspan") {
      out.append(tag.substr(start, i - start));
      continue;
    }
    std::string_view value = tag.substr(valueStart, valueEnd - valueStart);
    Span read = SpanValue(value, maxSpan);
    std::string span = std::to_string(read.span);
    // A bare `colspan` becomes `colspan=1`.
    if (!hasValue) {
      out.append(tag.substr(start, afterName - start)).append("=").append(span);
    } else if (read.asWritten) {
      out.append(tag.substr(start, i - start));
    } else {
      // Only the value is replaced: `rowspan="0"` becomes `rowspan="1"`, and `colspan=500` becomes
      // `colspan=100` when maxSpan is 100. The opening quote is closed again, including one that
      // was never closed in the source.
      out.append(tag.substr(start, valueStart - start)).append(span);
      if (quote) out.push_back(quote);
    }
  }
  return out;
}

std::string MakeValidUtf8(std::string_view s) {
  // The length is passed in, so `s` need not end in a NUL; invalid sequences become U+FFFD.
  gchar* valid = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

}  // namespace

std::string BoundHtml(std::string_view html, const HtmlLimits& limits, bool* truncated) {
  bool cut = false;
  // The byte cut may split a multibyte character; MakeValidUtf8 at the end repairs the split.
  if (html.size() > limits.maxBytes) {
    html = html.substr(0, limits.maxBytes);
    cut = true;
  }
  std::string out;
  out.reserve(html.size());
  int depth = 0;
  std::size_t elements = 0;
  std::size_t i = 0;
  while (i < html.size()) {
    std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) {
      out.append(html.substr(i));
      break;
    }
    out.append(html.substr(i, lt - i));
    i = lt;
    std::string_view rest = html.substr(lt);
    // Comments are left out of the output; an unterminated comment cuts the page at its start.
    if (rest.substr(0, 4) == "<!--") {
      std::size_t end = html.find("-->", lt + 4);
      if (end == std::string_view::npos) {
        cut = true;
        break;
      }
      i = end + 3;  // comments are dropped
      continue;
    }
    bool endTag = rest.size() > 1 && rest[1] == '/';
    std::size_t nameStart = lt + (endTag ? 2 : 1);
    std::size_t n = nameStart;
    while (n < html.size() &&
           (std::isalnum(static_cast<unsigned char>(html[n])) || html[n] == '-' || html[n] == ':'))
      ++n;
    // A tag name is made of letters, digits, '-' and ':' and must begin with a letter.
    bool isTag = n > nameStart && std::isalpha(static_cast<unsigned char>(html[nameStart]));
    // A '<' that starts no tag, as in "a < b" or "<3", is copied as a plain character and scanning
    // resumes right after it.
    if (!isTag && !(rest.size() > 1 && (rest[1] == '!' || rest[1] == '?'))) {
      out.push_back('<');
      i = lt + 1;
      continue;
    }
    // A tag without its '>' is dropped together with everything after it.
    std::size_t end = TagEnd(html, lt);
    if (end == std::string_view::npos) {
      cut = true;
      break;
    }
    std::string_view tag = html.substr(lt, end - lt);
    // Declarations and processing instructions are copied but not counted as elements.
    if (!isTag) {  // <!DOCTYPE ...>, <?xml ...?>
      out.append(tag);
      i = end;
      continue;
    }
    std::string_view name = html.substr(nameStart, n - nameStart);
    if (endTag) {
      // Only end tags of elements that raise the depth lower it, and the depth never goes below
      // zero. End tags are not counted toward maxElements.
      if (!IsVoid(name) && !ClosesImplicitly(name) && depth > 0) --depth;
      out.append(tag);
      i = end;
      continue;
    }
    // The count is raised before the check, so with maxElements 2 the third start tag and all that
    // follows are left out.
    if (++elements > limits.maxElements) {
      cut = true;
      break;
    }
    // Written as `<br/>`: the character before '>' is '/'.
    bool selfClosing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    // The start tag and the raw content are copied up to the matching "</name", found regardless
    // of case. That end tag is handled on the next turn as an ordinary end tag. Raw-text elements
    // do not raise the depth.
    if (IsRawText(name)) {
      std::string close = "</" + Lower(name);
      std::size_t closeAt = IFind(html, close, end);
      if (closeAt == std::string_view::npos) {
        cut = true;
        break;
      }
      out.append(html.substr(lt, closeAt - lt));
      i = closeAt;
      continue;
    }
    // Only elements that need an end tag nest; with maxDepth 100, the 101st nested div is cut
    // together with the rest of the page.
    if (!IsVoid(name) && !ClosesImplicitly(name) && !selfClosing) {
      if (++depth > limits.maxDepth) {
        cut = true;
        break;
      }
    }
    if (In(name, {"td", "th"}))
      out.append(ClampSpans(tag, limits.maxSpan));
    else
      out.append(tag);
    i = end;
  }
  if (truncated) *truncated = cut;
  return MakeValidUtf8(out);
}

std::string HtmlTextFromBytes(std::string_view bytes, const std::string& contentTypeCharset) {
  std::string charset = Lower(contentTypeCharset);
  if (charset.empty()) {
    // Only the first 2048 bytes are searched for a declared charset.
    std::string_view head = bytes.substr(0, 2048);
    std::size_t at = IFind(head, "charset", 0);
    if (at != std::string_view::npos) {
      // Skips the 7 letters of "charset" and then any '=', quotes and spaces: `<meta
      // charset="ISO-8859-1">` yields "iso-8859-1".
      std::size_t v = at + 7;
      while (v < head.size() && (head[v] == '=' || head[v] == '"' || head[v] == '\'' ||
                                 std::isspace(static_cast<unsigned char>(head[v]))))
        ++v;
      std::size_t e = v;
      while (e < head.size() && (std::isalnum(static_cast<unsigned char>(head[e])) ||
                                 head[e] == '-' || head[e] == '_'))
        ++e;
      charset = Lower(head.substr(v, e - v));
    }
  }
  // UTF-8 and ASCII need no conversion, since MakeValidUtf8 alone handles them.
  if (!charset.empty() && charset != "utf-8" && charset != "utf8" && charset != "us-ascii") {
    gsize written = 0;
    // Characters that cannot be converted become "?". An unknown charset returns null, and the
    // bytes are then treated as UTF-8.
    gchar* converted =
        g_convert_with_fallback(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                                charset.c_str(), "?", nullptr, &written, nullptr);
    if (converted) {
      std::string out = MakeValidUtf8(std::string_view(converted, written));
      g_free(converted);
      return out;
    }
  }
  return MakeValidUtf8(bytes);
}

namespace {

struct URLParts {
  std::string scheme, authority, path, query;
  bool hasQuery = false;
};

// The scheme must be a letter followed by letters, digits, '+', '-' or '.', so "1x:y" has none; it
// is returned in lower case.
bool SchemeOf(const std::string& s, std::string* scheme) {
  std::size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    char c = s[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  if (scheme) *scheme = Lower(s.substr(0, colon));
  return true;
}

// Trace: "/a/b/../c/./" keeps a, then b, pops b for "..", keeps c, skips ".", then keeps the final
// empty segment, giving "/a/c/". "/a/.." gives "/", and a ".." above the root is ignored.
std::string RemoveDotSegments(const std::string& path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  bool trailing = false;
  // Scanning up to and including the end lets a trailing slash produce a final empty segment,
  // which keeps that slash.
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    std::string seg = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    trailing = false;
    if (seg == "..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else if (seg == ".") {
      trailing = true;
    } else if (!(seg.empty() && i == 0)) {
      out.push_back(seg);
    }
    if (slash == std::string::npos) break;
    i = slash + 1;
  }
  std::string r;
  for (auto& s : out) r += "/" + s;
  if (trailing || r.empty()) r += "/";
  return r;
}

std::optional<URLParts> Split(const std::string& url) {
  URLParts p;
  if (!SchemeOf(url, &p.scheme)) return std::nullopt;
  std::string rest = url.substr(url.find(':') + 1);
  if (auto hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  if (rest.rfind("//", 0) == 0) {
    std::size_t end = rest.find_first_of("/?", 2);
    p.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
    rest = end == std::string::npos ? "" : rest.substr(end);
  }
  if (auto q = rest.find('?'); q != std::string::npos) {
    p.query = rest.substr(q + 1);
    p.hasQuery = true;
    rest.resize(q);
  }
  p.path = rest;
  return p;
}

}  // namespace

std::string ResolveURL(const std::string& base, const std::string& reference) {
  // Surrounding white space, and tabs and new lines inside, are not part of an address.
  std::string ref;
  for (char c : reference)
    if (c != '\t' && c != '\n' && c != '\r') ref.push_back(c);
  // Only spaces are trimmed here; tabs and line breaks were removed everywhere by the loop above.
  std::size_t a = ref.find_first_not_of(' '), b = ref.find_last_not_of(' ');
  ref = a == std::string::npos ? "" : ref.substr(a, b - a + 1);
  std::string scheme;
  // An absolute reference ignores the base: http(s) addresses are normalized, and any other scheme
  // comes back as written.
  if (SchemeOf(ref, &scheme)) {
    if (scheme == "http" || scheme == "https") {
      // Dot segments of an absolute address are removed too.
      auto p = Split(ref);
      if (!p) return ref;
      std::string frag;
      if (auto h = ref.find('#'); h != std::string::npos) frag = ref.substr(h);
      return p->scheme + "://" + p->authority + RemoveDotSegments(p->path.empty() ? "/" : p->path) +
             (p->hasQuery ? "?" + p->query : "") + frag;
    }
    return ref;
  }
  auto p = Split(base);
  // A base without a scheme cannot anchor a relative reference, so the result is "".
  if (!p) return "";
  std::string prefix = p->scheme + ":" + (p->authority.empty() ? "" : "//" + p->authority);
  // A scheme-relative "//host/x" takes the base's scheme, and the recursive call normalizes it as
  // an absolute address.
  if (ref.rfind("//", 0) == 0) return ResolveURL(base, p->scheme + ":" + ref);
  std::string baseNoFragment = base.substr(0, base.find('#'));
  // An empty reference gives the base without its fragment; "#x" gives that base followed by "#x".
  if (ref.empty()) return baseNoFragment;
  if (ref[0] == '#') return baseNoFragment + ref;
  // "?q" keeps the base path and replaces only the query.
  if (ref[0] == '?') return prefix + (p->path.empty() ? "/" : p->path) + ref;
  std::string tail;
  std::size_t cut = ref.find_first_of("?#");
  if (cut != std::string::npos) {
    tail = ref.substr(cut);
    ref.resize(cut);
  }
  std::string path;
  if (ref[0] == '/') {
    path = ref;
  } else {
    std::string dir = p->path.empty() ? "/" : p->path.substr(0, p->path.rfind('/') + 1);
    path = dir + ref;
  }
  return prefix + RemoveDotSegments(path) + tail;
}

// ---- the document: what it owns, and the layout engine's page

namespace {

// Filled by the binder with the module's entry point.
struct HtmlModule {
  HtmlPageFactory newPage;
};

// The layout engine: linked in, or the module beside the program; nullptr (logged once) when it
// cannot be opened.
HtmlPageFactory PageFactory() {
  // The weak symbol's address is non-null only when the engine is linked into the program.
  if (&tavri_new_html_page) return &tavri_new_html_page;
  static LazyLibrary<HtmlModule> module(
      ModulePath("libtavri_html.so"),
      [](SymbolBinder& bind, HtmlModule& t) { bind(t.newPage, "tavri_new_html_page"); });
  static std::once_flag reported;
  std::string why;
  const HtmlModule* loaded = module.get(&why);
  // Whatever `get` reports is logged only by the first call that fails.
  if (!loaded) std::call_once(reported, [&why] { Log("Web pages cannot be shown: " + why); });
  return loaded ? loaded->newPage : nullptr;
}

// "ja" for a page that says it is Japanese, or says nothing and holds kana.
std::string PageLanguage(const std::string& html) {
  // Only the first 4096 bytes are searched for the <html> tag; the kana scan below covers the
  // whole text.
  std::string_view head = std::string_view(html).substr(0, 4096);
  std::size_t at = IFind(head, "<html", 0);
  if (at != std::string_view::npos) {
    std::size_t end = head.find('>', at);
    std::string_view tag =
        head.substr(at, end == std::string_view::npos ? head.size() - at : end - at);
    // Only the first two letters of the value count, so `lang="ja-JP"` gives "ja". Any other
    // language gives "en" without the kana scan.
    std::size_t lang = IFind(tag, "lang=", 0);
    if (lang != std::string_view::npos) {
      std::size_t v = lang + 5;
      while (v < tag.size() && (tag[v] == '"' || tag[v] == '\'')) ++v;
      return IEquals(tag.substr(v, 2), "ja") ? "ja" : "en";
    }
  }
  // Hiragana and katakana: U+3040..U+30FF, in UTF-8 E3 81 80 .. E3 83 BF.
  for (std::size_t i = 0; i + 1 < html.size(); ++i) {
    auto c = static_cast<unsigned char>(html[i]), d = static_cast<unsigned char>(html[i + 1]);
    if (c == 0xE3 && d >= 0x81 && d <= 0x83) return "ja";
  }
  return "en";
}

}  // namespace

// Holds a reference to its document; page_ is destroyed before host_ because it is declared later,
// so the page's callbacks never outlive the Host.
class HtmlDocument::Host final : public HtmlPageHost {
 public:
  explicit Host(HtmlDocument& doc) : doc_(doc) {}

  void setTitle(const std::string& title) override { doc_.title_ = title; }
  // The href is resolved against the page address, and only an http(s) result replaces base_; a
  // `<base>` with any other scheme leaves the previous base in place.
  void setBaseURL(const std::string& href) override {
    std::string resolved = ResolveURL(doc_.url_, href);
    std::string scheme;
    if (SchemeOf(resolved, &scheme) && (scheme == "http" || scheme == "https"))
      doc_.base_ = resolved;
  }
  const std::string& language() const override { return doc_.language_; }
  void requestImage(const std::string& src, const std::string& baseurl) override {
    doc_.requestImage(src, baseurl);
  }
  cairo_surface_t* imageSurface(const std::string& src, const std::string& baseurl,
                                Size* size) override {
    auto img = doc_.imageFor(src, baseurl);
    if (!img) return nullptr;
    if (size) *size = img->size();
    return img->surface();
  }
  bool drawImage(cairo_t* cr, const std::string& src, const std::string& baseurl,
                 const Rect& rect) override {
    auto img = doc_.imageFor(src, baseurl);
    if (!img) return false;
    DrawingContext ctx(cr);
    ctx.drawImage(*img, rect);
    return true;
  }
  bool recordsText() const override { return doc_.recordsText_; }
  // drawn_ is cleared at the start of each draw, so records do not pile up across draws.
  void recordText(DrawnText text) override { doc_.drawn_.push_back(std::move(text)); }

 private:
  HtmlDocument& doc_;
};

HtmlDocument::HtmlDocument() = default;

HtmlDocument::~HtmlDocument() = default;

// The fields and host_ are set before the page is created, so anything the page asks through the
// host is ready. Without a factory page_ stays null, and every query returns its empty default.
std::unique_ptr<HtmlDocument> HtmlDocument::parse(const std::string& html, const std::string& url,
                                                  const HtmlLimits& limits) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<HtmlDocument> doc(new HtmlDocument());
  doc->url_ = url;
  doc->base_ = url;
  doc->limits_ = limits;
  std::string bounded = BoundHtml(html, limits);
  doc->language_ = PageLanguage(bounded);
  doc->host_ = std::make_unique<Host>(*doc);
  if (HtmlPageFactory newPage = PageFactory()) doc->page_.reset(newPage(bounded, doc->host_.get()));
  return doc;
}

// Sizes are floored to whole points and kept at least 1: layout(0.5, 300.7) lays out 1 x 300.
// needsLayout_ is cleared even when there is no page.
void HtmlDocument::layout(double width, double height) {
  width_ = std::max(1.0, std::floor(width));
  height_ = std::max(1.0, std::floor(height));
  needsLayout_ = false;
  if (page_) page_->layout(int(width_), int(height_));
}

Size HtmlDocument::contentSize() const {
  if (!page_ || !page_->hasDocument()) return {width_, 0};
  Size size = page_->contentSize();
  // The content is never reported narrower than the viewport.
  return {std::max(width_, size.width), size.height};
}

void HtmlDocument::draw(DrawingContext& ctx, const Rect& visible) {
  drawn_.clear();
  if (page_) page_->draw(ctx.cairo(), visible);
}

std::optional<std::string> HtmlDocument::linkAt(const Point& p) const {
  if (!page_) return std::nullopt;
  // Links come innermost first, and the first one that resolves against base_ (which a `<base>`
  // may have set) wins.
  for (const std::string& href : page_->linksAt(p, limits_.maxDepth + 8)) {
    std::string resolved = ResolveURL(base_, href);
    if (!resolved.empty()) return resolved;
  }
  return std::nullopt;
}

std::optional<double> HtmlDocument::fragmentTop(const std::string& fragment) const {
  if (!page_) return std::nullopt;
  return page_->fragmentTop(fragment);
}

void HtmlDocument::requestImage(const std::string& src, const std::string& baseurl) {
  // `baseurl` is resolved against base_ first, then `src` against the result. Only http(s)
  // addresses are kept, and repeats and requests beyond maxImages are ignored. The null entry
  // reserves the slot, and imageOrder_ keeps the order of the requests.
  std::string url = ResolveURL(baseurl.empty() ? base_ : ResolveURL(base_, baseurl), src);
  std::string scheme;
  if (url.empty() || !SchemeOf(url, &scheme) || (scheme != "http" && scheme != "https")) return;
  if (images_.count(url) || images_.size() >= limits_.maxImages) return;
  images_.emplace(url, nullptr);
  imageOrder_.push_back(url);
}

std::shared_ptr<Image> HtmlDocument::imageFor(const std::string& src,
                                              const std::string& baseurl) const {
  // Resolves the same way as requestImage so that the keys match; the result is null until
  // setImage supplies the picture.
  std::string url = ResolveURL(baseurl.empty() ? base_ : ResolveURL(base_, baseurl), src);
  auto it = images_.find(url);
  return it == images_.end() ? nullptr : it->second;
}

void HtmlDocument::setImage(const std::string& url, std::shared_ptr<Image> image) {
  auto it = images_.find(url);
  // Addresses that were never requested, and null pictures, are ignored.
  if (it == images_.end() || !image) return;
  it->second = std::move(image);
  needsLayout_ = true;
}

}  // namespace platform
