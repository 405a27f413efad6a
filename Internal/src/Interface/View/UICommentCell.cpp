#include "Interface/View/UICommentCell.h"

#include "Interface/View/UIDateLabel.h"
#include "Interface/View/UIUserFaceView.h"
#include "Interface/View/UIUserNameLabel.h"
#include "Interface/View/URLImageView.h"
#include "Platform/foundation/localized_strings.h"
#include "Services/CommentData.h"
#include "Services/CustomAlertView.h"
#include "Services/NETCommentDelete.h"
#include "Services/UserData.h"
#include "Voice/MiniVoicePlayerArray.h"

std::shared_ptr<UICommentCell> UICommentCell::initWithStyle(Style style,
                                                            const std::string& reuseIdentifier) {
  auto cell = std::make_shared<UICommentCell>(style, reuseIdentifier);
  cell->initControl();
  cell->isPostDetail = true;
  return cell;
}

void UICommentCell::setCommentData(std::shared_ptr<CommentData> c) {
  isPostDetail = true;
  initControl();
  initGesture();
  if (!c) return;
  imageFace->setUserData(c->userData);
  const auto author = c->userData ? c->userData->user_id : std::nullopt;
  labelName->setName(c->userData ? c->userData->name.value_or("") : "", author.value_or(""));
  labelDate->setDate(c->create_date);
  imageBG->setImage(nullptr);
  showPhoto(c->imageURL, false);
  comment = std::move(c);
  player->setManager(audioManager, soundIndex);
}

void UICommentCell::onDelete() {
  // The question runs the loop: the table may reload and give this row another comment meanwhile.
  auto asked = comment;
  if (!asked || !asked->data_id) return;
  if (!std::make_shared<CustomAlertView>()->yesNoWithModal(
          "", platform::LocalizedString("DeleteMessage")))
    return;
  auto d = delegate();
  if (!d || !d->hasComment(asked)) return;
  // A comment the service no longer holds (deleted with its post, or from another device) is
  // as good as deleted: its row goes too, rather than staying without a word.
  auto request = std::make_shared<NETCommentDelete>();
  if (!request->onDelete(asked) && !request->gone()) return;
  // The request blocked; the list is asked again before it changes.
  if (auto after = delegate()) after->requestDeletePostData(*this, asked);
}
