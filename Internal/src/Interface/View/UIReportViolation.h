#pragma once
// The report button of a post cell: asks, reports the post to the service as a violation and then
// stays marked (selected, red) as reported until its cell is filled again. The answer of a report
// marks the button only while it still shows the post reported.
#include <memory>

#include "Platform/ui/button.h"
#include "Services/NETReportViolation.h"

class PostData;
class UIGrayActivityIndicator;

class UIReportViolation : public platform::Button, public NETReportViolationDelegate {
 public:
  using platform::Button::Button;
  // A new button with `setUp` done.
  static std::shared_ptr<UIReportViolation> initWithFrame(const platform::Rect& frame);

  // Look ("fa-ban", red when selected, grey otherwise) and a stopped busy indicator; not selected.
  void setUp();
  // Gives the button its post and unmarks it; the button sends itself onPush on touch-up-inside.
  void initWithPostData(std::shared_ptr<PostData> post);
  // The tap: nothing when already reported; otherwise asks, and on YES reports the post the
  // question was about, provided the button still shows it.
  void onPush();
  void doReport();
  void setSelected(bool selected) override;

  void doneReportViolation() override;
  void failedReportViolation() override;

  std::shared_ptr<UIGrayActivityIndicator> activityView;
  std::shared_ptr<PostData> postData;

 private:
  void showBusy(bool busy);
  void endReport();

  bool connected_ = false;
  // The post of the report under way, whatever the button shows meanwhile.
  std::shared_ptr<PostData> pendingPost_;
};
