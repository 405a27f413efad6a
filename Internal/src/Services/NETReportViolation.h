#pragma once
// Reporting a post as a violation: POST /reports.json {"post_id": <id, JSON type kept>}.
#include <memory>
#include <nlohmann/json_fwd.hpp>

#include "Services/NETBase.h"

class NETReportViolationDelegate {
 public:
  virtual ~NETReportViolationDelegate() = default;
  virtual void doneReportViolation() = 0;
  // The reply did not say success, or no reply came (after the "Error" alert).
  virtual void failedReportViolation() = 0;
};

class NETReportViolation : public NETBase {
 public:
  static constexpr const char* kPath = "/reports.json";

  std::shared_ptr<NETReportViolationDelegate> delegate;

  void postToServer(const nlohmann::json& postId,
                    std::shared_ptr<NETReportViolationDelegate> delegate);

  void connectionDidFinishLoading(const std::shared_ptr<platform::URLConnection>& conn) override;
  void didFailWithError(const platform::Error& error) override;
};
