/*
 * Gives a table view the same nib-driven layer settings as JTCCustomizableView: attributes are
 * stored first and applied once the nib wakes.
 */
#include "Interface/View/JTCCustomizableTableView.h"

void JTCCustomizableTableView::awakeFromNib() {
  platform::TableView::awakeFromNib();
  settings_.applyTo(layer());
}

bool JTCCustomizableTableView::setValueForKey(const std::string& key,
                                              const platform::NibValue& value) {
  return settings_.setValueForKey(key, value) || platform::TableView::setValueForKey(key, value);
}
