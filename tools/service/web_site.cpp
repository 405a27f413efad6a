/*
 * Serves a fixed two-language web site under /web and builds notification pages. WebSitePage cuts
 * the /web prefix and serves the drawn picture for picture.png. Otherwise it picks the English or
 * Japanese page table by PrefersJapanese, renders the matching page's sections and wraps them with
 * Html, which adds the shared head, style sheet, header, footer and language headers. Unknown
 * pages under /web get the same frame with status 404, and NoticePage reuses Html around a
 * notification's creation time. The page tables and the PNG are each built once and then shared by
 * all requests.
 */
#include "web_site.h"

#include <mutex>

#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "text_util.h"

namespace service {

namespace {

// The accent #e93a36 is the same red, 233, 58, 54, that Picture fills its disc with.
const char kStyle[] = R"(body{margin:0;font-family:sans-serif;color:#333;background:#fff}
header{background:#e93a36;color:#fff;padding:12px 16px}
header img{float:right;width:40px;height:40px}
header h1{margin:0;font-size:22px}
header p{margin:4px 0 0;font-size:13px}
main{padding:4px 16px 16px}
h2{font-size:17px;color:#e93a36;margin:18px 0 6px}
p,li{font-size:15px;line-height:1.5}
.note{background:#f4f4f4;border-left:4px solid #e93a36;padding:8px 12px;font-size:14px}
footer{border-top:1px solid #ddd;padding:10px 16px;font-size:12px;color:#888}
a{color:#0b62c4})";

struct Section {
  const char* heading;
  // Not escaped when rendered, so it may hold HTML of its own.
  const char* text;
};

struct Page {
  const char* path;  // under the site's root
  const char* title;
  const char* lead;
  std::vector<Section> sections;
};

// Both tables list the same paths in the same order, so a path found in one language is found in
// the other; they are built on first use and never change.
const std::vector<Page>& Pages(bool ja) {
  static const std::vector<Page> en = {
      {"",
       "TAVRI",
       "Voices of the places around you.",
       {{"What is TAVRI?",
         "Record a voice of up to 15 seconds where you stand, add a photo, and let people nearby "
         "hear it as a pin on the map."},
        {"Learn more",
         "<ul><li><a href=\"/web/faq\">Questions and answers</a></li><li><a "
         "href=\"/web/news\">News</a></li>"
         "<li><a href=\"/web/rule\">Terms of Use</a></li><li><a href=\"/web/policy\">Privacy "
         "policy</a></li></ul>"}}},
      {"faq",
       "Questions and answers",
       "Help with TAVRI.",
       {{"How long can a voice be?", "Up to 15 seconds. A tap on the microphone ends it early."},
        {"How do I like a post?",
         "Open the post and shout into the microphone for five seconds: the louder, the bigger "
         "the like."},
        {"Who can hear my posts?", "Everyone who looks at the map around the place you posted."},
        {"More",
         "<p class=\"note\">Still stuck? Write to <a "
         "href=\"mailto:support@tavri.example\">support@tavri.example</a>.</p>"}}},
      {"rule",
       "Terms of Use",
       "The rules of the TAVRI community.",
       {{"1. Your voice",
         "You keep the rights to what you record and grant TAVRI the right to "
         "play it to other users."},
        {"2. Respect", "Do not post voices that hurt, threaten or impersonate others."},
        {"3. Changes", "We tell you in the application's notifications when these terms change."}}},
      {"policy",
       "Privacy policy",
       "What we keep and why.",
       {{"Location", "A post keeps the place where it was recorded. The map shows it to others."},
        {"Account",
         "Your name, profile and picture are public. Your password is never stored in "
         "the clear."},
        {"Questions", "<a href=\"mailto:privacy@tavri.example\">privacy@tavri.example</a>"}}},
      {"news",
       "News",
       "What is new in TAVRI.",
       {{"Voice comments", "Answer a post with a voice of your own."},
        {"Japanese", "TAVRI now speaks Japanese. <a href=\"/web/faq\">See the questions</a>."}}},
  };
  static const std::vector<Page> jp = {
      {"",
       "TAVRI",
       "まわりの場所の声。",
       {{"TAVRIとは",
         "いる場所で15秒までの声を録音し、写真を添えて投稿すると、近くの人が地図のピンから聞けます"
         "。"},
        {"もっと知る",
         "<ul><li><a href=\"/web/faq\">よくある質問</a></li><li><a "
         "href=\"/web/news\">お知らせ</a></li>"
         "<li><a href=\"/web/rule\">利用規約</a></li><li><a "
         "href=\"/web/policy\">プライバシーポリシー</a></li></ul>"}}},
      {"faq",
       "よくある質問",
       "TAVRIの使い方。",
       {{"声は何秒まで録れますか？", "15秒までです。マイクをタップすると途中で終わります。"},
        {"いいねはどうやって付けますか？",
         "投稿を開き、5秒間マイクに向かって叫んでください。声が大きいほど大きないいねになります。"},
        {"投稿は誰が聞けますか？", "投稿した場所のまわりの地図を見たすべての人です。"},
        {"その他",
         "<p class=\"note\">解決しないときは <a "
         "href=\"mailto:support@tavri.example\">support@tavri.example</a> "
         "までご連絡ください。</p>"}}},
      {"rule",
       "利用規約",
       "TAVRIコミュニティのルール。",
       {{"1. あなたの声",
         "録音した声の権利はあなたのものです。TAVRIが他の利用者に再生することを許諾します。"},
        {"2. 思いやり", "人を傷つけたり脅したり、なりすましたりする声を投稿しないでください。"},
        {"3. 変更", "規約を変えるときはアプリのお知らせでお伝えします。"}}},
      {"policy",
       "プライバシーポリシー",
       "保存する情報とその理由。",
       {{"位置", "投稿には録音した場所が残り、地図で他の人に表示されます。"},
        {"アカウント",
         "名前、プロフィール、写真は公開されます。パスワードをそのまま保存することはありません。"},
        {"お問い合わせ", "<a href=\"mailto:privacy@tavri.example\">privacy@tavri.example</a>"}}},
      {"news",
       "お知らせ",
       "TAVRIの新しいこと。",
       {{"声のコメント", "投稿に自分の声で返事ができるようになりました。"},
        {"日本語",
         "TAVRIが日本語に対応しました。<a href=\"/web/faq\">よくある質問</a>もどうぞ。"}}},
  };
  return ja ? jp : en;
}

// The site's picture: a red disc with the bars of a voice.
const std::string& Picture() {
  // call_once runs the drawing only once, even when the first requests arrive together; later
  // calls return the stored bytes.
  static std::once_flag once;
  static std::string png;
  std::call_once(once, [] {
    platform::BitmapContext bc({80, 80}, 1);
    auto& ctx = bc.context();
    ctx.setFillColor(platform::Color::white());
    // An 80-pixel white disc, then a red one inset by 4 pixels (72 across), which leaves a white
    // ring.
    ctx.fillEllipse({0, 0, 80, 80});
    ctx.setFillColor(platform::Color(233 / 255.0, 58 / 255.0, 54 / 255.0, 1));
    ctx.fillEllipse({4, 4, 72, 72});
    ctx.setFillColor(platform::Color::white());
    // Five bars 6 wide and 10 apart from x = 17 span 17 to 63 around the centre 40; each is
    // centred on y = 40, the tallest running from 18 to 62.
    const double bars[] = {14, 30, 44, 30, 14};
    for (int i = 0; i < 5; ++i)
      ctx.addRoundedRect({17.0 + i * 10, 40 - bars[i] / 2, 6, bars[i]}, 3);
    // All bars are added to one path and filled together in white.
    ctx.fillPath();
    auto data = bc.image()->pngData();
    png.assign(data.begin(), data.end());
  });
  return png;
}

HttpReply Html(const std::string& title, const std::string& lead, const std::string& inner, bool ja,
               const std::string& root) {
  HttpReply r;
  // Content-Language follows the chosen language, and Vary tells caches that the body depends on
  // Accept-Language.
  r.contentType = "text/html; charset=utf-8";
  r.headers.push_back({"Content-Language", ja ? "ja" : "en"});
  r.headers.push_back({"Vary", "Accept-Language"});
  // Title and lead are escaped but inner goes in raw, so callers escape any text they put there;
  // root must end in '/' for the picture and home links.
  r.body = std::string("<!DOCTYPE html>\n<html lang=\"") + (ja ? "ja" : "en") +
           "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width\"><title>" +
           HtmlEscape(title, true) + "</title><style>" + kStyle +
           "</style></head><body><header><img src=\"" + root + "picture.png\" alt=\"\"><h1>" +
           HtmlEscape(title, true) + "</h1><p>" + HtmlEscape(lead, true) + "</p></header><main>" +
           inner + "</main><footer><a href=\"" + root + "\">TAVRI</a> &middot; " +
           (ja ? "地元の声のコミュニティ" : "a community of local voices") +
           "</footer></body></html>\n";
  return r;
}

}  // namespace

bool PrefersJapanese(const HttpRequest& request) {
  std::string lang = request.header("Accept-Language").value_or("");
  std::size_t i = lang.find_first_not_of(" \t");
  // Only the first listed language counts, after leading blanks: "ja-JP,en" and " ja" choose
  // Japanese, while "en, ja" and an empty or missing header do not.
  return i != std::string::npos && lang.compare(i, 2, "ja") == 0;
}

std::optional<HttpReply> WebSitePage(const HttpRequest& request) {
  const std::string root = "/web";
  const std::string& path = request.rawPath;
  // "/web" and paths starting "/web/" belong to the site; "/webfoo" does not, and nullopt leaves
  // it to other handlers.
  if (path != root && path.rfind(root + "/", 0) != 0) return std::nullopt;
  // rest is the path after "/web/": "/web" and "/web/" both give the empty top-page path, and one
  // trailing slash is dropped, so "/web/faq/" serves "faq".
  std::string rest = path.size() > root.size() ? path.substr(root.size() + 1) : "";
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  // The picture is the same in both languages and may be cached for a day (86400 seconds).
  if (rest == "picture.png")
    return HttpReply{200, "image/png", Picture(), {{"Cache-Control", "max-age=86400"}}};
  bool ja = PrefersJapanese(request);
  for (const auto& page : Pages(ja)) {
    if (rest != page.path) continue;
    std::string inner;
    for (const auto& s : page.sections) {
      inner += "<h2>" + HtmlEscape(s.heading, true) + "</h2>";
      std::string text = s.text;
      // Text that starts with '<' already carries its own block element; any other text gets a
      // paragraph.
      inner += text.rfind("<", 0) == 0 ? text : "<p>" + text + "</p>";
    }
    return Html(page.title, page.lead, inner, ja, root + "/");
  }
  HttpReply missing =
      Html(ja ? "ページが見つかりません" : "Page not found",
           ja ? "このページはありません。" : "There is no such page.", "", ja, root + "/");
  // The not-found page keeps the site's frame and chosen language and only changes the status.
  missing.status = 404;
  return missing;
}

HttpReply NoticePage(const std::string& title, const std::string& created, bool ja) {
  // created is escaped, and " UTC" is added here, so callers pass the time without a zone.
  std::string inner =
      "<p class=\"note\">" + HtmlEscape(created, true) + " UTC</p><p>" +
      (ja ? "TAVRIからのお知らせです。まわりの場所の声を聞いて、あなたの声も投稿してみましょう。"
          : "A notice from TAVRI. Listen to the voices of the places around you, and post your "
            "own.") +
      "</p><p><a href=\"/web/faq\">" + (ja ? "よくある質問" : "Questions and answers") + "</a></p>";
  // The root is written as "/web/", the same root WebSitePage passes, so the picture and home
  // links match the site.
  return Html(title, ja ? "お知らせ" : "Notification", inner, ja, "/web/");
}

}  // namespace service
