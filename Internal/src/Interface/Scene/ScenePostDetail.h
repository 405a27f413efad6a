#pragma once
// A post's detail: the post with its voice comments, played one after another, paged in, liked,
// commented on by voice, reported or deleted. Opened with a post in hand (setPostData) or with a
// post id only (setStringPostData), in which case the post is fetched first.
//
//   auto detail = std::make_shared<ScenePostDetail>();
//   detail->setPostData(post);          // or detail->setStringPostData(post->dataID)
//   nav->pushViewController(detail, true);
#include <memory>
#include <nlohmann/json.hpp>

#include "Interface/Scene/Scene.h"
#include "Services/JSONDelegate.h"

class PostData;
class UIGrayActivityIndicator;
class UITablePostData;

class ScenePostDetail : public Scene, public JSONDelegate {
 public:
  ScenePostDetail() = default;
  ~ScenePostDetail() override;

  void setPostData(std::shared_ptr<PostData> post) { postData = std::move(post); }
  // The id keeps the JSON type the service gave it.
  void setStringPostData(nlohmann::json id) { stringPostData = std::move(id); }
  const nlohmann::json& postID() const { return stringPostData; }

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;

  unsigned implementedCallbacks() const override { return kDoneOneParseJSON; }
  void doneOneParseJSON(const PostArray& posts) override;
  void failedAccess() override;

  std::shared_ptr<PostData> postData;
  nlohmann::json stringPostData;
  std::shared_ptr<UITablePostData> tableView;
  std::shared_ptr<UIGrayActivityIndicator> indicator;

 private:
  bool fetching_ = false;
};
