// The record and post screen driven through the window against the local service over TLS, with a
// tone microphone: recording, preview, photo, saved voices, posting, comments, sharing, failures.
#include <algorithm>

#include "Interface/View/UICommentEditorDelegate.h"
#include "Platform/base/format.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/paths.h"
#include "Platform/media/audio_session.h"
#include "Platform/media/audio_source.h"
#include "Platform/media/mp3_decoder.h"
#include "Platform/services/url_opener.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/table_view.h"
#include "Services/CommentData.h"
#include "Services/ImageClipper.h"
#include "Services/JSONHelper.h"
#include "Services/NETMessagePost.h"
#include "Services/PostData.h"
#include "Services/PostDataResult.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Voice/VoiceFile.h"
#include "record_fixture.h"
#include "support/golden.h"

namespace record_test {
namespace {

// Looked up at call time, so after a test switches the preferred languages it returns that
// language's text.
std::string L(const std::string& key) { return platform::LocalizedString(key); }

// Duration from decoding the bytes; -1 when they are not a readable MP3, which fails the later
// duration checks.
double Mp3Seconds(const std::vector<std::uint8_t>& bytes) {
  auto decoder =
      platform::Mp3Decoder::Open(std::make_shared<const std::vector<std::uint8_t>>(bytes));
  return decoder ? decoder->duration() : -1;
}

// The file the screen keeps as the current voice; tests read, truncate or delete it to set up
// cases.
std::string CurrentMP3() { return SceneVoiceRecord::currentMP3Path(); }

// Counts logged requests whose URL contains part, for example api.twitter.com requests to tell how
// many tweets went out.
std::size_t CountSeen(const std::vector<RoutingTransport::Seen>& seen, const std::string& part) {
  return std::count_if(seen.begin(), seen.end(),
                       [&](const auto& s) { return s.url.find(part) != std::string::npos; });
}

// Keeps the comments the screen hands to its comment delegate, so a test can compare them with the
// service's rows.
class CommentCollector : public UICommentEditorDelegate {
 public:
  void requestAddComment(const std::shared_ptr<CommentData>& comment) override {
    comments.push_back(comment);
  }
  std::vector<std::shared_ptr<CommentData>> comments;
};

using RecordScreen = RecordScreenTest;

TEST_F(RecordScreen, PostsVoiceAndPhotoAtThePositionAndSharesEverywhere) {
  auto s = open();
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->labelQuestion->isHidden());
  EXPECT_EQ(s->labelQuestion->text(), L("SpeakSomething"));
  // Three seconds of recording, then a tap on the HUD; after that the prompt hides.
  record(*s, 3);
  EXPECT_TRUE(s->labelQuestion->isHidden());
  for (auto id : {"buttonTwitter", "buttonFacebook", "buttonLine", "imagePreview"})
    EXPECT_TRUE(driver->findById(id)) << id;

  // The preview plays the new MP3.
  ASSERT_EQ(s->voicePlayer->status(), 0);
  // The first tap starts playback and the second stops it, as the status values before and after
  // show.
  tapId("preview.play");
  EXPECT_EQ(s->voicePlayer->status(), 1);
  platform::RunLoop::main().runFor(0.6);
  EXPECT_GT(s->voicePlayer->player()->currentTime(), 0.3);
  tapId("preview.play");
  EXPECT_EQ(s->voicePlayer->status(), 0);

  auto picture = TestPicture(0.2);
  pickPhoto(*s, picture);
  EXPECT_TRUE(s->imagePreview->nowImage);
  EXPECT_TRUE(s->imagePreview->cameraIcon->isHidden());
  // The expected uploads come from running the same clipper on the decoded JPEG and encoding its
  // outputs at 0.8, so the stored objects must match byte for byte.
  ImageClipper clipper;
  clipper.imageProcessing(platform::Image::decode(picture->jpegData(1.0)), 0);
  const auto wantThumb = clipper.nowThumbNail->jpegData(0.8);
  const auto wantPhoto = clipper.nowImage->jpegData(0.8);

  // With targets selected, Done posts directly instead of bringing up the share chooser.
  for (auto id : {"buttonTwitter", "buttonFacebook", "buttonLine"}) tapId(id);
  // Read before Done so the uploaded voice can be compared with the exact bytes that were
  // recorded.
  const auto mp3 = ReadBytes(CurrentMP3());
  done(*s);
  waitFor([&] { return closed(); });

  auto posts = myPosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["body"], "");
  EXPECT_NEAR(std::stod(posts[0]["lat"]), 35.6812, 1e-5);
  EXPECT_NEAR(std::stod(posts[0]["lng"]), 139.7671, 1e-5);
  const auto voice = object(posts[0]["voice"]);
  EXPECT_EQ(voice, mp3);
  // As long as the recording ran: at least the 3 s before the tap, at most the time it took.
  EXPECT_GT(Mp3Seconds(voice), 2.7);
  // recordedFor is measured from the HUD showing until the recorded state, so the MP3 cannot be
  // longer than that plus encoder slack.
  EXPECT_LT(Mp3Seconds(voice), recordedFor + 0.3);
  EXPECT_EQ(object(posts[0]["thumb"]), wantThumb);
  EXPECT_EQ(object(posts[0]["image"]), wantPhoto);
  // One stem for the pair in "photo".
  const std::string image = posts[0]["image"], thumb = posts[0]["thumb"];
  // Example: an image ending in photo/abc.jpg must have a thumb ending in photo/abc.jpg:thumb. The
  // last four characters are cut and ".jpg:thumb" is appended.
  ASSERT_GE(image.size(), 4u);
  EXPECT_EQ(thumb, image.substr(0, image.size() - 4) + ".jpg:thumb");
  EXPECT_NE(image.find("/photo/"), std::string::npos);
  EXPECT_NE(posts[0]["voice"].find("/voice/"), std::string::npos);

  // Facebook first, then Twitter, then LINE, each with the post's address.
  ASSERT_TRUE(s->result && s->result->shareURL);
  const std::string shareURL = *s->result->shareURL;
  const auto seen = transport->seen();
  // Gives the index of the first request to a host, or seen.size() when none went there; hence the
  // ASSERT_LT checks before the order is compared.
  auto at = [&](const std::string& host) {
    return std::find_if(seen.begin(), seen.end(),
                        [&](const auto& r) { return r.url.find(host) != std::string::npos; }) -
           seen.begin();
  };
  ASSERT_LT(at("graph.facebook.com"), static_cast<long>(seen.size()));
  ASSERT_LT(at("api.twitter.com"), static_cast<long>(seen.size()));
  EXPECT_LT(at("graph.facebook.com"), at("api.twitter.com"));
  // LINE is reached by opening a URL rather than by a request, so it is checked among the opened
  // URLs.
  const auto opened = platform::URLOpener::Instance()->openedURLs();
  ASSERT_FALSE(opened.empty());
  EXPECT_EQ(opened.back(), "line://msg/text/" + platform::URL::percentEncode(s->shareText()));
  EXPECT_NE(s->shareText().find(shareURL), std::string::npos);
  EXPECT_NE(std::find(shown.begin(), shown.end(), L("PostEndTitle") + "|" + L("PostEndMessage")),
            shown.end());

  // A reply without an address still makes a text, with an empty address.
  s->result = std::make_shared<PostDataResult>();
  // With an empty result the reply has no shareURL. The format gets an empty string, and the text
  // must not contain "(null)".
  EXPECT_EQ(s->shareText(), platform::Fmt(L("ShareMessage"), "TAVRI", ""));
  EXPECT_EQ(s->shareText().find("(null)"), std::string::npos);

  // A closed screen is freed.
  std::weak_ptr<SceneVoiceRecord> weak = s;
  s.reset();
  // Running the loop for 0.1 s lets queued main-loop work release its references before the check.
  platform::RunLoop::main().runFor(0.1);
  EXPECT_TRUE(weak.expired());
}

TEST_F(RecordScreen, TheLimitEndsARecordingAtFifteenSeconds) {
  auto s = open();
  ASSERT_TRUE(s);
  // Before the count starts: the prompt alone.
  EXPECT_TRUE(testing_support::MatchesGolden(*platform::Renderer::renderScreen(*window),
                                             "record_waiting_en"));
  // With 0 the screen's own limit ends the recording, so both the wall time and the MP3's length
  // come to about 15 s.
  record(*s, 0);
  EXPECT_GT(recordedFor, 14.7);
  EXPECT_NEAR(Mp3Seconds(ReadBytes(CurrentMP3())), 15.0, 0.3);
  EXPECT_TRUE(testing_support::MatchesGolden(*platform::Renderer::renderScreen(*window),
                                             "record_recorded_en"));
}

TEST_F(RecordScreen, TheChooserDecidesTheSharesWhenNoneIsSelected) {
  struct Case {
    const char* name;
    const char* tap;  // in the chooser
    std::size_t tweets;
  };
  // Each case posts once more, so posts counts up across cases; tweets are compared as a
  // difference from the count taken before each case.
  const Case cases[] = {{"twitter chosen", "share.twitter", 1}, {"skipped", "share.skip", 0}};
  std::size_t posts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto before = CountSeen(transport->seen(), "api.twitter.com");
    const auto lineBefore = platform::URLOpener::Instance()->openedURLs().size();
    auto s = open();
    ASSERT_TRUE(s);
    record(*s, 1);
    // No target was tapped on the screen, so Done shows the chooser instead of posting.
    tapId("record.done");
    ASSERT_TRUE(driver->findById("share.twitter")) << driver->describeTree();
    if (std::string(c.tap) == "share.twitter") {
      EXPECT_TRUE(testing_support::MatchesGolden(*platform::Renderer::renderScreen(*window),
                                                 "share_chooser_en"));
    }
    tapId(c.tap);
    // Skip posts at once, while a chosen target needs the confirming share.done.
    if (std::string(c.tap) != "share.skip") tapId("share.done");
    waitFor([&] { return closed(); });
    EXPECT_EQ(myPosts().size(), ++posts);
    const auto seen = transport->seen();
    EXPECT_EQ(CountSeen(seen, "api.twitter.com") - before, c.tweets);
    EXPECT_EQ(CountSeen(seen, "graph.facebook.com"), 0u);
    // Neither case sends to Facebook or opens LINE: only the target chosen in the chooser is used.
    EXPECT_EQ(platform::URLOpener::Instance()->openedURLs().size(), lineBefore);
  }
}

TEST_F(RecordScreen, WhilePostingTheBusyOverlayTakesTheTouches) {
  auto s = open();
  ASSERT_TRUE(s);
  record(*s, 1);
  // A target is selected so that Done posts at once, without the chooser.
  tapId("buttonLine");
  // Holds the post request for one second so the busy state can be observed while it is in flight.
  transport->delayURLsContaining("/posts/add.json", 1.0);
  tapId("record.done");
  ASSERT_TRUE(s->isPosting());
  platform::RunLoop::main().runFor(0.3);
  ASSERT_TRUE(s->isPosting()) << "the post request should still be on its way";
  EXPECT_TRUE(s->indicator && !s->indicator->isHidden());
  for (auto id : {"record.done", "record.cancel", "buttonRecord"}) {
    auto v = driver->findById(id);
    ASSERT_TRUE(v) << id;
    // A false result from tap means the control did not receive the touch.
    EXPECT_FALSE(driver->tap(v)) << id << " took a tap under the busy overlay";
  }
  waitFor([&] { return closed(); });
  EXPECT_EQ(myPosts().size(), 1u);
  EXPECT_TRUE(s->indicator->isHidden());
}

TEST_F(RecordScreen, JapaneseTexts) {
  auto doc = json::parse(kDevice);
  // Changed after SetUp; open reads the current device, so the screen comes up in Japanese.
  doc["preferred_languages"] = {"ja", "en"};
  auto device = platform::DeviceOptions::fromJSONText(doc.dump());
  ASSERT_TRUE(device);
  platform::DeviceOptions::setCurrent(*device);
  auto s = open();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->labelQuestion->text(), L("SpeakSomething"));
  // Checks that a translation was found: the localized text differs from its key.
  EXPECT_NE(L("SpeakSomething"), "SpeakSomething");
  record(*s, 1);
  EXPECT_TRUE(testing_support::MatchesGolden(*platform::Renderer::renderScreen(*window),
                                             "record_recorded_ja"));
  tapId("record.done");
  EXPECT_TRUE(testing_support::MatchesGolden(*platform::Renderer::renderScreen(*window),
                                             "share_chooser_ja"));
  tapId("share.skip");
  waitFor([&] { return closed(); });
  EXPECT_NE(std::find(shown.begin(), shown.end(), L("PostEndTitle") + "|" + L("PostEndMessage")),
            shown.end());
}

// The service refuses a post: the person reads that sending failed (in words that fit a post, as
// the same text tells of a refused comment), keeps the screen with the uploaded voice, and the
// next Done posts it once.
TEST_F(RecordScreen, ARefusedPostIsToldAsAPostAndSentAgainOnce) {
  // Each language runs in the same test, so post and voice counts are taken as baselines inside
  // the loop.
  for (const char* language : {"en", "ja"}) {
    SCOPED_TRACE(language);
    auto doc = json::parse(kDevice);
    doc["preferred_languages"] = {language};
    auto device = platform::DeviceOptions::fromJSONText(doc.dump());
    ASSERT_TRUE(device);
    platform::DeviceOptions::setCurrent(*device);
    const std::size_t postsBefore = myPosts().size(), voices = objectCount("voice");
    auto s = open();
    ASSERT_TRUE(s);
    record(*s, 1);
    tapId("buttonTwitter");
    // Set after recording and just before Done, so only the post request is refused and the
    // uploads go through.
    transport->refuseURLsContaining("/posts/add.json");
    shown.clear();
    done(*s);
    // Cleared straight away so that the retry below goes through.
    transport->refuseURLsContaining(std::nullopt);
    // Exactly one alert, titled Error, with the send-failure text.
    ASSERT_EQ(shown, (std::vector<std::string>{"Error|" + L("FailedSendMessage")}));
    // The message is lowercased and searched for the word for comment in both languages, so the
    // post failure must not be worded as a comment failure.
    std::string message = L("FailedSendMessage");
    std::transform(message.begin(), message.end(), message.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(message.find("comment"), std::string::npos) << message;
    EXPECT_EQ(message.find("コメント"), std::string::npos) << message;
    EXPECT_FALSE(closed());
    // The uploaded voice URL is kept for the retry.
    EXPECT_TRUE(s->soundFileURL);

    done(*s);
    waitFor([&] { return closed(); });
    EXPECT_EQ(myPosts().size(), postsBefore + 1);
    // One more voice object in total shows that the retry reused the earlier upload instead of
    // sending the voice again.
    EXPECT_EQ(objectCount("voice"), voices + 1);
  }
}

TEST_F(RecordScreen, CommentModeAnswersThePostAndRefusesOneWithoutVoice) {
  // The post answered.
  struct PostAnswer : NETZentuPostDelegate {
    std::shared_ptr<PostDataResult> result;
    bool answered = false;
    void donePost(const std::shared_ptr<PostDataResult>& r) override {
      result = r;
      answered = true;
    }
    void errorPost(const std::string&) override { answered = true; }
  };
  auto answer = std::make_shared<PostAnswer>();
  auto request = std::make_shared<NETMessagePost>();
  request->delegate = answer;
  // Creates the parent post directly through NETMessagePost, without the screen.
  request->makePostInterface("", -1, 35.6f, 139.7f, "", "", std::nullopt, "");
  request->postToServer();
  waitFor([&] { return answer->answered; });
  ASSERT_TRUE(answer->result);
  auto parent = std::make_shared<PostData>();
  parent->dataID = answer->result->dataID;
  // The JSON id dumped as text is what the SQL filter below compares against post_id.
  const std::string postId = parent->dataID->dump();

  auto collector = std::make_shared<CommentCollector>();
  auto s = open(parent, collector);
  ASSERT_TRUE(s);
  // A parent post switches the prompt to the comment text.
  EXPECT_EQ(s->labelQuestion->text(), L("SpeakComment"));
  record(*s, 1);
  // In comment mode the share label and buttons stay hidden after recording.
  EXPECT_TRUE(s->labelShare->isHidden());
  EXPECT_TRUE(s->buttonTwitter->isHidden());
  EXPECT_TRUE(s->buttonFacebook->isHidden());
  EXPECT_TRUE(s->buttonLine->isHidden());
  const auto mp3 = ReadBytes(CurrentMP3());
  // The chooser comes in comment mode too, but nothing is shared.
  tapId("record.done");
  tapId("share.twitter");
  tapId("share.done");
  waitFor([&] { return closed(); });
  // The comment is stored against the parent post, with a voice and no image.
  auto comments = rows("SELECT id, voice, image FROM comments WHERE post_id = " + postId);
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(object(comments[0]["voice"]), mp3);
  EXPECT_EQ(comments[0]["image"], "");
  ASSERT_EQ(collector->comments.size(), 1u);
  // The delegate receives the same voice URL that the service stored.
  EXPECT_EQ(collector->comments[0]->soundURL.value_or(""), comments[0]["voice"]);
  // The comment handed on carries the service's id, so that it can be deleted at once.
  ASSERT_TRUE(collector->comments[0]->data_id);
  EXPECT_EQ(json_helper::Text(*collector->comments[0]->data_id), comments[0]["id"]);
  EXPECT_EQ(CountSeen(transport->seen(), "api.twitter.com"), 0u);

  // Without a voice the comment is refused and nothing is sent.
  shown.clear();
  // Same parent and collector as before, so a second comment here would appear in both counts
  // below.
  s = open(parent, collector);
  ASSERT_TRUE(s);
  record(*s, 1);
  // Removing the recorded file after recording makes Done find no voice to send.
  std::filesystem::remove(CurrentMP3());
  tapId("record.done");
  tapId("share.done");
  waitFor([&] { return !s->isPosting(); });
  dismissAlerts();
  // The refusal uses the same send-failure text as a refused post.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Error|" + L("FailedSendMessage")), shown.end());
  EXPECT_EQ(rows("SELECT id FROM comments WHERE post_id = " + postId).size(), 1u);
  EXPECT_EQ(collector->comments.size(), 1u);
  EXPECT_FALSE(closed());
  // Cancel closes the screen without any wait, so closed is checked straight away.
  tapId("record.cancel");
  EXPECT_TRUE(closed());
}

TEST_F(RecordScreen, EachFailureShowsItsAlertAndPostsNothing) {
  const std::size_t voices = objectCount("voice");
  auto s = open();
  ASSERT_TRUE(s);
  record(*s, 1);
  pickPhoto(*s, TestPicture(0.7));
  tapId("buttonTwitter");

  // With a photo picked, the photo goes up first; the unknown bucket makes that fail with the
  // image alert.
  breakUploads(true);
  done(*s);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Error|" + L("FailedSendImage")), shown.end());
  // A failed photo leaves no image URLs, and the voice upload is not attempted.
  EXPECT_FALSE(s->imageURL || s->thumbnailURL);
  EXPECT_EQ(objectCount("voice"), voices) << "the voice is not tried after a failed photo";

  // With the photo removed, the voice becomes the first upload, and it now fails with the sound
  // alert.
  tapId("buttonPictureRelease");
  shown.clear();
  done(*s);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Error|" + L("FailedSendSound")), shown.end());
  EXPECT_FALSE(s->soundFileURL);

  // Uploads work again, but the post request fails as a lost connection; the error's description
  // becomes the alert text.
  breakUploads(false);
  transport->failURLsContaining("/posts/add.json");
  shown.clear();
  done(*s);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Error|The network connection was lost."),
            shown.end());
  EXPECT_TRUE(s->soundFileURL);
  // The voice was uploaded once and its URL is kept for the next attempt.
  EXPECT_EQ(objectCount("voice"), voices + 1);
  EXPECT_TRUE(myPosts().empty());
  // No tweet follows a failed post, so sharing happens only after the service accepts it.
  EXPECT_EQ(CountSeen(transport->seen(), "api.twitter.com"), 0u);
  EXPECT_FALSE(closed());

  // The next Done posts with the voice already uploaded.
  transport->failURLsContaining(std::nullopt);
  done(*s);
  waitFor([&] { return closed(); });
  auto posts = myPosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(objectCount("voice"), voices + 1);
  EXPECT_EQ(posts[0]["image"], "");
}

// A full disk: a recording that cannot start, and one whose file fills while it runs (after a good
// recording, which stays the current voice). Either says so and posts nothing; the part written
// before the disk filled is removed, so that it does not keep the disk full.
TEST_F(RecordScreen, AFullDiskSaysSoAndNeverPostsAnEmptyOrCutVoice) {
  struct Case {
    const char* name;
    std::uint64_t space;  // bytes the disk still takes
    bool earlierVoice;
  };
  // Three cases: nothing writable without an earlier recording; nothing writable after a good
  // recording; and 40000 bytes writable, so a recording starts and fills the disk while it runs.
  for (const Case c : {Case{"no space at all", 0, false}, Case{"no space, earlier voice", 0, true},
                       Case{"fills while recording", 40000, true}}) {
    SCOPED_TRACE(c.name);
    const std::size_t voices = objectCount("voice"), postsBefore = myPosts().size();
    auto s = open();
    ASSERT_TRUE(s);
    std::vector<std::uint8_t> earlier;
    if (c.earlierVoice) {
      record(*s, 1);
      earlier = ReadBytes(CurrentMP3());
      ASSERT_GT(Mp3Seconds(earlier), 0.5);
      // Record again: a new count starts while the earlier MP3 remains current.
      tapId("buttonRecord");
    }
    shown.clear();
    // Limiting write space here, after the earlier voice was written, affects only the new
    // recording.
    platform::SetWriteSpaceForTesting(c.space);
    // The out-of-space alert is the signal that the failed attempt is over.
    waitFor([&] { return !shown.empty(); });
    platform::RunLoop::main().runFor(0.5);  // nothing else follows
    platform::SetWriteSpaceForTesting(std::nullopt);
    EXPECT_EQ(shown, (std::vector<std::string>{"Error|" + L("NotEnoughSpace")}));
    EXPECT_TRUE(navEnabled(*s));
    EXPECT_LT(s->voiceHud->alpha(), 0.5);
    EXPECT_FALSE(s->voiceHud->isRecording());
    // No partial MP3 may remain beside the current one.
    EXPECT_FALSE(std::filesystem::exists(CurrentMP3() + ".part"));
    if (c.earlierVoice) {
      EXPECT_EQ(ReadBytes(CurrentMP3()), earlier) << "the earlier voice stays current";
      // Only the filling case wrote a partial recording, so only that case checks it was removed.
      if (c.space > 0) {
        EXPECT_FALSE(std::filesystem::exists(SceneVoiceRecord::recordingPath()))
            << "what was recorded before the disk filled is left behind";
      }
      EXPECT_FALSE(s->imagePreview->isHidden()) << "the recorded state with the earlier voice";
    } else {
      EXPECT_FALSE(std::filesystem::exists(CurrentMP3()));
      EXPECT_TRUE(s->imagePreview->isHidden()) << "no recorded state";
    }
    dismissAlerts();

    // Done sends the earlier voice, never a cut one; with none, nothing claims a post was made.
    if (c.earlierVoice) {
      tapId("buttonTwitter");
      done(*s);
      waitFor([&] { return closed(); });
      auto posts = myPosts();
      ASSERT_EQ(posts.size(), postsBefore + 1);
      EXPECT_EQ(object(posts.back()["voice"]), earlier);
      EXPECT_EQ(objectCount("voice"), voices + 1);
    } else {
      EXPECT_EQ(objectCount("voice"), voices);
      EXPECT_EQ(myPosts().size(), postsBefore);
      EXPECT_EQ(
          std::count(shown.begin(), shown.end(), L("PostEndTitle") + "|" + L("PostEndMessage")), 0);
      tapId("record.cancel");
      waitFor([&] { return closed(); });
    }
  }
}

// A voice file that holds no audio (an encoder's flush alone, or nothing) is never uploaded.
TEST_F(RecordScreen, AnEmptyVoiceIsNotSent) {
  auto s = open();
  ASSERT_TRUE(s);
  record(*s, 1);
  const std::size_t voices = objectCount("voice");
  // Truncating the file after recording leaves a current MP3 with no audio in it.
  std::ofstream(CurrentMP3(), std::ios::trunc | std::ios::binary).flush();
  tapId("buttonTwitter");
  shown.clear();
  done(*s);
  // The empty file fails as the voice upload, with the sound alert and nothing stored.
  EXPECT_EQ(shown, (std::vector<std::string>{"Error|" + L("FailedSendSound")}));
  EXPECT_EQ(objectCount("voice"), voices);
  EXPECT_TRUE(myPosts().empty());
  EXPECT_FALSE(closed());
}

TEST_F(RecordScreen, HeldUploadsFollowThePhotoAndTheVoice) {
  const std::size_t photos = objectCount("photo"), voices = objectCount("voice");
  auto s = open();
  ASSERT_TRUE(s);
  record(*s, 1);
  pickPhoto(*s, TestPicture(0.1));
  tapId("buttonTwitter");
  transport->failURLsContaining("/posts/add.json");
  // Body of the most recent post request as JSON, or null JSON when none was sent, in which case
  // value() returns the default.
  auto lastPostBody = [&] {
    const auto seen = transport->seen();
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->url.find("/posts/add.json") != std::string::npos) return json::parse(it->body);
    return json();
  };

  done(*s);  // everything uploaded, the post fails
  // Two photo objects per picked photo: the image and its thumbnail.
  EXPECT_EQ(objectCount("photo"), photos + 2);
  EXPECT_EQ(objectCount("voice"), voices + 1);
  const std::string firstImage = lastPostBody().value("image", "");
  EXPECT_FALSE(firstImage.empty());

  // Nothing changed, so no upload is repeated and the post carries the same image URL.
  done(*s);  // nothing changed: nothing uploaded again
  EXPECT_EQ(objectCount("photo"), photos + 2);
  EXPECT_EQ(objectCount("voice"), voices + 1);
  EXPECT_EQ(lastPostBody().value("image", ""), firstImage);

  // A new photo is uploaded, while the voice URL from before is reused.
  pickPhoto(*s, TestPicture(0.9));  // a new photo goes up, the voice stays
  done(*s);
  EXPECT_EQ(objectCount("photo"), photos + 4);
  EXPECT_EQ(objectCount("voice"), voices + 1);
  const std::string secondImage = lastPostBody().value("image", "");
  EXPECT_NE(secondImage, firstImage);
  EXPECT_FALSE(secondImage.empty());

  // The default "x" makes the checks fail if the key is absent, so the keys must be present and
  // empty.
  tapId("buttonPictureRelease");  // a removed photo is never published
  done(*s);
  EXPECT_EQ(lastPostBody().value("image", "x"), "");
  EXPECT_EQ(lastPostBody().value("thumb", "x"), "");

  // Keep this voice, then record another: the new one goes up.
  tapId("buttonSave");
  // The saved list gets one entry; recording again then replaces the current MP3, and that
  // recording is uploaded at the next Done.
  const auto savedVoice = ReadBytes(CurrentMP3());
  ASSERT_EQ(VoiceFile::getArrayVoice().value_or(std::vector<std::string>{}).size(), 1u);
  tapId("buttonRecord");
  record(*s, 1);
  done(*s);
  EXPECT_EQ(objectCount("voice"), voices + 2);

  // Choose the saved voice: it becomes the current MP3 and goes up on the next Done.
  tapId("buttonLoad");
  // Choosing a saved voice copies it over the current MP3 and clears the uploaded URL, so it is
  // uploaded at the next Done.
  auto table = driver->findById("voices");
  ASSERT_TRUE(table) << driver->describeTree();
  EXPECT_TRUE(driver->findByText(VoiceFile::getArrayVoice()->front()));
  std::string error;
  ASSERT_TRUE(driver->selectRow(table, 0, 0, &error)) << error;
  EXPECT_EQ(ReadBytes(CurrentMP3()), savedVoice);
  EXPECT_FALSE(s->soundFileURL);
  tapId("voices.cancel");
  EXPECT_FALSE(driver->findById("voices"));
  // Back on the screen the permission is asked again, but no count starts.
  platform::RunLoop::main().runFor(0.3);
  // No valid count timer is running and the bar takes touches, so no recording started on return.
  EXPECT_FALSE(s->labelCount->timer() && s->labelCount->timer()->isValid());
  EXPECT_TRUE(navEnabled(*s));

  transport->failURLsContaining(std::nullopt);
  done(*s);
  waitFor([&] { return closed(); });
  // Three voice uploads: the first recording, the second recording, and the chosen saved voice.
  EXPECT_EQ(objectCount("voice"), voices + 3);
  auto posts = myPosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(object(posts[0]["voice"]), savedVoice);
  EXPECT_EQ(posts[0]["image"], "");
  EXPECT_EQ(posts[0]["thumb"], "");
}

// The saved-voice buttons sit above the count. Were the picker opened during the count, the
// microphone would record unseen behind it, and the recording would replace the saved voice
// chosen meanwhile: the buttons wait until the recording has ended.
TEST_F(RecordScreen, SavedVoicesWaitForTheRecordingToEnd) {
  auto s = open();
  ASSERT_TRUE(s);
  record(*s, 1);
  tapId("buttonSave");
  ASSERT_EQ(VoiceFile::getArrayVoice().value_or(std::vector<std::string>{}).size(), 1u);

  tapId("buttonRecord");  // record again: the count runs
  // The count timer is running: recording has not begun yet.
  ASSERT_TRUE(s->labelCount->timer() && s->labelCount->timer()->isValid());
  for (const char* id : {"buttonLoad", "buttonSave"}) {
    SCOPED_TRACE(id);
    auto button = driver->findById(id);
    ASSERT_TRUE(button);
    // The tap's result is ignored, because either outcome is fine as long as no picker appears.
    driver->tap(button);
    platform::RunLoop::main().runFor(0.3);
    EXPECT_FALSE(driver->findById("voices")) << "the picker opened during the count";
  }
  // Save during the count added nothing to the saved list.
  EXPECT_EQ(VoiceFile::getArrayVoice().value_or(std::vector<std::string>{}).size(), 1u);
  record(*s, 1);

  // Recorded: both work again.
  tapId("buttonLoad");
  // After the recording the picker opens again.
  EXPECT_TRUE(driver->findById("voices"));
  tapId("voices.cancel");
}

// Without input nothing is recorded, yet a saved voice can be chosen: it shows as the voice to
// post (its preview, the photo and the share targets) and it is the voice posted.
TEST_F(RecordScreen, ASavedVoiceChosenWithoutARecordingIsShownAndPosted) {
  auto s = open();
  ASSERT_TRUE(s);
  record(*s, 1);
  tapId("buttonSave");
  const auto saved = ReadBytes(CurrentMP3());
  tapId("record.cancel");
  waitFor([&] { return closed(); });

  auto session = platform::AudioSession::sharedInstance();
  auto audio = session->deviceOptions();
  // Input kind None makes the next opening record nothing and raise an alert.
  audio.input.kind = platform::AudioInputOptions::Kind::None;
  session->setDeviceOptions(audio);
  shown.clear();
  s = open();
  ASSERT_TRUE(s);
  waitFor([&] { return !shown.empty(); });
  dismissAlerts();
  // No current MP3 and a hidden player: nothing was recorded.
  EXPECT_FALSE(std::filesystem::exists(CurrentMP3()));
  EXPECT_TRUE(s->voicePlayer->isHidden());

  tapId("buttonLoad");
  std::string error;
  ASSERT_TRUE(driver->selectRow(driver->findById("voices"), 0, 0, &error)) << error;
  tapId("voices.cancel");
  // The picker has to be gone before the screen's own controls are looked up.
  waitFor([&] { return !s->presentedViewController(); });
  for (auto id : {"preview.play", "imagePreview", "buttonTwitter", "buttonFacebook", "buttonLine"})
    EXPECT_TRUE(driver->findById(id)) << id;
  tapId("preview.play");
  platform::RunLoop::main().runFor(0.6);
  EXPECT_GT(s->voicePlayer->player()->currentTime(), 0.3) << "the preview plays the chosen voice";
  tapId("preview.play");

  tapId("record.done");
  // Skip in the chooser posts the chosen saved voice.
  tapId("share.skip");
  waitFor([&] { return closed(); });
  auto posts = myPosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(object(posts[0]["voice"]), saved);
}

TEST_F(RecordScreen, ARefusedMicrophoneClosesTheScreen) {
  // What an earlier visit left goes when the screen opens.
  std::ofstream(SceneVoiceRecord::recordingPath()) << "old";
  // Leftover recording and current files are written first, so the test can check that opening
  // removes them.
  std::ofstream(CurrentMP3()) << "old";
  auto audio = platform::AudioSession::sharedInstance()->deviceOptions();
  // Permission refused: the screen should close itself once opened.
  audio.recordPermissionGranted = false;
  platform::AudioSession::sharedInstance()->setDeviceOptions(audio);
  std::weak_ptr<SceneVoiceRecord> weak;
  {
    auto s = open();
    ASSERT_TRUE(s);
    weak = s;
  }
  waitFor([&] { return closed(); });
  EXPECT_NE(std::find(shown.begin(), shown.end(), "ERROR|" + L("NoPermissionMicrophone")),
            shown.end());
  EXPECT_FALSE(std::filesystem::exists(SceneVoiceRecord::recordingPath()));
  EXPECT_FALSE(std::filesystem::exists(CurrentMP3()));
  platform::RunLoop::main().runFor(0.1);
  EXPECT_TRUE(weak.expired());
}

TEST_F(RecordScreen, AMissingOrRefusedCaptureDeviceShowsTheNoInputAlert) {
  struct Case {
    const char* name;
    bool present;  // the device is listed, and refuses to open
  };
  for (const Case c : {Case{"no capture device", false}, Case{"refused capture device", true}}) {
    SCOPED_TRACE(c.name);
    int opens = 0;
    // Replaces the system input with one that reports presence per case and counts open attempts;
    // each attempt fails with a media error whose description becomes the alert text.
    platform::SetSystemAudioInput(
        {[present = c.present] { return present; },
         [&opens](double, int,
                  platform::MediaError* error) -> std::unique_ptr<platform::AudioSource> {
           ++opens;
           if (error)
             *error = platform::MediaError{"platform.media.input",
                                           1,
                                           "Audio input hardware not available",
                                           {{"reason", "access refused"}}};
           return nullptr;
         }});
    auto session = platform::AudioSession::sharedInstance();
    auto audio = session->deviceOptions();
    // Switches the session to the system input so the stub above is what the screen uses.
    audio.input.kind = platform::AudioInputOptions::Kind::System;
    session->setDeviceOptions(audio);
    shown.clear();

    auto s = open();
    ASSERT_TRUE(s);
    // The count runs out; the alert shows, the screen is usable again and nothing was recorded.
    waitFor([&] { return !shown.empty(); });
    EXPECT_EQ(shown, (std::vector<std::string>{"Warning|Audio input hardware not available"}));
    // An open is attempted only when a device is listed.
    EXPECT_EQ(opens, c.present ? 1 : 0);
    EXPECT_TRUE(navEnabled(*s));
    EXPECT_LT(s->voiceHud->alpha(), 0.5);
    EXPECT_FALSE(s->buttonRecord->isHidden());
    EXPECT_TRUE(s->imagePreview->isHidden()) << "no recorded state";
    dismissAlerts();
    tapId("record.cancel");
    waitFor([&] { return closed(); });
    EXPECT_TRUE(myPosts().empty());
  }
  // Clears the stub installed by the cases.
  platform::SetSystemAudioInput({});
}

}  // namespace
}  // namespace record_test
