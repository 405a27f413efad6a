/*
 * Lists the saved voices in a table and reports a choice or a cancel to a weakly held delegate.
 * The name list is read once in viewDidLoad and stored under the same mutex that guards the
 * delegate. Every table callback works on a copy taken through arrayURL, so the row count and the
 * names shown come from one snapshot.
 */
#include "Interface/Scene/SceneSelectVoice.h"

#include "Platform/graphics/font.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_item.h"
#include "Platform/ui/table_view.h"
#include "Voice/VoiceFile.h"

void SceneSelectVoice::viewDidLoad() {
  RefreshTableScene::viewDidLoad();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A missing or unreadable folder is an empty list.
    arrayURL_ = VoiceFile::getArrayVoice().value_or(std::vector<std::string>{});
  }
  auto table = tableView();
  table->setAccessibilityIdentifier("voices");
  // Cells for the identifier "cell" are plain default-style cells; cellForRowAtIndexPath dequeues
  // them by that identifier.
  table->registerCellClass("cell", [](const std::string& id) {
    return std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default, id);
  });
  table->reloadData();

  auto cancel = platform::BarButtonItem::withTitle(platform::IconGlyph("fa-times"),
                                                   platform::BarButtonItem::Style::Plain);
  platform::TextAttributes font;
  font.font = platform::Font::iconFont(20);
  cancel->setTitleTextAttributes(font);
  cancel->setTarget(this, "onCancel",
                    platform::ActionFor<platform::BarButtonItem>(
                        this, [](SceneSelectVoice& s, platform::BarButtonItem&) { s.onCancel(); }));
  cancel->setAccessibilityIdentifier("voices.cancel");
  navigationItem()->setLeftBarButtonItem(cancel);
}

void SceneSelectVoice::onCancel() {
  // Keeps the picker alive across the dismissal, so the delegate call after it still runs on a
  // live object.
  auto keep = shared_from_this();
  dismissViewController(true);
  if (auto d = delegate()) d->cancelSelectVoice();
}

std::vector<std::string> SceneSelectVoice::arrayURL() const {
  // Returns a copy, so callers can index it without holding the lock.
  std::lock_guard<std::mutex> lock(mutex_);
  return arrayURL_;
}

std::shared_ptr<SceneSelectVoiceDelegate> SceneSelectVoice::delegate() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delegate_.lock();
}

void SceneSelectVoice::setDelegate(std::weak_ptr<SceneSelectVoiceDelegate> d) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = std::move(d);
}

int SceneSelectVoice::numberOfRowsInSection(platform::TableView&, int) {
  return static_cast<int>(arrayURL().size());
}

std::shared_ptr<platform::TableViewCell> SceneSelectVoice::cellForRowAtIndexPath(
    platform::TableView& tv, const platform::IndexPath& ip) {
  auto cell = tv.dequeueReusableCellWithIdentifier("cell", ip);
  const auto names = arrayURL();
  // An index outside the snapshot leaves the dequeued cell's text as it was, instead of reading
  // past the list.
  if (ip.row >= 0 && ip.row < static_cast<int>(names.size()))
    cell->textLabel()->setText(names[static_cast<std::size_t>(ip.row)]);
  return cell;
}

void SceneSelectVoice::didSelectRowAtIndexPath(platform::TableView&,
                                               const platform::IndexPath& ip) {
  const auto names = arrayURL();
  // A negative row or one past the list does nothing: no file is swapped and the delegate is not
  // told.
  if (ip.row < 0 || ip.row >= static_cast<int>(names.size())) return;
  const auto& name = names[static_cast<std::size_t>(ip.row)];
  // The file is copied before the delegate hears of it, and the picker is not dismissed here; only
  // onCancel closes it.
  VoiceFile::swapLocalToEffect(name);
  if (auto d = delegate()) d->doneSelectVoice(name);
}
