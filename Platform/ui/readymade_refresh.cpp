/*
 * Implements a pull-to-refresh header or footer with a status label, a last-updated label, a
 * spinner and a drawn arrow, driven by three states. The owning scroll view's code forwards its
 * events here. scrollViewDidScroll switches between Normal and Pulling as the offset crosses the
 * pull distance. scrollViewDidEndDragging tells the delegate and enters Loading with an inset that
 * keeps the view on screen. dataSourceDidFinishLoading removes the inset and returns to Normal.
 * The delegate is held weakly and asked whether a load runs and when the last update was.
 */
#include "Platform/ui/readymade_refresh.h"

#include <algorithm>
#include <cmath>

#include "Platform/base/date.h"
#include "Platform/foundation/system_text.h"
#include "Platform/graphics/drawing_context.h"

namespace platform {

namespace {
// Distance past the content edge that arms a refresh; it is also the height of the band holding
// the labels and arrow, and the footer's bottom inset while loading.
constexpr double kPull = 65;
// The header's top inset while loading, and the upper bound of that inset while the user scrolls
// during a load.
constexpr double kLoadingInset = 60;
}  // namespace

// texts_ is indexed by the state's value (Pulling 0, Normal 1, Loading 2). The subviews are
// created here but only attached in willAccessSubviews.
PullRefreshView::PullRefreshView(const Rect& frame, bool atTop) : View(frame), atTop_(atTop) {
  setBackgroundColor(Color::rgb255(226, 231, 237));
  setAutoresizingMask(AutoresizingFlexibleWidth);
  texts_[int(PullRefreshState::Pulling)] =
      SystemText(atTop ? "Release to refresh..." : "Release to load more...");
  texts_[int(PullRefreshState::Normal)] =
      SystemText(atTop ? "Pull down to refresh..." : "Pull up to load more...");
  texts_[int(PullRefreshState::Loading)] = SystemText("Loading...");
  statusLabel_ = std::make_shared<Label>();
  statusLabel_->setFont(Font::boldSystemFont(13));
  statusLabel_->setTextColor(Color::rgb255(87, 108, 137));
  statusLabel_->setTextAlignment(TextAlignment::Center);
  statusLabel_->setText(texts_[int(state_)]);
  lastUpdatedLabel_ = std::make_shared<Label>();
  lastUpdatedLabel_->setFont(Font::systemFont(12));
  lastUpdatedLabel_->setTextColor(Color::rgb255(87, 108, 137));
  lastUpdatedLabel_->setTextAlignment(TextAlignment::Center);
  spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorView::Style::Gray);
}

// Attaches the subviews once, and waits until a shared_ptr owns this view (weak_from_this not
// expired). attached_ is mutable and the const_cast lets this const hook call addSubview.
void PullRefreshView::willAccessSubviews() const {
  if (attached_ || weak_from_this().expired()) return;
  attached_ = true;
  auto self = const_cast<PullRefreshView*>(this);
  self->addSubview(statusLabel_);
  self->addSubview(lastUpdatedLabel_);
  self->addSubview(spinner_);
}

// The label changes at once only when `s` is the current state; otherwise the new text appears at
// the next setState.
void PullRefreshView::setStatusText(PullRefreshState s, std::string text) {
  texts_[int(s)] = std::move(text);
  if (s == state_) statusLabel_->setText(texts_[int(s)]);
}

std::string PullRefreshView::statusText(PullRefreshState s) const { return texts_[int(s)]; }

// Does not compare with the old state: each call resets the label and spinner, and a Normal state
// rereads the date. setNeedsDisplay redraws the arrow, which drawRect omits while Loading.
void PullRefreshView::setState(PullRefreshState s) {
  state_ = s;
  statusLabel_->setText(texts_[int(s)]);
  if (s == PullRefreshState::Loading)
    spinner_->startAnimating();
  else
    spinner_->stopAnimating();
  if (s == PullRefreshState::Normal) refreshLastUpdatedDate();
  setNeedsDisplay();
}

// Clears the line when there is no delegate or it gives no time; otherwise it shows the time as
// yyyy/MM/dd HH:mm after the prefix.
void PullRefreshView::refreshLastUpdatedDate() {
  auto d = delegate_.lock();
  auto when = d ? d->lastUpdated(*this) : std::nullopt;
  if (!when) {
    lastUpdatedLabel_->setText("");
    return;
  }
  DateFormatter f;
  f.setDateFormat("yyyy/MM/dd HH:mm");
  lastUpdatedLabel_->setText(SystemText("Last Updated: ") + f.stringFromDate(*when));
}

bool PullRefreshView::delegateIsLoading() {
  auto d = delegate_.lock();
  if (!d) return false;
  return d->isLoading(*this).value_or(false);
}

// Example: a header 480 high puts its band at 415, the status label at 427, the date at 447 and
// the spinner at 437. A footer's band starts at 0.
void PullRefreshView::layoutSubviews() {
  Rect b = bounds();
  // The content sits next to the scroll view's content: at the bottom of a header, the top of a
  // footer.
  double top = atTop_ ? b.height() - kPull : 0;
  statusLabel_->setFrame({0, top + 12, b.width(), 20});
  lastUpdatedLabel_->setFrame({0, top + 32, b.width(), 20});
  spinner_->setFrame({25, top + 22, 20, 20});
}

void PullRefreshView::drawRect(DrawingContext& ctx, const Rect& rect) {
  if (state_ == PullRefreshState::Loading) return;
  // The arrow points away from the content while pulling and flips when released would act.
  Rect b = bounds();
  double top = atTop_ ? b.height() - kPull : 0;
  // Header: up while Pulling, down in Normal. Footer: down while Pulling, up otherwise.
  bool up = atTop_ ? state_ == PullRefreshState::Pulling : state_ != PullRefreshState::Pulling;
  double cx = 35, cy = top + 32;
  ctx.save();
  ctx.setStrokeColor(Color::rgb255(87, 108, 137));
  ctx.setLineWidth(3);
  ctx.setLineCap(LineCap::Round);
  ctx.setLineJoin(LineJoin::Round);
  // The tip is at cy + 14*dir and the two head strokes run from (cx ± 7, cy + 7*dir) to it, so dir
  // -1 draws a 28-point arrow pointing up.
  double dir = up ? -1 : 1;
  ctx.beginPath();
  ctx.moveTo(cx, cy - 14 * dir);
  ctx.lineTo(cx, cy + 14 * dir);
  ctx.moveTo(cx - 7, cy + 7 * dir);
  ctx.lineTo(cx, cy + 14 * dir);
  ctx.lineTo(cx + 7, cy + 7 * dir);
  ctx.strokePath();
  ctx.restore();
}

void PullRefreshView::scrollViewDidScroll(ScrollView& sv) {
  double y = sv.contentOffset().y;
  if (atTop_) {
    if (state_ == PullRefreshState::Loading) {
      // The inset follows the pull while loading: y -30 gives 30, y -100 gives 60, y 10 gives 0.
      double top = std::clamp(-y, 0.0, kLoadingInset);
      sv.setContentInset({top, 0, 0, 0});
      return;
    }
    if (!sv.isDragging()) return;
    bool loading = delegateIsLoading();
    // Only drags change state, and an answered load blocks both changes. Pulling falls back when
    // -65 < y < 0; Normal arms once y < -65.
    if (state_ == PullRefreshState::Pulling && y > -kPull && y < 0 && !loading)
      setState(PullRefreshState::Normal);
    else if (state_ == PullRefreshState::Normal && y < -kPull && !loading)
      setState(PullRefreshState::Pulling);
  } else {
    if (state_ == PullRefreshState::Loading || !sv.isDragging()) return;
    // Example: content height 1000 and frame height 480 arm Pulling once y > 585 and return to
    // Normal below that (with y > 0).
    double h = sv.frame().height(), c = sv.contentSize().height;
    bool loading = delegateIsLoading();
    if (state_ == PullRefreshState::Pulling && y + h < c + kPull && y > 0 && !loading)
      setState(PullRefreshState::Normal);
    else if (state_ == PullRefreshState::Normal && y + h > c + kPull && !loading)
      setState(PullRefreshState::Pulling);
  }
}

void PullRefreshView::scrollViewDidEndDragging(ScrollView& sv) {
  double y = sv.contentOffset().y;
  // The header arms at y <= -65; the footer arms when the visible bottom is more than 65 past the
  // content.
  bool past = atTop_ ? y <= -kPull : y + sv.frame().height() > sv.contentSize().height + kPull;
  if (!past || delegateIsLoading()) return;
  // Keeps this view alive through the delegate call and the rest of the method, even if the
  // delegate drops its other references.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->didTriggerRefresh(*this, atTop_ ? 0 : 1);
  setState(PullRefreshState::Loading);
  View::animate(0.2, [&] {
    // Header: 60 on top; footer: 65 at the bottom, so the spinner stays visible during the load.
    sv.setContentInset(atTop_ ? EdgeInsets{kLoadingInset, 0, 0, 0} : EdgeInsets{0, 0, kPull, 0});
  });
}

void PullRefreshView::dataSourceDidFinishLoading(ScrollView& sv) {
  // Removes the inset; the Normal state also rereads the last-updated time.
  View::animate(0.3, [&] { sv.setContentInset({}); });
  setState(PullRefreshState::Normal);
}

}  // namespace platform
