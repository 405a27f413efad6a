/*
 * Translates a fixed set of English system texts into Japanese by a linear search of a constant
 * table of English/Japanese pairs. `SystemText` reads the preferred language from the current
 * device options, or uses "en" when there are none, and passes it to `SystemTextForLanguage`. That
 * function returns the English text unchanged unless the language's code is "ja". It also returns
 * the text unchanged when no table entry matches it exactly, byte for byte and with case counting.
 * "%@" placeholders are kept in both columns, so callers substitute them after translating.
 */
#include "Platform/foundation/system_text.h"

#include <string_view>

#include "Platform/foundation/device_options.h"

namespace platform {

namespace {
// Both members view string literals, so the table needs no allocation and the views stay valid for
// the whole process.
struct Entry {
  std::string_view en, ja;
};
// Lookup compares only the English column, and the first matching entry wins, so a repeated
// English key would leave any later entry unused.
constexpr Entry kTexts[] = {
    {"Done", "完了"},
    {"Cancel", "キャンセル"},
    {"Back", "戻る"},
    {"Edit", "編集"},
    {"Save", "保存"},
    {"Share", "共有"},
    {"Photos", "写真"},
    {"No Photos", "写真がありません"},
    {"No image source", "写真を取り込めません"},
    {"Pull down to refresh...", "引っ張って更新…"},
    {"Release to refresh...", "指を離して更新…"},
    {"Pull up to load more...", "引き上げて続きを読み込む…"},
    {"Release to load more...", "指を離して続きを読み込む…"},
    {"Loading...", "読み込み中…"},
    {"Last Updated: ", "最終更新: "},
    {"The URL is not valid.", "URLが正しくありません。"},
    {"The request has no account.", "アカウントが指定されていません。"},
    {"The account is not a %@ account.", "%@のアカウントではありません。"},
    {"The application has no access to the %@ accounts.",
     "このアプリケーションは%@のアカウントを利用できません。"},
    {"The account is no longer on this device.", "このアカウントはもうこのデバイスにありません。"},
    {"The account has no credentials.", "このアカウントには認証情報がありません。"},
    {"The Twitter consumer key or secret is not set.",
     "Twitterのコンシューマキーまたはシークレットが設定されていません。"},
    {"The request failed.", "要求を完了できませんでした。"},
    // The device's accounts.
    {"No accounts of the type \"%@\" exist.", "種類が“%@”のアカウントはありません。"},
    {"The Facebook application id is missing.",
     "FacebookのアプリケーションIDが指定されていません。"},
    {"The access request failed.", "アクセスを要求できませんでした。"},
    // URL loading.
    {"cancelled", "キャンセルしました"},
    {"bad URL", "URLが正しくありません"},
    {"The request timed out.", "要求がタイムアウトになりました。"},
    {"unsupported URL", "サポートされていないURLです"},
    {"A server with the specified hostname could not be found.",
     "指定されたホスト名のサーバが見つかりませんでした。"},
    {"Could not connect to the server.", "サーバに接続できませんでした。"},
    {"The network connection was lost.", "ネットワーク接続が切れました。"},
    {"too many HTTP redirects", "HTTPリダイレクトが多すぎます"},
    {"The Internet connection appears to be offline.",
     "インターネット接続がオフラインのようです。"},
    {"bad server response", "サーバからの応答が正しくありません"},
    {"The requested URL was not found on this server.",
     "要求されたURLはこのサーバ上に見つかりませんでした。"},
    {"The reply was too large.", "応答が大きすぎます。"},
    {"An SSL error has occurred and a secure connection to the server cannot be made.",
     "SSLエラーが起きたため、サーバへの安全な接続を確立できません。"},
    {"The certificate for this server is invalid. You might be connecting to a server that is "
     "pretending to be \xE2\x80\x9C%@\xE2\x80\x9D which could put your confidential "
     "information at risk.",
     "このサーバの証明書は無効です。“%@”になりすましたサーバに接続している可能性があり、"
     "機密情報が漏洩するおそれがあります。"},
    {"the server", "サーバ"},
    {"unknown error", "不明なエラー"},
    // The mobile-backend client's logins.
    {"Twitter login is not available on this device.",
     "このデバイスではTwitterでログインできません。"},
    {"Facebook login is not available on this device.",
     "このデバイスではFacebookでログインできません。"},
    {"The login answered no user.", "ログインの応答にユーザーが含まれていませんでした。"},
    // The desktop's own.
    {"TAVRI is already open.", "TAVRIはすでに開いています。"},
    // Recording.
    {"The recording must go to a file.", "録音はファイルに保存する必要があります。"},
    {"The recording settings are not supported.", "この録音設定には対応していません。"},
};
}  // namespace

std::string SystemTextForLanguage(const std::string& language, const std::string& text) {
  // Japanese by the language's code, as the application's own tables are chosen.
  if (DeviceOptions::languageCode(language) != "ja") return text;
  // Exact comparison: "done" or "Done " finds no entry and comes back as given.
  for (const Entry& e : kTexts)
    if (e.en == text) return std::string(e.ja);
  return text;
}

std::string SystemText(const std::string& text) {
  // `current()` may yield nothing (it is tested before use); then the language is "en", and the
  // text is returned in English.
  auto options = DeviceOptions::current();
  return SystemTextForLanguage(options ? options->preferredLanguage() : "en", text);
}

}  // namespace platform
