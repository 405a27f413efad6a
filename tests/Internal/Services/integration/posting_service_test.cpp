// Posting, comments, likes, follows and reports end to end against the local service over HTTPS
// with a test CA.
#include <gtest/gtest.h>

#include "support/service_test.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "Platform/base/clock.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/ui/alert_view.h"
#include "Services/CommentData.h"
#include "Services/Coord2D.h"
#include "Services/NETAccount.h"
#include "Services/NETCommentDelete.h"
#include "Services/NETCommentPost.h"
#include "Services/NETFollow.h"
#include "Services/NETFollower.h"
#include "Services/NETGetComment.h"
#include "Services/NETGoodPost.h"
#include "Services/NETMessageDelete.h"
#include "Services/NETMessageGet.h"
#include "Services/NETMessagePost.h"
#include "Services/NETReportViolation.h"
#include "Services/PostData.h"
#include "Services/PostDataResult.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"
#include "support/local_service.h"

namespace {

using nlohmann::json;

// Receives every answer of the requests under test; `answered` counts them.
struct Recorder : NETAccountDelegate,
                  NETZentuPostDelegate,
                  NETGetCommentDelegate,
                  JSONDelegate,
                  NETGoodPostDelegate,
                  NETFollowDelegate,
                  NETFollowerDelegate,
                  NETReportViolationDelegate {
  // Counts every answer, done or failed; call() waits for the first one.
  int answered = 0;
  // Set by any successful callback and never cleared; each call() gets a new Recorder, so it
  // reflects one request.
  bool ok = false;
  std::shared_ptr<AccountResult> account;
  std::shared_ptr<PostDataResult> post;
  std::string error;
  PostData::CommentPage comments;
  PostArray posts;
  // Stays -1 until a like request answers.
  std::int32_t volume = -1;
  std::vector<std::shared_ptr<UserData>> users;

  // Every success callback goes through done() and every failure through failed(), so `answered`
  // rises by one per callback.
  void done() {
    ok = true;
    ++answered;
  }
  void failed() { ++answered; }

  // There are two donePost overloads: this one takes an account result, the next one a post
  // result.
  void donePost(std::shared_ptr<AccountResult> r) override {
    account = r;
    done();
  }
  void failedPost() override { failed(); }
  void donePost(const std::shared_ptr<PostDataResult>& r) override {
    post = r;
    done();
  }
  // The message is kept so a failed post can show it in the assertion.
  void errorPost(const std::string& message) override {
    error = message;
    failed();
  }
  void doneGetComment(const PostData::CommentPage& page) override {
    comments = page;
    done();
  }
  void failedGetComment() override { failed(); }
  // Declares doneOneParseJSON as the only implemented JSONDelegate callback.
  unsigned implementedCallbacks() const override { return kDoneOneParseJSON; }
  void doneOneParseJSON(const PostArray& p) override {
    posts = p;
    done();
  }
  void failedAccess() override { failed(); }
  void doneGoodPost(std::int32_t v) override {
    volume = v;
    done();
  }
  void failedGoodPost() override { failed(); }
  void doneFollow() override { done(); }
  void failedFollow() override { failed(); }
  void doneGetFollower(const std::vector<std::shared_ptr<UserData>>& u) override {
    users = u;
    done();
  }
  void failedGetFollower() override { failed(); }
  void doneReportViolation() override { done(); }
  void failedReportViolation() override { failed(); }
};

struct Account {
  std::string id, password, token;
};

class PostingService : public testing_support::LocalServiceTest {
 protected:



  // A new recorder, then `start` with it, then the wait for its answer.
  template <typename Start>
  std::shared_ptr<Recorder> call(Start start) {
    // A new recorder per request keeps `answered` at zero until this request's own answer arrives.
    // After a timeout the recorder comes back with empty fields, which the callers' checks then
    // catch.
    auto recorder = std::make_shared<Recorder>();
    start(recorder);
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return recorder->answered > 0; }, 30))
        << "no answer in time";
    return recorder;
  }

  // A new account on a fresh installation; it stays the signed-in one.
  Account createAccount(const std::string& name) {
    // Dropping the singleton and its info file gives a fresh installation, and with it a new user
    // ID for the account.
    UserDataManager::resetInstance();
    std::filesystem::remove(UserDataManager::infoFilePath());
    auto r = call([&](auto rec) {
      auto request = std::make_shared<NETAccount>();
      request->delegate = rec;
      request->createAccount(name, "", "", UserDataManager::Instance()->getUserID(), "", "", 0);
    });
    EXPECT_TRUE(r->account) << "account creation failed";
    // An empty Account is returned when creation failed.
    if (!r->account) return {};
    UserDataManager::Instance()->updateMyData(name, "", "", "", "", *r->account);
    auto mine = UserDataManager::Instance()->mineData();
    // The credentials are kept so actAs can switch back to this account after other accounts were
    // created.
    return {*mine->userData->user_id, mine->password.value_or(""), mine->sessionToken.value_or("")};
  }
  // Signs the following requests as `account`.
  void actAs(const Account& account) {
    // Overwrites the three credentials of the own record; nothing is sent.
    auto mine = UserDataManager::Instance()->mineData();
    mine->userData->user_id = account.id;
    mine->password = account.password;
    mine->sessionToken = account.token;
  }

  std::shared_ptr<PostData> readPost(const json& id) {
    auto r = call([&](auto rec) { std::make_shared<NETMessageGet>()->requestDetail(id, rec); });
    // Null when the answer held no post.
    return r->posts.empty() ? nullptr : r->posts[0];
  }
  PostData::CommentPage readComments(const std::shared_ptr<PostData>& post, int page) {
    auto r =
        call([&](auto rec) { std::make_shared<NETGetComment>()->requestComment(post, page, rec); });
    EXPECT_TRUE(r->ok);
    return r->comments;
  }
  // With a volume the post is liked at that volume; without one the like is withdrawn. The
  // recorder's `volume` holds the number the service answers.
  std::shared_ptr<Recorder> like(const json& id, std::optional<int> volume) {
    return call([&](auto rec) {
      auto request = std::make_shared<NETGoodPost>();
      request->delegate = rec;
      if (volume) {
        request->postToServer(id, *volume);
      } else {
        request->disableLike(id);
      }
    });
  }
  bool follow(const std::string& user, bool enable) {
    return call([&](auto rec) {
             auto request = std::make_shared<NETFollow>();
             request->delegate = rec;
             request->postToServer(user, enable);
           })
        ->ok;
  }
  // Every page of a follow list, `limit` users a page; the ids in order and the page sizes.
  std::pair<std::vector<std::string>, std::vector<std::size_t>> followList(const std::string& user,
                                                                           bool isFrom, int limit) {
    std::vector<std::string> ids;
    std::vector<std::size_t> sizes;
    // At most 10 pages are read, and the loop stops after the first empty page, whose 0 is still
    // kept in `sizes`. For example, 3 users at 2 a page give sizes {2, 1, 0}.
    for (int page = 0; page < 10; ++page) {
      auto r = call([&](auto rec) {
        auto request = std::make_shared<NETFollower>();
        request->delegate = rec;
        request->getFollower(user, limit, page, isFrom);
      });
      EXPECT_TRUE(r->ok);
      sizes.push_back(r->users.size());
      for (const auto& u : r->users) ids.push_back(u->user_id.value_or(""));
      if (r->users.empty()) break;
    }
    return {ids, sizes};
  }

};

TEST_F(PostingService, PostCommentLikeReportDelete) {
  const Account bo = createAccount("Bo");
  const Account ann = createAccount("Ann");

  // Ann posts a voice with a photo thumbnail to all categories.
  auto posted = call([&](auto rec) {
    auto request = std::make_shared<NETMessagePost>();
    request->delegate = rec;
    // The post carries only a thumbnail URL and a sound URL, so imageURL reads back empty.
    request->makePostInterface("", -1, 35.6812f, 139.7671f, std::nullopt, "https://cdn.test/t.jpg",
                               std::nullopt, "https://cdn.test/v.mp3");
    request->postToServer();
  });
  ASSERT_TRUE(posted->post) << posted->error;
  const json postId = *posted->post->dataID;
  EXPECT_TRUE(postId.is_number_integer());
  EXPECT_FALSE(posted->post->shareURL.value_or("").empty());

  auto post = readPost(postId);
  ASSERT_TRUE(post);
  EXPECT_EQ(*post->dataID, postId);
  // A tolerance is needed because the coordinates were sent as float.
  EXPECT_NEAR(post->coord->latitude(), 35.6812, 0.0003);
  EXPECT_NEAR(post->coord->longitude(), 139.7671, 0.0003);
  EXPECT_EQ(post->soundURL, "https://cdn.test/v.mp3");
  EXPECT_EQ(post->thumbNailURL, "https://cdn.test/t.jpg");
  EXPECT_EQ(post->imageURL, "");
  // 0x3FFFF has its low 18 bits set.
  EXPECT_EQ(post->cat_flag, 0x3FFFFu);
  // userID is JSON, and a missing one compares as an empty string.
  EXPECT_EQ(post->userID ? post->userID->get<std::string>() : "", ann.id);

  // Bo answers with two voice comments and reads them back.
  actAs(bo);
  for (const char* voice : {"https://cdn.test/c1.mp3", "https://cdn.test/c2.mp3"}) {
    auto comment = std::make_shared<CommentData>();
    comment->parent_id = post->dataID;
    comment->soundURL = voice;
    // The comments are posted as Bo, whose ID comes back on them.
    EXPECT_TRUE(NETCommentPost::postToServer(comment));
  }
  auto comments = readComments(post, 0);
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0]->soundURL, "https://cdn.test/c1.mp3");
  EXPECT_EQ(comments[1]->soundURL, "https://cdn.test/c2.mp3");
  EXPECT_EQ(*comments[0]->parent_id, postId);
  EXPECT_EQ(comments[0]->userData->user_id, bo.id);
  // Both comments fit on page 0, so page 1 is empty.
  EXPECT_TRUE(readComments(post, 1).empty());

  // Bo likes with a volume, likes again louder, then takes the like back.
  auto liked = like(postId, 73);
  // The answer is the post's total volume: 73 while only Bo's like exists.
  EXPECT_EQ(liked->volume, 73);
  actAs(ann);
  // Ann adds 20, so the total is 73 + 20 = 93.
  EXPECT_EQ(like(postId, 20)->volume, 93);
  actAs(bo);
  // Bo's second like replaces his 73, so the total is 20 + 90 = 110.
  EXPECT_EQ(like(postId, 90)->volume, 110);
  post = readPost(postId);
  ASSERT_TRUE(post);
  // Read as Bo, so isLike and volumeMine are his.
  EXPECT_TRUE(post->isLike);
  EXPECT_EQ(post->volumeMine, 90);
  EXPECT_EQ(post->volumeTotal, 110);
  // Withdrawing Bo's like leaves only Ann's 20.
  EXPECT_EQ(like(postId, std::nullopt)->volume, 20);
  // A text id goes into the body as a text; the service takes it as the same post.
  EXPECT_EQ(like(json(postId.dump()), 5)->volume, 25);

  // Bo reports the post.
  auto reported =
      call([&](auto rec) { std::make_shared<NETReportViolation>()->postToServer(postId, rec); });
  // Reporting is checked only through the recorder's success.
  EXPECT_TRUE(reported->ok);

  // Only its author deletes a comment or a post.
  actAs(ann);
  // Ann is not the comment's author, so she is refused.
  EXPECT_FALSE(std::make_shared<NETCommentDelete>()->onDelete(comments[0]));
  actAs(bo);
  EXPECT_TRUE(std::make_shared<NETCommentDelete>()->onDelete(comments[0]));
  comments = readComments(post, 0);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0]->soundURL, "https://cdn.test/c2.mp3");
  // Bo cannot delete Ann's post.
  EXPECT_FALSE(std::make_shared<NETMessageDelete>()->deleteSync(postId));
  actAs(ann);
  EXPECT_TRUE(std::make_shared<NETMessageDelete>()->deleteSync(postId));
  // A second delete of the same post fails.
  EXPECT_FALSE(std::make_shared<NETMessageDelete>()->deleteSync(postId));
  // No alert appeared during the whole test.
  EXPECT_TRUE(shown.empty()) << shown.front();
}

TEST_F(PostingService, FollowAndReadBothListsPageByPage) {
  std::vector<Account> others;
  // Cy, Di and Ed each follow Ann; then Ann follows Cy and Di.
  for (const char* name : {"Cy", "Di", "Ed"}) others.push_back(createAccount(name));
  const Account ann = createAccount("Ann");

  for (const auto& other : others) {
    actAs(other);
    EXPECT_TRUE(follow(ann.id, true));
  }
  actAs(ann);
  EXPECT_TRUE(follow(others[0].id, true));
  EXPECT_TRUE(follow(others[1].id, true));

  // isFrom false lists Ann's followers: three of them at 2 a page give pages {2, 1, 0}.
  auto [followers, followerPages] = followList(ann.id, false, 2);
  EXPECT_EQ(followerPages, (std::vector<std::size_t>{2, 1, 0}));
  // Compared as sets because the order is not checked.
  EXPECT_EQ(std::set<std::string>(followers.begin(), followers.end()),
            (std::set<std::string>{others[0].id, others[1].id, others[2].id}));

  // isFrom true lists whom Ann follows: two users at 1 a page give {1, 1, 0}.
  auto [following, followingPages] = followList(ann.id, true, 1);
  EXPECT_EQ(followingPages, (std::vector<std::size_t>{1, 1, 0}));
  EXPECT_EQ(std::set<std::string>(following.begin(), following.end()),
            (std::set<std::string>{others[0].id, others[1].id}));

  // Unfollowing shortens the list.
  EXPECT_TRUE(follow(others[1].id, false));
  // After Ann drops Di, a single page of 30 holds only Cy.
  EXPECT_EQ(followList(ann.id, true, 30).first, std::vector<std::string>{others[0].id});
  EXPECT_TRUE(shown.empty()) << shown.front();
}

}  // namespace
