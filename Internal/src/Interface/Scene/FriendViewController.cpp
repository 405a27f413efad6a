/*
 * Provides a table screen whose view is a screen-sized table, with a 60-point row height for every
 * row. viewDidLoad registers both prototypes as plain default cells and sets the section list to
 * empty, so the table has no sections until a list is stored in arrayFriendList. Each section
 * shows one row per friend, or one row when the section is empty.
 */
#include "Interface/Scene/FriendViewController.h"

#include "Platform/ui/screen.h"
#include "Services/UIViewControllerAPP.h"

void FriendViewController::loadView() {
  // The table replaces the view, so the cast in tableView succeeds.
  setView(std::make_shared<platform::TableView>(platform::Screen::bounds()));
}

std::shared_ptr<platform::TableView> FriendViewController::tableView() {
  // This is null when the view is not a table view.
  return std::dynamic_pointer_cast<platform::TableView>(view());
}

void FriendViewController::viewDidLoad() {
  UIViewControllerAPP::setNavigationDefault(*this);
  auto table = tableView();
  // Both identifiers build the same plain cell, which is given the requested reuse identifier.
  for (const char* id : {"FriendCell", "NotFriendCell"}) {
    table->registerCellClass(id, [](const std::string& reuse) {
      return std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Default,
                                                       reuse);
    });
  }
  table->setRowHeight(kRowHeight);
  // An empty list means zero sections until one is stored.
  arrayFriendList = std::make_shared<std::vector<std::vector<std::any>>>();
}

int FriendViewController::numberOfSectionsInTableView(platform::TableView&) {
  return arrayFriendList ? static_cast<int>(arrayFriendList->size()) : 0;
}

int FriendViewController::numberOfRowsInSection(platform::TableView&, int section) {
  if (!arrayFriendList || section < 0 || section >= static_cast<int>(arrayFriendList->size()))
    return 0;
  const auto& list = (*arrayFriendList)[section];
  // An empty section still shows one row.
  return list.empty() ? 1 : static_cast<int>(list.size());
}

std::shared_ptr<platform::TableViewCell> FriendViewController::cellForRowAtIndexPath(
    platform::TableView& tv, const platform::IndexPath& ip) {
  // Every row is dequeued from the NotFriendCell prototype, and no content is set here.
  return tv.dequeueReusableCellWithIdentifier("NotFriendCell", ip);
}

std::optional<double> FriendViewController::heightForRowAtIndexPath(platform::TableView&,
                                                                    const platform::IndexPath&) {
  return kRowHeight;
}
