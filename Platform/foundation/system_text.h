#pragma once
// The system's own texts (bar items, back buttons, the photo library, the errors of the platform's
// services) in the device's first preferred language, as the phone's system shows them whatever
// tables the application brings. Languages other than Japanese get English; the language is read
// as the application's tables read it (its code before "-" or "_", in any case: "ja", "ja-JP").
#include <string>

namespace platform {

// The text for the English `text` ("Done", "Cancel", "Back", "Edit", ...), in the device's
// language; `text` itself when the system has no translation of it. "%@" placeholders stay.
std::string SystemText(const std::string& text);
// The same for an explicit language ("ja", "ja-JP", "JA_jp", "en").
std::string SystemTextForLanguage(const std::string& language, const std::string& text);

}  // namespace platform
