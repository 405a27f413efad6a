#include "Platform/foundation/system_text.h"

#include <string_view>

#include "Platform/foundation/device_options.h"

namespace platform {

namespace {
struct Entry {
  std::string_view en, ja;
};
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
};
}  // namespace

std::string SystemTextForLanguage(const std::string& language, const std::string& text) {
  if (language.rfind("ja", 0) != 0) return text;
  for (const Entry& e : kTexts)
    if (e.en == text) return std::string(e.ja);
  return text;
}

std::string SystemText(const std::string& text) {
  auto options = DeviceOptions::current();
  return SystemTextForLanguage(options ? options->preferredLanguage() : "en", text);
}

}  // namespace platform
