/*
 * Shows one post in a UITablePostData. When the screen gets a post, the post is shown at load.
 * When it gets only an id, an indicator spins from load until the reply. The first appearance asks
 * NETMessageGet for the post by stringPostData. doneOneParseJSON then fills the table, and
 * failedAccess alerts and pops. fetching_ keeps further appearances from asking while a request is
 * out.
 */
#include "Interface/Scene/ScenePostDetail.h"

#include "Interface/View/UITablePostData.h"
#include "Platform/base/weak.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/ui/navigation_controller.h"
#include "Services/CustomAlertView.h"
#include "Services/NETMessageGet.h"
#include "Services/PostData.h"
#include "Services/UIGrayActivityIndicator.h"

ScenePostDetail::~ScenePostDetail() {
  // A screen closed during the fetch leaves no indicator spinning.
  if (indicator) indicator->stopAnimating();
}

void ScenePostDetail::viewDidLoad() {
  Scene::viewDidLoad();
  tableView = UITablePostData::initWithFrame(view()->frame());
  if (postData) {
    tableView->setPostData(postData);
    navigationItem()->setTitle(postData->name);
  } else {
    indicator = getIndicator();
    indicator->startAnimating();
  }
  addHomeButton();
  setView(tableView);
}

void ScenePostDetail::viewDidAppear(bool animated) {
  if (postData) {
    // With a post in hand, the id is taken from it, so postID() answers either way; a post without
    // dataID leaves it null.
    stringPostData = postData->dataID ? *postData->dataID : nlohmann::json();
    tableView->setPostDataInset();
  } else if (!fetching_) {
    // Neither a post nor an id: there is nothing to ask for, so the screen fails at once.
    if (stringPostData.is_null()) {
      failedAccess();
    } else {
      fetching_ = true;
      auto request = std::make_shared<NETMessageGet>();
      request->requestDetail(stringPostData,
                             std::shared_ptr<JSONDelegate>(platform::SharedFrom(this)));
    }
  }
  setScreenName("ScenePostDetail");
  Scene::viewDidAppear(animated);
}

void ScenePostDetail::doneOneParseJSON(const PostArray& posts) {
  fetching_ = false;
  // A post the service gave without an id could neither be liked nor commented on.
  if (posts.empty() || !posts.front() || !posts.front()->dataID ||
      posts.front()->dataID->is_null()) {
    failedAccess();
    return;
  }
  postData = posts.front();
  // The table may not exist yet if the reply comes before viewDidLoad; postData is kept, and
  // viewDidLoad shows it then.
  if (tableView) tableView->setPostData(postData);
  if (indicator) indicator->stopAnimating();
}

void ScenePostDetail::failedAccess() {
  fetching_ = false;
  std::make_shared<CustomAlertView>()->okOnly("ERROR",
                                              platform::LocalizedString("FailedGetDetail"));
  // Only this screen leaves: a screen pushed over it meanwhile stays.
  auto nav = navigationController();
  if (nav && nav->topViewController().get() == this) nav->popViewController(true);
  // Stopped on every failure path, including a failure before any request was made.
  if (indicator) indicator->stopAnimating();
}
