#include "Services/Line.h"

#include "Platform/base/format.h"
#include "Platform/foundation/url.h"
#include "Platform/services/url_opener.h"

bool Line::isLineInstalled() { return platform::URLOpener::Instance()->canOpen("line://"); }

bool Line::shareText(const std::string& text) {
  const std::string url = platform::Fmt("line://msg/text/%@", platform::URL::percentEncode(text));
  return platform::URLOpener::Instance()->open(url);
}
