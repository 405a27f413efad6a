// The post detail against the local service: comment pages loading on the comments row, playing
// the post and its comments in order, deleting comments (the player slots follow the list),
// empty and failing comment pages, questions answered after the table changed underneath, and a
// post opened by id.
#include <set>

#include "Platform/media/audio_player.h"
#include "Services/CommentData.h"
#include "Services/NETCommentPost.h"
#include "Voice/AudioManager.h"
#include "Voice/MiniVoicePlayerArray.h"
#include "detail_fixture.h"

namespace {

using detail_test::L;

class PostDetail : public detail_test::DetailTest {
 protected:
  std::string commentsPath(std::int64_t post) {
    return "GET /comments/" + std::to_string(post) + ".json";
  }
  std::string text(const std::shared_ptr<UIMoreCell>& more) {
    return more ? more->textLabel()->text() : "<no row>";
  }
  // The url of the list player's current item, or "".
  std::string playing(const std::shared_ptr<AudioManager>& m) {
    auto item = m->player() ? m->player()->currentItem() : nullptr;
    return item ? item->url() : "";
  }
};

TEST_F(PostDetail, CommentPagesLoadUntilAllAreHere) {
  struct Case {
    int comments;
    std::vector<int> pages;
  };
  for (const Case& c : {Case{150, {100, 50}}, Case{100, {100}}}) {
    SCOPED_TRACE(c.comments);
    const auto id = newPost();
    addComments(id, c.comments, 1);
    auto d = open(fetchPost(id));
    settle(d);
    auto post = d->postData;
    ASSERT_TRUE(post->arrayComment);
    std::vector<int> sizes;
    std::set<std::string> ids;
    for (const auto& page : *post->arrayComment) {
      sizes.push_back(static_cast<int>(page.size()));
      for (const auto& comment : page)
        ids.insert(json_helper::Text(*comment->data_id).value_or(""));
    }
    EXPECT_EQ(sizes, c.pages);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(c.comments)) << "a comment listed twice";
    EXPECT_EQ(transport->count(commentsPath(id)), c.pages.size());
    EXPECT_EQ(text(moreCell(d)), L("NoMoreComment"));
    EXPECT_EQ(d->tableView->tableView->numberOfSections(), 2 + static_cast<int>(c.pages.size()));
    // One player slot per voice: the post, then every comment.
    EXPECT_EQ(d->tableView->audioManager->count(), static_cast<std::size_t>(c.comments + 1));
    if (c.pages.size() == 2) {
      // The third comment of the second page plays as item 103, its own voice.
      auto cell = commentCell(d, 2, 2);
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->player->soundIndex(), 103);
      EXPECT_EQ(d->tableView->audioManager->getPlayerItem(103)->url(),
                (*post->arrayComment)[1][2]->soundURL.value_or("?"));
    }
    nav->popViewController(false);
  }
}

TEST_F(PostDetail, ACommentPostedBeforeTheNextPageIsListedOnce) {
  // The user answers while only the first page is loaded: the comment joins that page, and the
  // service lists it again on the next one. When one of the first page's comments went
  // meanwhile, the next page holds only the user's own comment: nothing more is asked for.
  struct Case {
    int comments;
    bool oneGoes;
    int listed;
  };
  for (const Case& c : {Case{150, false, 151}, Case{101, true, 101}}) {
    SCOPED_TRACE(c.comments);
    const auto id = newPost();
    addComments(id, c.comments, 1);
    auto d = open(fetchPost(id));
    auto post = d->postData;
    // The first page is in; the more row, far below, has not asked for the second.
    waitFor([&] { return post->arrayComment && !post->arrayComment->empty(); });
    d->tableView->tableView->layoutIfNeeded();
    ASSERT_EQ(transport->count(commentsPath(id)), 1u);
    if (c.oneGoes) {
      exec("DELETE FROM comments WHERE id = " +
           json_helper::Text(*(*post->arrayComment)[0][0]->data_id).value_or(""));
    }
    auto posted = std::make_shared<CommentData>();
    posted->parent_id = post->dataID;
    posted->soundURL = (*post->arrayComment)[0][1]->soundURL;
    posted->userData = UserDataManager::Instance()->mineData()->userData;
    ASSERT_TRUE(NETCommentPost::postToServer(posted));
    d->tableView->requestAddComment(posted);
    settle(d);
    platform::RunLoop::main().runFor(0.5);
    EXPECT_EQ(transport->count(commentsPath(id)), 2u);
    std::vector<std::string> ids;
    for (const auto& page : *post->arrayComment)
      for (const auto& comment : page)
        ids.push_back(json_helper::Text(*comment->data_id).value_or(""));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(c.listed));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size())
        << "a comment listed twice";
    EXPECT_EQ(d->tableView->audioManager->count(), static_cast<std::size_t>(c.listed + 1));
    EXPECT_EQ(text(moreCell(d)), L("NoMoreComment"));
    nav->popViewController(false);
  }
}

TEST_F(PostDetail, ACommentPostedBeforeTheFirstPageKeepsTheOthers) {
  // The user answers before the service answered the first page: the comment is listed at
  // once, and the first page still comes, older comments first and the user's own once, last.
  const auto id = newPost();
  addComments(id, 5, 1);
  auto d = open(fetchPost(id));
  auto post = d->postData;
  d->tableView->tableView->layoutIfNeeded();
  ASSERT_FALSE(post->arrayComment && !post->arrayComment->empty());
  auto posted = std::make_shared<CommentData>();
  posted->parent_id = post->dataID;
  posted->soundURL = "http://127.0.0.1/voice.m4a";
  posted->comment = "mine";
  posted->userData = UserDataManager::Instance()->mineData()->userData;
  ASSERT_TRUE(NETCommentPost::postToServer(posted));
  d->tableView->requestAddComment(posted);
  settle(d);
  platform::RunLoop::main().runFor(0.5);
  std::vector<std::string> texts;
  for (const auto& page : *post->arrayComment)
    for (const auto& comment : page) texts.push_back(comment->comment.value_or("?"));
  EXPECT_EQ(texts, (std::vector<std::string>{"c0", "c1", "c2", "c3", "c4", "mine"}));
  EXPECT_EQ(d->tableView->audioManager->count(), 7u);
  EXPECT_EQ(text(moreCell(d)), L("NoMoreComment"));
}

TEST_F(PostDetail, PostWithoutCommentsShowsTheRowAndAsksNothing) {
  const auto id = newPost();
  auto d = open(fetchPost(id));
  settle(d);
  EXPECT_EQ(d->tableView->tableView->numberOfSections(), 2);
  EXPECT_EQ(text(moreCell(d)), L("NotFoundComment"));
  EXPECT_EQ(transport->count(commentsPath(id)), 0u);
  EXPECT_EQ(d->navigationItem()->title(), std::optional<std::string>(d->postData->name));
}

TEST_F(PostDetail, EveryRowsSeparatorRunsTheFullWidth) {
  const auto id = newPost();
  addComments(id, 2, 1);
  auto d = open(fetchPost(id));
  settle(d);
  auto table = d->tableView->tableView;
  const platform::EdgeInsets none{0, 0, 0, 0};
  auto more = moreCell(d);
  ASSERT_TRUE(more);
  EXPECT_EQ(more->separatorInset(), none) << "the comments row";
  auto comment = commentCell(d, 1, 0);
  ASSERT_TRUE(comment);
  EXPECT_EQ(comment->separatorInset(), none);
  table->scrollToRowAtIndexPath({0, 0}, platform::TableViewScrollPosition::Top, false);
  table->layoutIfNeeded();
  auto first = table->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->separatorInset(), none) << "the post's row";
}

TEST_F(PostDetail, PlayAllPlaysThePostThenEachComment) {
  const auto id = newPost();
  addComments(id, 2, 2);
  auto d = open(fetchPost(id));
  settle(d);
  auto m = d->tableView->audioManager;
  ASSERT_EQ(m->count(), 3u);
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.push_back(m->getPlayerItem(i)->url());
  std::string error;
  auto play = driver->findById("detail.playAll");
  ASSERT_TRUE(play);
  tapView(play);
  std::vector<std::string> heard;
  waitFor([&] {
    auto now = playing(m);
    if (!now.empty() && (heard.empty() || heard.back() != now)) heard.push_back(now);
    return heard.size() == 3 || (!m->isContinuous() && heard.size() > 0);
  });
  EXPECT_EQ(heard, expected);
}

TEST_F(PostDetail, VoiceStopsWhenLikeOrCommentOpens) {
  const auto id = newPost();
  addComments(id, 2, 2);
  auto d = open(fetchPost(id));
  settle(d);
  auto m = d->tableView->audioManager;
  const struct {
    const char* name;
    std::function<void()> open;
  } openers[] = {
      {"like", [&] { d->tableView->notifyDoLike(); }},
      {"comment", [&] { d->tableView->onComment(); }},
  };
  auto backToDetail = [&] {
    if (nav->presentedViewController()) nav->dismissViewController(false);
    while (nav->topViewController() != d) nav->popViewController(false);
    platform::RunLoop::main().runFor(0.5);
  };
  for (const auto& o : openers) {
    SCOPED_TRACE(o.name);
    d->tableView->allPlay();
    waitFor([&] { return m->player()->rate() > 0; });
    o.open();
    EXPECT_EQ(m->player()->rate(), 0) << "the voice goes on under the microphone";
    EXPECT_FALSE(m->isContinuous());
    platform::RunLoop::main().runFor(1);
    EXPECT_EQ(m->player()->rate(), 0);
    backToDetail();

    // The list of the page the post was opened from (a user's page), its voice still playing.
    auto below = std::make_shared<AudioManager>();
    below->clear();
    below->setItemURLAt_stringURL(0, d->postData->soundURL);
    below->playAtIndex(0);
    ASSERT_GT(below->player()->rate(), 0);
    o.open();
    EXPECT_EQ(below->player()->rate(), 0) << "the page's voice goes on under the microphone";
    backToDetail();
  }
}

TEST_F(PostDetail, DeletingAMiddleCommentKeepsEachBarOnItsOwnVoice) {
  const auto id = newPost();
  addComments(id, 3);  // the signed-in user's own
  auto d = open(fetchPost(id));
  settle(d);
  auto post = d->postData;
  auto first = (*post->arrayComment)[0][0];
  auto middle = (*post->arrayComment)[0][1];
  auto last = (*post->arrayComment)[0][2];
  auto cell = commentCell(d, 1, 1);
  ASSERT_TRUE(cell);
  EXPECT_FALSE(cell->buttonDelete->isHidden());
  answerNextQuestion(L("YES"));
  tapView(cell->buttonDelete);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM comments WHERE post_id = " + std::to_string(id)), 2);
  EXPECT_EQ(post->comment_count, 2);
  ASSERT_EQ((*post->arrayComment)[0].size(), 2u);
  EXPECT_EQ((*post->arrayComment)[0][0], first);
  EXPECT_EQ((*post->arrayComment)[0][1], last);
  auto m = d->tableView->audioManager;
  ASSERT_EQ(m->count(), 3u);
  // The last row now sits where the middle one was, and plays its own voice.
  auto lastCell = commentCell(d, 1, 1);
  ASSERT_TRUE(lastCell);
  EXPECT_EQ(lastCell->comment, last);
  EXPECT_EQ(lastCell->player->soundIndex(), 2);
  tapView(lastCell->player->buttonPlayStop.lock());
  EXPECT_EQ(playing(m), last->soundURL.value_or("?"));
  EXPECT_NE(playing(m), middle->soundURL.value_or("?"));
}

TEST_F(PostDetail, DeletingTheOnlyCommentShowsNoComments) {
  const auto id = newPost();
  addComments(id, 1);
  auto d = open(fetchPost(id));
  settle(d);
  auto cell = commentCell(d, 1, 0);
  ASSERT_TRUE(cell);
  answerNextQuestion(L("YES"));
  tapView(cell->buttonDelete);
  EXPECT_EQ(d->postData->comment_count, 0);
  settle(d);
  EXPECT_EQ(d->tableView->tableView->numberOfSections(), 2);
  EXPECT_EQ(text(moreCell(d)), L("NotFoundComment"));
  EXPECT_EQ(d->tableView->audioManager->count(), 1u);
  EXPECT_EQ(transport->count("DELETE /comments/"), 1u);
}

TEST_F(PostDetail, CommentsDeletedBeforeTheNextPageLeaveNoneOut) {
  // The user deletes comments of the first page while the next is still to come: the service's
  // pages move up by as many, and the comments that moved onto the first page are still listed.
  for (int deleted : {1, 3}) {
    SCOPED_TRACE(deleted);
    const auto id = newPost();
    addComments(id, 150);  // the signed-in user's own
    auto d = open(fetchPost(id));
    auto post = d->postData;
    waitFor([&] { return post->arrayComment && !post->arrayComment->empty(); });
    d->tableView->tableView->layoutIfNeeded();
    ASSERT_EQ(transport->count(commentsPath(id)), 1u);
    for (int i = 0; i < deleted; ++i) {
      auto cell = commentCell(d, 1, 0);
      ASSERT_TRUE(cell);
      answerNextQuestion(L("YES"));
      tapView(cell->buttonDelete);
    }
    ASSERT_EQ(post->comment_count, 150 - deleted);
    settle(d);
    std::vector<std::string> listed;
    for (const auto& page : *post->arrayComment)
      for (const auto& comment : page)
        listed.push_back(json_helper::Text(*comment->data_id).value_or(""));
    std::string in;
    for (const auto& one : listed) in += (in.empty() ? "" : ",") + one;
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size())
        << "a comment listed twice";
    // Every comment the service holds, each once.
    EXPECT_EQ(static_cast<std::int64_t>(listed.size()), 150 - deleted);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM comments WHERE post_id = " + std::to_string(id) +
                     " AND id IN (" + in + ")"),
              150 - deleted);
    EXPECT_EQ(d->tableView->audioManager->count(), static_cast<std::size_t>(151 - deleted));
    EXPECT_EQ(text(moreCell(d)), L("NoMoreComment"));
    nav->popViewController(false);
  }
}

TEST_F(PostDetail, DeletingACommentGoneElsewhereRemovesItsRow) {
  // While the detail is open, the comment goes elsewhere: deleted from another device, or with
  // its post by the post's author. A comment the service still holds but refuses to delete
  // (now someone else's) keeps its row.
  struct Case {
    const char* name;
    std::function<void(std::int64_t post, const std::string& comment)> meanwhile;
    bool rowGoes;
  };
  const std::vector<Case> cases = {
      {"comment deleted elsewhere",
       [&](std::int64_t, const std::string& c) { exec("DELETE FROM comments WHERE id = " + c); },
       true},
      {"post deleted by its author",
       [&](std::int64_t p, const std::string&) {
         exec("DELETE FROM comments WHERE post_id = " + std::to_string(p));
         exec("DELETE FROM posts WHERE id = " + std::to_string(p));
       },
       true},
      {"refused",
       [&](std::int64_t, const std::string& c) {
         exec("UPDATE comments SET user_id = (SELECT id FROM users WHERE id != '" + me() +
              "' LIMIT 1) WHERE id = " + c);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto id = newPost();
    addComments(id, 2);
    auto d = open(fetchPost(id));
    settle(d);
    auto post = d->postData;
    auto first = (*post->arrayComment)[0][0];
    auto second = (*post->arrayComment)[0][1];
    c.meanwhile(id, json_helper::Text(*first->data_id).value_or(""));
    auto cell = commentCell(d, 1, 0);
    ASSERT_TRUE(cell);
    answerNextQuestion(L("YES"));
    tapView(cell->buttonDelete);
    settle(d);
    if (c.rowGoes) {
      EXPECT_EQ(post->comment_count, 1);
      ASSERT_EQ(loadedComments(*post), 1);
      EXPECT_EQ((*post->arrayComment)[0][0], second);
      EXPECT_EQ(commentCell(d, 1, 0)->comment, second);
      EXPECT_EQ(d->tableView->audioManager->count(), 2u);
    } else {
      EXPECT_EQ(post->comment_count, 2);
      EXPECT_EQ(loadedComments(*post), 2);
      EXPECT_EQ(commentCell(d, 1, 0)->comment, first);
    }
    for (auto& a : platform::AlertView::visibleAlerts()) a->press(0);
    nav->popViewController(false);
  }
}

TEST_F(PostDetail, DeleteButtonOnlyOnOwnCommentsWithAnId) {
  const auto id = newPost();
  addComments(id, 1, 3);
  addComments(id, 1);
  auto d = open(fetchPost(id));
  settle(d);
  // A comment just added here, not yet known by id.
  auto local = std::make_shared<CommentData>();
  local->userData = UserDataManager::Instance()->mineData()->userData;
  d->tableView->requestAddComment(local);
  settle(d);
  EXPECT_TRUE(commentCell(d, 1, 0)->buttonDelete->isHidden());
  EXPECT_FALSE(commentCell(d, 1, 1)->buttonDelete->isHidden());
  EXPECT_TRUE(commentCell(d, 1, 2)->buttonDelete->isHidden());
  // The list is full and stays so: nothing more is asked for.
  EXPECT_EQ(d->postData->comment_count, 3);
  EXPECT_EQ(text(moreCell(d)), L("NoMoreComment"));
  EXPECT_EQ(transport->count(commentsPath(id)), 1u);
  // Even asked directly, a comment without an id is never sent.
  auto cell = commentCell(d, 1, 2);
  cell->onDelete();
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
  EXPECT_EQ(transport->count("DELETE /comments/"), 0u);
}

TEST_F(PostDetail, ACommentJustPostedCanBeDeletedAtOnce) {
  const auto id = newPost();
  addComments(id, 1, 2);
  auto d = open(fetchPost(id));
  settle(d);
  // Posted as the record screen posts it, then handed to the detail.
  auto posted = std::make_shared<CommentData>();
  posted->parent_id = d->postData->dataID;
  posted->soundURL = (*d->postData->arrayComment)[0][0]->soundURL;
  posted->userData = UserDataManager::Instance()->mineData()->userData;
  ASSERT_TRUE(NETCommentPost::postToServer(posted));
  d->tableView->requestAddComment(posted);
  settle(d);
  auto cell = commentCell(d, 1, 1);
  ASSERT_TRUE(cell);
  ASSERT_EQ(cell->comment, posted);
  EXPECT_FALSE(cell->buttonDelete->isHidden());
  EXPECT_TRUE(commentCell(d, 1, 0)->buttonDelete->isHidden());

  answerNextQuestion(L("YES"));
  tapView(commentCell(d, 1, 1)->buttonDelete);
  EXPECT_EQ(transport->count("DELETE /comments/"), 1u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM comments WHERE post_id = " + std::to_string(id)), 1);
  EXPECT_EQ(d->postData->comment_count, 1);
  EXPECT_EQ(loadedComments(*d->postData), 1);
}

TEST_F(PostDetail, EmptyPageEndsTheFetchingWithoutALoop) {
  const auto id = newPost();
  addComments(id, 2, 1);
  auto post = fetchPost(id);
  ASSERT_EQ(post->comment_count, 2);
  exec("DELETE FROM comments WHERE post_id = " + std::to_string(id));
  auto d = open(post);
  settle(d);
  platform::RunLoop::main().runFor(0.5);
  EXPECT_EQ(transport->count(commentsPath(id)), 1u);
  EXPECT_EQ(text(moreCell(d)), L("NoMoreComment"));
  EXPECT_FALSE(post->arrayComment && !post->arrayComment->empty()) << "an empty page was kept";
  EXPECT_EQ(d->tableView->tableView->numberOfSections(), 2);
  // Neither a tap nor a redraw asks again in this opening.
  tapView(moreCell(d));
  d->tableView->setPostDataInset();
  settle(d);
  EXPECT_EQ(transport->count(commentsPath(id)), 1u);
}

TEST_F(PostDetail, FailingCommentPageAsksOncePerTap) {
  const auto id = newPost();
  addComments(id, 2, 1);
  auto post = fetchPost(id);
  // The post goes away on the service: its comments answer 404.
  exec("DELETE FROM posts WHERE id = " + std::to_string(id));
  auto d = open(post);
  settle(d);
  platform::RunLoop::main().runFor(0.5);
  EXPECT_EQ(transport->count(commentsPath(id)), 1u);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(text(moreCell(d)), L("TapToLoadComment"));
  for (std::size_t taps = 1; taps <= 2; ++taps) {
    for (auto& a : platform::AlertView::visibleAlerts()) a->press(0);
    tapView(moreCell(d));
    settle(d);
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(transport->count(commentsPath(id)), 1 + taps);
    EXPECT_EQ(shown.size(), 1 + taps);
  }
}

TEST_F(PostDetail, DeleteQuestionActsOnTheCommentItAskedAbout) {
  const auto id = newPost();
  addComments(id, 3);
  auto d = open(fetchPost(id));
  settle(d);
  auto pages = *d->postData->arrayComment;
  auto first = pages[0][0], second = pages[0][1], third = pages[0][2];
  auto table = d->tableView;
  // Asked about the second; meanwhile the first goes and the table reloads, so the row that
  // asked shows the third.
  auto cell = commentCell(d, 1, 1);
  answerNextQuestion(L("YES"), [&] {
    table->requestDeletePostData(*cell, first);
    table->tableView->layoutIfNeeded();
  });
  tapView(cell->buttonDelete);
  auto left = (*d->postData->arrayComment)[0];
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], third);
  const auto thirdId = json_helper::Text(*third->data_id).value_or("");
  const auto secondId = json_helper::Text(*second->data_id).value_or("");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM comments WHERE id = " + thirdId), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM comments WHERE id = " + secondId), 0);
  EXPECT_EQ(table->audioManager->count(), 2u);

  // Asked about a comment that is gone by the answer: nothing is sent.
  const auto deletes = transport->count("DELETE /comments/");
  auto only = commentCell(d, 1, 0);
  ASSERT_TRUE(only);
  answerNextQuestion(L("YES"), [&] { table->requestDeletePostData(*only, third); });
  tapView(only->buttonDelete);
  EXPECT_EQ(transport->count("DELETE /comments/"), deletes);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM comments WHERE id = " + thirdId), 1);
}

TEST_F(PostDetail, ReportQuestionWithTheTableReloadedUnderneath) {
  const auto id = newPost();
  auto d = open(fetchPost(id));
  settle(d);
  auto table = d->tableView->tableView;
  table->layoutIfNeeded();
  auto first = std::dynamic_pointer_cast<UIPostDataFirstCell>(table->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(first);
  auto report = first->buttonViolation;
  ASSERT_FALSE(report->isHidden()) << "another user's post offers the report button";
  EXPECT_TRUE(first->buttonDelete->isHidden());
  // NO sends nothing.
  answerNextQuestion(L("NO"));
  tapView(report);
  EXPECT_EQ(transport->count("POST /reports.json"), 0u);
  // YES after a reload reports the post, once, and marks the button.
  answerNextQuestion(L("YES"), [&] {
    d->tableView->setPostDataInset();
    table->layoutIfNeeded();
  });
  tapView(report);
  waitFor([&] { return report->isSelected(); });
  EXPECT_EQ(transport->count("POST /reports.json"), 1u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM reports WHERE post_id = " + std::to_string(id)), 1);
  tapView(report);
  EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}

TEST_F(PostDetail, OpenedByIdAndByAnIdThatIsGone) {
  const auto id = newPost();
  addComments(id, 1, 2);
  auto d = openID(id);
  waitFor([&] { return bool(d->postData); });
  settle(d);
  EXPECT_EQ(json_helper::Text(*d->postData->dataID), std::to_string(id));
  EXPECT_FALSE(d->navigationItem()->title()) << "a post opened by id has no title";
  EXPECT_EQ(loadedComments(*d->postData), 1);
  EXPECT_EQ(nav->topViewController(), d);

  auto gone = openID(999999);
  waitFor([&] { return nav->topViewController() != gone; });
  EXPECT_EQ(shown.back(), "ERROR|" + L("FailedGetDetail"));
  EXPECT_EQ(nav->topViewController(), d);

  // A reply whose post has no id is the same failure, never a blank post.
  auto blank = std::make_shared<ScenePostDetail>();
  blank->setStringPostData(id);
  blank->doneOneParseJSON({std::make_shared<PostData>()});
  EXPECT_FALSE(blank->postData);
  EXPECT_EQ(shown.back(), "ERROR|" + L("FailedGetDetail"));
}

}  // namespace
