#pragma once
// Table views: rows in sections from a data source, laid out from the content offset so that only
// visible rows have cells; cells are reused by identifier. reloadData is deferred: the data source
// is asked again on the next layout pass or turn of the run loop (or at once by any query).
// Row and section insertions and deletions take effect at once (at endUpdates inside a batch).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ui/image_view.h"
#include "Platform/ui/label.h"
#include "Platform/ui/scroll_view.h"

namespace platform {

struct IndexPath {
  int section = 0;
  int row = 0;
  auto operator<=>(const IndexPath&) const = default;
  static IndexPath forRow(int row, int section) { return {section, row}; }
};

class TableView;

class TableViewCell : public View {
 public:
  enum class Style { Default, Value1, Value2, Subtitle };
  enum class AccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
  enum class SelectionStyle { None, Blue, Gray, Default };

  TableViewCell();
  explicit TableViewCell(const Rect& frame);
  TableViewCell(Style style, std::string reuseIdentifier);

  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }
  Style style() const { return style_; }
  std::shared_ptr<View> contentView() const {
    willAccessSubviews();
    return contentView_;
  }
  // Made on first use.
  std::shared_ptr<Label> textLabel();
  std::shared_ptr<Label> detailTextLabel();
  std::shared_ptr<ImageView> imageView();
  std::shared_ptr<View> backgroundView() const { return backgroundView_; }
  void setBackgroundView(std::shared_ptr<View> v);
  std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
  void setSelectedBackgroundView(std::shared_ptr<View> v);
  AccessoryType accessoryType() const { return accessoryType_; }
  void setAccessoryType(AccessoryType t);
  std::shared_ptr<View> accessoryView() const { return accessoryView_; }
  void setAccessoryView(std::shared_ptr<View> v);
  SelectionStyle selectionStyle() const { return selectionStyle_; }
  void setSelectionStyle(SelectionStyle s) { selectionStyle_ = s; }
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool selected, bool animated = false);
  bool isHighlighted() const { return highlighted_; }
  virtual void setHighlighted(bool highlighted, bool animated = false);
  // The cell's own inset once set, else its table's (15 points on the left by default).
  EdgeInsets separatorInset() const;
  void setSeparatorInset(EdgeInsets e) { separatorInset_ = e; }
  // The table showing this cell, if any.
  std::shared_ptr<TableView> tableView() const;

  // Called by the table before a dequeued cell is handed out again.
  virtual void prepareForReuse();
  void layoutSubviews() override;
  void drawRect(DrawingContext& ctx, const Rect& rect) override;
  std::string displayedText() const override;
  void touchesBegan(const Touches& t) override;
  void touchesEnded(const Touches& t) override;
  void touchesCancelled(const Touches& t) override;

 protected:
  void willAccessSubviews() const override;

 private:
  friend class TableView;
  void setupCell();
  mutable bool contentAttached_ = false;
  std::string reuseIdentifier_;
  Style style_ = Style::Default;
  std::shared_ptr<View> contentView_;
  std::shared_ptr<Label> textLabel_;
  std::shared_ptr<Label> detailTextLabel_;
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<View> backgroundView_;
  std::shared_ptr<View> selectedBackgroundView_;
  std::shared_ptr<View> accessoryView_;
  std::shared_ptr<View> accessoryMark_;
  AccessoryType accessoryType_ = AccessoryType::None;
  SelectionStyle selectionStyle_ = SelectionStyle::Default;
  bool selected_ = false;
  bool highlighted_ = false;
  std::optional<EdgeInsets> separatorInset_;
  std::weak_ptr<TableView> table_;
};

enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual int numberOfSectionsInTableView(TableView& tv) { return 1; }
  virtual int numberOfRowsInSection(TableView& tv, int section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv,
                                                               const IndexPath& ip) = 0;
  virtual std::optional<std::string> titleForHeaderInSection(TableView& tv, int section) {
    return std::nullopt;
  }
  virtual bool canEditRowAtIndexPath(TableView& tv, const IndexPath& ip) { return false; }
  virtual void commitEditingStyle(TableView& tv, TableViewCellEditingStyle style,
                                  const IndexPath& ip) {}
};

class TableViewDelegate : public ScrollViewDelegate {
 public:
  // Unanswered (nullopt) heights use the table's own.
  virtual std::optional<double> heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    return std::nullopt;
  }
  virtual std::optional<double> heightForHeaderInSection(TableView& tv, int section) {
    return std::nullopt;
  }
  virtual std::optional<double> heightForFooterInSection(TableView& tv, int section) {
    return std::nullopt;
  }
  virtual std::shared_ptr<View> viewForHeaderInSection(TableView& tv, int section) {
    return nullptr;
  }
  virtual std::shared_ptr<View> viewForFooterInSection(TableView& tv, int section) {
    return nullptr;
  }
  virtual void willDisplayCell(TableView& tv, TableViewCell& cell, const IndexPath& ip) {}
  virtual void didEndDisplayingCell(TableView& tv, TableViewCell& cell, const IndexPath& ip) {}
  virtual bool shouldHighlightRowAtIndexPath(TableView& tv, const IndexPath& ip) { return true; }
  // The row to select instead (nullopt: none); the default selects the row itself.
  virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    return ip;
  }
  virtual void didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {}
  virtual void didDeselectRowAtIndexPath(TableView& tv, const IndexPath& ip) {}
  virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& tv,
                                                                  const IndexPath& ip) {
    return TableViewCellEditingStyle::Delete;
  }
};

class TableView : public ScrollView {
 public:
  enum class Style { Plain, Grouped };
  enum class SeparatorStyle { None, SingleLine };
  using CellFactory =
      std::function<std::shared_ptr<TableViewCell>(const std::string& reuseIdentifier)>;

  TableView();
  explicit TableView(const Rect& frame, Style style = Style::Plain);
  ~TableView() override;

  Style style() const { return style_; }
  std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(std::weak_ptr<TableViewDataSource> ds);
  std::shared_ptr<TableViewDelegate> tableDelegate() const { return tableDelegate_.lock(); }
  // Also the scroll view's delegate.
  void setDelegate(std::weak_ptr<TableViewDelegate> d);

  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h);
  double sectionHeaderHeight() const { return sectionHeaderHeight_; }
  void setSectionHeaderHeight(double h) { sectionHeaderHeight_ = h; }
  double sectionFooterHeight() const { return sectionFooterHeight_; }
  void setSectionFooterHeight(double h) { sectionFooterHeight_ = h; }
  // The separators' inset of the cells that set none of their own.
  EdgeInsets separatorInset() const { return separatorInset_; }
  void setSeparatorInset(EdgeInsets e) {
    separatorInset_ = e;
    setNeedsDisplay();
  }
  SeparatorStyle separatorStyle() const { return separatorStyle_; }
  void setSeparatorStyle(SeparatorStyle s) { separatorStyle_ = s; }
  Color separatorColor() const { return separatorColor_; }
  void setSeparatorColor(Color c) { separatorColor_ = c; }
  bool allowsSelection() const { return allowsSelection_; }
  void setAllowsSelection(bool a) { allowsSelection_ = a; }
  std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
  void setTableHeaderView(std::shared_ptr<View> v);
  std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
  void setTableFooterView(std::shared_ptr<View> v);

  // ---- cells
  void registerCellClass(const std::string& identifier, CellFactory factory);
  // A pooled cell, else a new one from the registered factory, else null.
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
  // Never null: without a pool or factory a plain cell is made (and the lapse logged).
  std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier,
                                                                   const IndexPath& ip);

  // ---- data
  void reloadData();
  bool hasPendingReload() const { return needsReload_; }
  int numberOfSections();
  int numberOfRowsInSection(int section);
  Rect rectForRowAtIndexPath(const IndexPath& ip);
  Rect rectForSection(int section);
  Rect rectForHeaderInSection(int section);
  std::optional<IndexPath> indexPathForRowAtPoint(const Point& p);
  std::optional<IndexPath> indexPathForCell(const TableViewCell* cell);
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& ip);
  std::vector<std::shared_ptr<TableViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleRows();
  void scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition pos, bool animated);

  // ---- updates (the data source must already answer the new counts)
  void beginUpdates();
  void endUpdates();
  void insertRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation a);
  void deleteRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation a);
  void reloadRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation a);
  void insertSections(const std::vector<int>& sections, TableViewRowAnimation a);
  void deleteSections(const std::vector<int>& sections, TableViewRowAnimation a);
  void reloadSections(const std::vector<int>& sections, TableViewRowAnimation a);

  // ---- selection and editing
  std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
  void selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated,
                            TableViewScrollPosition pos);
  void deselectRowAtIndexPath(const IndexPath& ip, bool animated);
  // What a tap on the row does: highlight, will-select, select, did-select.
  void tapRowAtIndexPath(const IndexPath& ip);
  // What swiping the row and pressing Delete does. False when the row cannot be edited.
  bool commitDeleteAtIndexPath(const IndexPath& ip);

  void layoutSubviews() override;
  void touchesEnded(const Touches& t) override;

 protected:
  void contentOffsetDidChange() override;

 private:
  struct Section {
    int rows = 0;
    double headerHeight = 0;
    double footerHeight = 0;
    std::vector<double> rowHeights;
    double top = 0;  // y of the header
    std::vector<double> rowTops;
    std::shared_ptr<View> header;
    std::shared_ptr<View> footer;
  };
  void ensureData();
  void reloadNow();
  void computeGeometry();
  void tile();
  void recycle(const IndexPath& ip, const std::shared_ptr<TableViewCell>& cell);
  // Records an update; applies the batch when no beginUpdates is open.
  void noteUpdate(const std::map<int, int>& rowDelta, int sectionDelta);
  void applyUpdates();
  bool validIndexPath(const IndexPath& ip) const;

  Style style_ = Style::Plain;
  std::weak_ptr<TableViewDataSource> dataSource_;
  std::weak_ptr<TableViewDelegate> tableDelegate_;
  double rowHeight_ = 44;
  double sectionHeaderHeight_ = 22;
  double sectionFooterHeight_ = 22;
  SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
  EdgeInsets separatorInset_{0, 15, 0, 0};
  Color separatorColor_ = Color::white(0.78);
  bool allowsSelection_ = true;
  std::shared_ptr<View> tableHeaderView_;
  std::shared_ptr<View> tableFooterView_;
  std::map<std::string, CellFactory> factories_;
  std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
  std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
  std::vector<Section> sections_;
  bool needsReload_ = true;
  bool loaded_ = false;
  bool reloadPosted_ = false;
  int updateDepth_ = 0;
  bool updatePending_ = false;
  std::map<int, int> pendingRowDelta_;
  int pendingSectionDelta_ = 0;
  std::optional<IndexPath> selected_;
  bool tiling_ = false;
  bool needsTile_ = false;
  CancelToken tableToken_;
};

}  // namespace platform
