#pragma once
// A plain table screen for lists of friends in sections: no rows before a list is set, one row
// for an empty list, otherwise a row per friend, 60 points high.
#include <any>
#include <memory>
#include <vector>

#include "Platform/ui/table_view.h"
#include "Platform/ui/view_controller.h"

class FriendViewController : public platform::ViewController,
                             public platform::TableViewDataSource,
                             public platform::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 60;

  // The sections, each a list of friends; null until the screen has loaded.
  std::shared_ptr<std::vector<std::vector<std::any>>> arrayFriendList;

  void loadView() override;
  void viewDidLoad() override;
  std::shared_ptr<platform::TableView> tableView();

  int numberOfSectionsInTableView(platform::TableView& tv) override;
  int numberOfRowsInSection(platform::TableView& tv, int section) override;
  std::shared_ptr<platform::TableViewCell> cellForRowAtIndexPath(
      platform::TableView& tv, const platform::IndexPath& ip) override;
  std::optional<double> heightForRowAtIndexPath(platform::TableView& tv,
                                                const platform::IndexPath& ip) override;
};
