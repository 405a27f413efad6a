/*
 * Runs the comment paging of a post's last row. setPostData binds a post and either shows a final
 * text or calls tapGesture, which asks the comment getter for the next page and shows
 * "Loading...". The answer comes back through doneGetComment or failedGetComment, or through
 * failedConnection via the RowCommentGetter wrapper. Each of these clears loading, so the next tap
 * or fill can ask again. When pages were fetched and comments were deleted from them since, the
 * last fetched page is asked for again, and commentsRefilling tells the delegate how many comments
 * that page has to make up.
 */
#include "Interface/View/UIMoreCell.h"

#include "Platform/foundation/localized_strings.h"
#include "Platform/graphics/font.h"
#include "Platform/ui/gesture_recognizer.h"

namespace {

// The comment request of one row; it also tells the row when its connection fails, so the row
// does not stay "Loading..." for ever.
class RowCommentGetter : public NETGetComment {
 public:
  // Holds the row weakly, so a request that outlives its row reaches no row here.
  explicit RowCommentGetter(std::weak_ptr<UIMoreCell> row) : row_(std::move(row)) {}
  void didFailWithError(const platform::Error& error) override {
    NETGetComment::didFailWithError(error);
    if (auto row = row_.lock()) row->failedConnection();
  }

 private:
  std::weak_ptr<UIMoreCell> row_;
};

// Counts comments over all loaded pages: pages of 100 and 37 give 137, and no page list gives 0.
int LoadedComments(const PostData& post) {
  int n = 0;
  if (post.arrayComment)
    for (const auto& page : *post.arrayComment) n += static_cast<int>(page.size());
  return n;
}

}  // namespace

UIMoreCell::~UIMoreCell() {
  // Stops a request still under way when the row goes away.
  if (commentGetter) commentGetter->cancel();
}

std::shared_ptr<UIMoreCell> UIMoreCell::initWithStyle(Style style,
                                                      const std::string& reuseIdentifier) {
  auto cell = std::make_shared<UIMoreCell>(style, reuseIdentifier);
  cell->setUp();
  return cell;
}

void UIMoreCell::setUp() {
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  tap->addTarget(this, "tapGesture:",
                 platform::ActionFor<platform::GestureRecognizer>(
                     this, [](UIMoreCell& self, platform::GestureRecognizer& g) {
                       if (g.state() == platform::GestureRecognizer::State::Ended)
                         self.tapGesture();
                     }));
  addGestureRecognizer(tap);
  auto label = textLabel();
  label->setTextAlignment(platform::TextAlignment::Center);
  label->setContentMode(platform::ContentMode::Center);
  label->setFont(platform::Font::systemFont(15));
  setAccessibilityIdentifier("detail.more");
}

void UIMoreCell::showText(const char* key) { textLabel()->setText(platform::LocalizedString(key)); }

bool UIMoreCell::isFull() const {
  if (ended) return true;
  // For example, 250 comments with 200 loaded is not full; with 250 loaded, or with ended set, it
  // is.
  return postData && LoadedComments(*postData) >= postData->comment_count;
}

void UIMoreCell::setPostData(std::shared_ptr<PostData> post, bool hasEnded) {
  if (!commentGetter) {
    // Made once per row and reused for every post the row is filled with.
    commentGetter = std::make_shared<RowCommentGetter>(platform::WeakFrom(this));
  }
  // Cancelled before the post changes, so an answer for the previous post does not arrive under
  // the new one.
  commentGetter->cancel();
  postData = std::move(post);
  loading = false;
  ended = hasEnded;
  if (!postData || postData->comment_count <= 0) {
    showText("NotFoundComment");
  } else if (isFull()) {
    showText("NoMoreComment");
  } else {
    // Starts the fetch without a tap when comments remain to be loaded.
    tapGesture();
  }
}

void UIMoreCell::tapGesture() {
  if (!commentGetter || !postData || postData->comment_count == 0 || loading || isFull()) return;
  loading = true;
  int page = postData->commentPagesFetched;
  // With 2 pages fetched (pages 0 and 1) and 3 comments deleted from them since, commentsRefilling
  // becomes 3 and page 1 is asked for again, because later comments have moved up onto it. With
  // none deleted, page 2 is asked for. Before any page is fetched, nothing is refilled.
  postData->commentsRefilling = page > 0 ? postData->commentsGoneFromPages : 0;
  if (postData->commentsRefilling > 0) --page;
  commentGetter->requestComment(postData, page, platform::SharedFrom(this));
  showText("Loading...");
}

void UIMoreCell::doneGetComment(const PostData::CommentPage& comments) {
  // Cleared first: the delegate's reload may fill this row again and start the next page.
  loading = false;
  // An empty page makes ended true, so isFull holds and no later tap fetches.
  if (comments.empty()) {
    ended = true;
    showText("NoMoreComment");
  }
  if (auto d = delegate()) d->responseComment(comments);
}

void UIMoreCell::failedGetComment() {
  // Asked again only by a tap or the next fill, never in a loop.
  loading = false;
  showText("TapToLoadComment");
}

void UIMoreCell::failedConnection() {
  loading = false;
  showText("TapToLoadComment");
}
