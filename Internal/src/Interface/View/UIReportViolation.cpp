/*
 * Takes a post's report button through ask, send and answer. initWithPostData binds a post and
 * wires the tap to onPush once; onPush asks and calls doReport. The NETReportViolation answer
 * returns to doneReportViolation or failedReportViolation. pendingPost_ tracks the one report in
 * flight apart from postData, so the busy indicator and the selected mark follow the post rather
 * than the reused button.
 */
#include "Interface/View/UIReportViolation.h"

#include "Interface/Scene/AccountOffer.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/font.h"
#include "Services/CustomAlertView.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"

namespace {
const platform::Color kRed = platform::Color::rgb255(233, 58, 54);
const platform::Color kGrey = platform::Color::rgb255(194, 194, 194);
}  // namespace

std::shared_ptr<UIReportViolation> UIReportViolation::initWithFrame(const platform::Rect& frame) {
  auto button = std::make_shared<UIReportViolation>(frame);
  button->setUp();
  return button;
}

void UIReportViolation::setUp() {
  setTitle(platform::IconGlyph("fa-ban"), platform::ControlStateNormal);
  titleLabel()->setFont(platform::Font::iconFont(20));
  setTitleColor(kRed, platform::ControlStateSelected);
  setTitleColor(kGrey, platform::ControlStateNormal);
  titleLabel()->setContentMode(platform::ContentMode::Center);
  setTintColor(kGrey);
  activityView = UIGrayActivityIndicator::initWithParent(
      platform::SharedFrom(static_cast<platform::View*>(this)));
  activityView->stopAnimating();
  setSelected(false);
}

void UIReportViolation::initWithPostData(std::shared_ptr<PostData> post) {
  postData = std::move(post);
  setSelected(false);
  // A report still under way belongs to the post it was sent for: busy only over that post.
  if (pendingPost_) showBusy(pendingPost_ == postData);
  // The target is added only on the first call, so filling a reused button again does not send
  // onPush twice per tap.
  if (connected_) return;
  connected_ = true;
  addTarget(this, "onPush",
            platform::ActionFor<platform::Control>(
                this, [](UIReportViolation& self, platform::Control&) { self.onPush(); }),
            platform::ControlEventTouchUpInside);
}

void UIReportViolation::onPush() {
  // Returns at once when the post is already marked, when this post's report is in flight, when
  // there is no post, or when AccountOffer::Require gives false.
  if (isSelected() || pendingPost_ == postData || !postData || !AccountOffer::Require()) return;
  // The question runs the loop: the cell may be filled with another post meanwhile.
  auto asked = postData;
  if (!std::make_shared<CustomAlertView>()->yesNoWithModal(
          "", platform::LocalizedString("ReportViolationMessage")))
    return;
  // Checked again after the question, because the post may have changed or been reported
  // meanwhile.
  if (postData != asked || isSelected() || pendingPost_ == postData) return;
  doReport();
}

void UIReportViolation::doReport() {
  if (!postData || !postData->dataID) return;
  // Busy before sending: a request that cannot start answers at once.
  pendingPost_ = postData;
  showBusy(true);
  auto request = std::make_shared<NETReportViolation>();
  request->postToServer(*postData->dataID, platform::SharedFrom(this));
}

void UIReportViolation::showBusy(bool busy) {
  if (busy)
    activityView->startAnimating();
  else
    activityView->stopAnimating();
}

void UIReportViolation::setSelected(bool selected) {
  // The tint switches with the selection: kRed when selected, kGrey otherwise.
  setTintColor(selected ? kRed : kGrey);
  platform::Button::setSelected(selected);
}

void UIReportViolation::doneReportViolation() {
  // Marked only while it shows the post reported.
  if (pendingPost_ == postData) setSelected(true);
  endReport();
}

void UIReportViolation::failedReportViolation() { endReport(); }

void UIReportViolation::endReport() {
  // Clearing the pending post lets a new report start for any post.
  pendingPost_.reset();
  showBusy(false);
}
