#pragma once
// A table view that takes its layer settings from nib attributes, like JTCCustomizableView.
#include "Interface/View/JTCCustomizableView.h"
#include "Platform/ui/table_view.h"

class JTCCustomizableTableView : public platform::TableView {
 public:
  using platform::TableView::TableView;

  JTCLayerSettings& settings() { return settings_; }

  void awakeFromNib() override;
  bool setValueForKey(const std::string& key, const platform::NibValue& value) override;

 private:
  JTCLayerSettings settings_;
};
