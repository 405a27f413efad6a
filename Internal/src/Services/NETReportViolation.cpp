/*
 * Sends one post report to the service and answers the delegate: done only when the parsed reply
 * says success, failed when the connection cannot start, errors, or the reply does not say
 * success.
 */
#include "Services/NETReportViolation.h"

#include <nlohmann/json.hpp>

void NETReportViolation::postToServer(const nlohmann::json& postId,
                                      std::shared_ptr<NETReportViolationDelegate> delegate) {
  // Stored before the connection starts, because the callbacks read the member and not this
  // argument.
  this->delegate = std::move(delegate);
  const nlohmann::json body = {{"post_id", postId}};
  if (!startConnection(MakeRequest("POST", kPath, std::nullopt, &body))) {
    if (this->delegate) this->delegate->failedReportViolation();
  }
}

void NETReportViolation::connectionDidFinishLoading(
    const std::shared_ptr<platform::URLConnection>& conn) {
  // A local copy keeps the delegate alive for the call even if the member is replaced meanwhile.
  auto target = delegate;
  if (!target) return;
  auto reply = ParseReply(data);
  if (reply && IsSuccess(*reply)) {
    target->doneReportViolation();
  } else {
    target->failedReportViolation();
  }
}

void NETReportViolation::didFailWithError(const platform::Error& error) {
  if (delegate) delegate->failedReportViolation();
}
