#pragma once
// The service's small web site, in English or Japanese after the request's Accept-Language: the
// top page, questions and answers, terms of use, privacy policy and news under /web, with a style
// sheet and a picture, and the pages of the notifications.
#include <optional>
#include <string>

#include "http_types.h"

namespace service {

bool PrefersJapanese(const HttpRequest& request);
// The page of the site at the request's path, or nullopt for a path outside /web.
std::optional<HttpReply> WebSitePage(const HttpRequest& request);
// A notification's page.
HttpReply NoticePage(const std::string& title, const std::string& created, bool ja);

}  // namespace service
