// The post cell outside the detail (its photo opens the detail), the detail freed once left, and
// the text-comment bar, which posts only a comment that has text.
#include "Interface/Scene/SceneVoiceLike.h"
#include "Interface/Scene/SceneVoiceRecord.h"
#include "Interface/View/MediaFocusManager.h"
#include "Interface/View/UICommentEditor.h"
#include "Interface/View/UIFollowButton.h"
#include "Interface/View/UIPostDataFirstCell.h"
#include "Interface/View/URLImageView.h"
#include "Services/CommentData.h"
#include "detail_fixture.h"

namespace {

// Every helper used below (newPost, fetchPost, open, settle, tapView, commentCell, transport,
// scalar, root, nav, driver) comes from the detail fixture; this subclass adds nothing of its own.
class CellsAndEditor : public detail_test::DetailTest {};

// Records each comment the editor hands to its delegate, in order, so a test can see what would be
// added without a detail screen behind the editor.
class Collector : public UICommentEditorDelegate {
 public:
  void requestAddComment(const std::shared_ptr<CommentData>& c) override { added.push_back(c); }
  std::vector<std::shared_ptr<CommentData>> added;
};

TEST_F(CellsAndEditor, PhotoOpensTheDetailAndTheDetailIsFreedWhenLeft) {
  const auto id = newPost();
  auto post = fetchPost(id);
  // The cell is built alone, outside any table, and placed inside the root's view so a tap on its
  // photo can reach the navigation stack.
  auto cell = UIPostDataFirstCell::initWithStyle(platform::TableViewCell::Style::Default, "posts");
  cell->setFrame(platform::Rect(0, 100, 320, 198));
  root->view()->addSubview(cell);
  cell->setPostData(post);
  cell->layoutIfNeeded();
  EXPECT_TRUE(cell->buttonShare->isHidden()) << "sharing is off unless the list offers it";
  tapView(cell->imageBG);
  auto detail = std::dynamic_pointer_cast<ScenePostDetail>(nav->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->postData, post);
  settle(detail);
  // Weak pointers are taken and the strong one is dropped before the pop, so afterwards only the
  // stack could keep the detail or its table alive.
  std::weak_ptr<ScenePostDetail> weak = detail;
  std::weak_ptr<UITablePostData> table = detail->tableView;
  detail.reset();
  nav->popViewController(false);
  // Running the loop lets any release that is deferred to the main loop happen before expiry is
  // checked.
  platform::RunLoop::main().runFor(0.3);
  EXPECT_TRUE(weak.expired()) << "the detail outlived its stack";
  EXPECT_TRUE(table.expired());
}

// What the home screen answers for the zoom viewer: the picture of the tapped view, over the
// screen on top.
class ZoomAnswers : public platform::MediaZoomViewerDelegate {
 public:
  std::shared_ptr<platform::NavigationController> nav;
  std::shared_ptr<platform::Image> imageForView(platform::MediaZoomViewer&,
                                                platform::View& view) override {
    // Any view that is not an image view yields no picture; nav must be set before the viewer asks
    // for a parent.
    auto image = dynamic_cast<platform::ImageView*>(&view);
    return image ? image->image() : nullptr;
  }
  std::shared_ptr<platform::ViewController> parentViewController(
      platform::MediaZoomViewer&) override {
    return nav->topViewController();
  }
};

TEST_F(CellsAndEditor, InTheDetailPhotosOfThePostAndCommentsZoom) {
  auto viewer = std::make_shared<platform::MediaZoomViewer>();
  auto answers = std::make_shared<ZoomAnswers>();
  answers->nav = nav;
  viewer->setDelegate(answers);
  // With no animation the focus begins on the tap itself, so isFocusing can be checked without
  // waiting.
  viewer->setAnimationDuration(0);
  // The manager is shared by all screens; it is cleared again at the end so later tests do not
  // meet this viewer.
  MediaFocusManager::Instance()->setManager(viewer);
  const auto id = newPost();
  addComments(id, 1, 2);
  auto d = open(fetchPost(id));
  settle(d);
  auto table = d->tableView->tableView;
  // Scrolling to the top keeps row 0 on screen, otherwise cellForRowAtIndexPath could return no
  // cell.
  table->scrollToRowAtIndexPath({0, 0}, platform::TableViewScrollPosition::Top, false);
  table->layoutIfNeeded();
  auto first = std::dynamic_pointer_cast<UIPostDataFirstCell>(table->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(first);
  tapView(first->imageBG);
  EXPECT_TRUE(viewer->isFocusing());
  EXPECT_EQ(viewer->focusedView(), first->imageBG);
  EXPECT_EQ(nav->topViewController(), d) << "the detail's photo zooms, it opens nothing";
  viewer->endFocusing();
  auto row = commentCell(d, 1, 0);
  ASSERT_TRUE(row);
  tapView(row->imageBG);
  EXPECT_EQ(viewer->focusedView(), row->imageBG);
  viewer->endFocusing();
  MediaFocusManager::Instance()->setManager(nullptr);
}

TEST_F(CellsAndEditor, CommentButtonOpensTheRecordScreenInCommentMode) {
  const auto id = newPost();
  auto d = open(fetchPost(id));
  settle(d);
  auto button = driver->findById("detail.comment");
  ASSERT_TRUE(button);
  tapView(button);
  auto presented = nav->presentedViewController();
  auto record = std::dynamic_pointer_cast<SceneVoiceRecord>(presented);
  // The record screen may be presented bare or as the first screen of its own navigation stack;
  // both shapes are accepted.
  if (auto stack = std::dynamic_pointer_cast<platform::NavigationController>(presented))
    record = std::dynamic_pointer_cast<SceneVoiceRecord>(stack->viewControllers().front());
  ASSERT_TRUE(record) << "the comment button opens the record screen";
  EXPECT_EQ(record->parentPost, d->postData);
  EXPECT_EQ(record->delegateComment.lock(),
            std::static_pointer_cast<UICommentEditorDelegate>(d->tableView));
  // The comment it posts joins the detail as the first page.
  auto posted = std::make_shared<CommentData>();
  posted->userData = UserDataManager::Instance()->mineData()->userData;
  // Calling the returned delegate directly checks its effect: comment_count goes from 0 to 1 and
  // the comment becomes the only entry of the first page.
  record->delegateComment.lock()->requestAddComment(posted);
  EXPECT_EQ(d->postData->comment_count, 1);
  ASSERT_EQ(d->postData->arrayComment->size(), 1u);
  EXPECT_EQ(d->postData->arrayComment->front().front(), posted);
  // Dismissing the presented screen leaves the stack with no modal for the fixture to clean up.
  presented->dismissViewController(false);
}

TEST_F(CellsAndEditor, LikeOpensTheLikeScreenAndTheButtonRedrawsOnReturn) {
  const auto id = newPost();
  auto d = open(fetchPost(id));
  settle(d);
  auto like = d->tableView->buttonLike;
  EXPECT_EQ(like->postData(), d->postData);
  EXPECT_EQ(like->delegate(), std::static_pointer_cast<UILikeButtonDelegate>(d->tableView));
  // Calling the delegate hook the button would call pushes the like screen onto the same stack.
  d->tableView->notifyDoLike();
  auto screen = std::dynamic_pointer_cast<SceneVoiceLike>(nav->topViewController());
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->postData, d->postData);
  // The like screen changes the post in place; the detail redraws from it when shown again.
  d->postData->isLike = true;
  d->postData->volumeTotal = 4500;
  like->setPostData(nullptr);
  nav->popViewController(false);
  EXPECT_EQ(nav->topViewController(), d);
  EXPECT_EQ(like->postData(), d->postData);
  // What the button shows: liked, with the new total.
  EXPECT_TRUE(like->isSelected());
  auto title = like->attributedTitleForState(platform::ControlStateNormal);
  ASSERT_TRUE(title);
  // A volume total of 4500 is expected in the title as "4.5kdb".
  EXPECT_NE(title->string().find("4.5kdb"), std::string::npos) << title->string();
}

TEST_F(CellsAndEditor, WithoutAnAccountLikeCommentReportAndFollowAskForOne) {
  const auto id = newPost();
  auto d = open(fetchPost(id));
  settle(d);
  // The device has looked around without an account.
  auto mine = UserDataManager::Instance()->mineData();
  mine->sessionToken.reset();
  mine->password.reset();
  auto table = d->tableView->tableView;
  table->layoutIfNeeded();
  auto first = std::dynamic_pointer_cast<UIPostDataFirstCell>(table->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(first);
  auto follow = std::make_shared<UIFollowButton>(platform::Rect(10, 300, 100, 30));
  follow->initWithUserData(d->postData->userdata);
  d->view()->addSubview(follow);
  // The count of POST and DELETE requests is taken now; unchanged at the end means none of the
  // four actions reached the service.
  const std::size_t before = transport->count("POST") + transport->count("DELETE");
  const std::pair<const char*, std::shared_ptr<platform::View>> actions[] = {
      {"like", d->tableView->buttonLike},
      {"report", first->buttonViolation},
      {"follow", follow},
  };
  // An ASSERT here leaves only the lambda, not the test; Cancel is pressed so the next action's
  // question is the top alert.
  auto expectQuestion = [&] {
    auto question = platform::AlertView::topAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), testing_support::L("AccountNeededTitle"));
    EXPECT_EQ(nav->topViewController(), d);
    EXPECT_FALSE(d->presentedViewController());
    ASSERT_TRUE(question->pressButtonWithTitle(testing_support::L("Cancel")));
    platform::RunLoop::main().runFor(0.05);
  };
  // Each action is a view that is tapped; the comment is reached through onComment below rather
  // than through a view.
  for (const auto& [name, view] : actions) {
    SCOPED_TRACE(name);
    tapView(view);
    expectQuestion();
  }
  {
    SCOPED_TRACE("comment");
    d->tableView->onComment();
    expectQuestion();
  }
  EXPECT_EQ(transport->count("POST") + transport->count("DELETE"), before);
}

TEST_F(CellsAndEditor, EditorPostsOnlyACommentWithText) {
  const auto id = newPost();
  const double y = root->view()->bounds().height() - 44;
  auto editor = UICommentEditor::initWithFrame(platform::Rect(0, y, 320, 44));
  root->view()->addSubview(editor);
  auto collector = std::make_shared<Collector>();
  editor->delegateComment = collector;
  const auto before = transport->count("POST /comments/");

  // No comment to fill, then an empty text: nothing is sent.
  editor->textComment->setText("hello");
  // With no commentData yet there is no comment to fill, so this send must post nothing even
  // though the text is set.
  editor->onSend();
  platform::RunLoop::main().runFor(0.2);
  editor->commentData = std::make_shared<CommentData>();
  // The parent id is stored as a JSON value holding the post's numeric id.
  editor->commentData->parent_id = std::make_shared<nlohmann::json>(id);
  editor->textComment->setText("");
  editor->onSend();
  platform::RunLoop::main().runFor(0.2);
  EXPECT_EQ(transport->count("POST /comments/"), before);
  EXPECT_TRUE(collector->added.empty());

  editor->textComment->setText("hello");
  editor->layoutIfNeeded();
  // Layout first gives the send button a frame, so the tap lands on it.
  tapView(editor->buttonSend->view());
  waitFor([&] { return !collector->added.empty(); });
  EXPECT_EQ(collector->added.front()->comment, std::optional<std::string>("hello"));
  // Exactly one stored comment with this text on this post shows the send reached the service
  // once.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM comments WHERE comment = 'hello' AND post_id = " +
                   std::to_string(id)),
            1);

  // The bar rises with the keyboard and comes back down.
  editor->keyboardWillShow(platform::Rect(0, 352, 320, 216));
  platform::RunLoop::main().runFor(0.3);
  EXPECT_EQ(editor->frame().origin.y, y - 216);
  editor->keyboardWillHide();
  platform::RunLoop::main().runFor(0.3);
  EXPECT_EQ(editor->frame().origin.y, y);
}

}  // namespace
