/*
 * Lays out a scrolling list of rows grouped into sections. TableView asks its data source for
 * section and row counts and its delegate for heights and header or footer views, and caches each
 * section's top and row heights in sections_. Every query goes through ensureData, which reloads
 * when a reload is pending or nothing has loaded yet. reloadNow recycles the shown cells and
 * rebuilds the geometry, and tile then makes or reuses cells only for rows that meet the bounds,
 * keyed by IndexPath in visible_. Cells that leave the screen go to pool_ by reuse identifier, and
 * TableViewCell lays out its labels, image, accessory and backgrounds inside a content view.
 */
#include "Platform/ui/table_view.h"

#include <algorithm>

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/graphics/drawing_context.h"

namespace platform {

// ---------------------------------------------------------------- TableViewCell

TableViewCell::TableViewCell() : TableViewCell(Rect{0, 0, 320, 44}) {}

// The default constructor also lands here, leaving the style Default and the reuse identifier
// empty, so recycle drops such a cell instead of pooling it.
TableViewCell::TableViewCell(const Rect& frame) : View(frame) { setupCell(); }

// A cell made this way carries its identifier, so recycle can pool it; the 320 by 44 frame is only
// a starting size that the table resets when it places the cell.
TableViewCell::TableViewCell(Style style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), reuseIdentifier_(std::move(reuseIdentifier)), style_(style) {
  setupCell();
}

// Every constructor runs this, so each cell gets the white background and a content view that
// starts at its bounds and stretches with it.
void TableViewCell::setupCell() {
  setBackgroundColor(Color::white());
  contentView_ = std::make_shared<View>(bounds());
  contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  contentView_->setOpaque(false);
  // The content view joins the cell when the cell is first laid out or asked for its subviews'
  // tree (it cannot be attached from the constructor); see layoutSubviews.
}

// contentAttached_ makes the insert happen once. An expired weak_from_this means no shared_ptr
// owns the cell yet, as inside a constructor, so the attach waits. The const_cast lets this hook,
// reached from const accessors such as contentView(), change the view tree.
void TableViewCell::willAccessSubviews() const {
  if (contentAttached_ || weak_from_this().expired()) return;
  contentAttached_ = true;
  auto self = const_cast<TableViewCell*>(this);
  self->insertSubview(contentView_, 0);
}

// Falls back in order: the cell's own inset, then its live table's, then a fixed 15-point left
// inset when it has no table.
EdgeInsets TableViewCell::separatorInset() const {
  if (separatorInset_) return *separatorInset_;
  if (auto t = table_.lock()) return t->separatorInset();
  return {0, 15, 0, 0};
}

std::shared_ptr<TableView> TableViewCell::tableView() const { return table_.lock(); }

// Created hidden. layoutSubviews unhides it only once it holds non-empty text, and setNeedsLayout
// makes sure that pass comes.
std::shared_ptr<Label> TableViewCell::textLabel() {
  if (!textLabel_) {
    textLabel_ = std::make_shared<Label>();
    textLabel_->setFont(Font::systemFont(kLabelFontSize));
    textLabel_->setHidden(true);
    contentView_->addSubview(textLabel_);
    setNeedsLayout();
  }
  return textLabel_;
}

// Font and colour are fixed from the style when the label is made: Subtitle gets a 12-point font
// and Value1 gets gray text.
std::shared_ptr<Label> TableViewCell::detailTextLabel() {
  if (!detailTextLabel_) {
    detailTextLabel_ = std::make_shared<Label>();
    detailTextLabel_->setFont(Font::systemFont(style_ == Style::Subtitle ? 12 : kLabelFontSize));
    detailTextLabel_->setTextColor(style_ == Style::Value1 ? Color::gray() : Color::black());
    detailTextLabel_->setHidden(true);
    contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
  }
  return detailTextLabel_;
}

// layoutSubviews places the image view only while it holds an image; otherwise it gets an empty
// frame.
std::shared_ptr<ImageView> TableViewCell::imageView() {
  if (!imageView_) {
    imageView_ = std::make_shared<ImageView>();
    contentView_->addSubview(imageView_);
    setNeedsLayout();
  }
  return imageView_;
}

// The old view is detached at once. The new one is not added here; layoutSubviews inserts it at
// the bottom, checking its superview on each pass.
void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
  if (backgroundView_) backgroundView_->removeFromSuperview();
  backgroundView_ = std::move(v);
  setNeedsLayout();
}

// The view is attached only while the cell shows as selected or highlighted; layoutSubviews adds
// or removes it.
void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> v) {
  if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
  selectedBackgroundView_ = std::move(v);
  setNeedsLayout();
}

// The type changes both the layout, through the 33 points reserved for a drawn mark, and the mark
// that drawRect paints, so both passes are requested.
void TableViewCell::setAccessoryType(AccessoryType t) {
  accessoryType_ = t;
  setNeedsLayout();
  setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(v);
  setNeedsLayout();
}

// Only records the flag. The look changes on the next draw and layout pass, which shows or drops
// the selected background.
void TableViewCell::setSelected(bool selected, bool animated) {
  selected_ = selected;
  setNeedsDisplay();
  setNeedsLayout();
}

// The highlight is passed at once to whichever labels exist; the cell's own fill waits for
// drawRect.
void TableViewCell::setHighlighted(bool highlighted, bool animated) {
  highlighted_ = highlighted;
  for (auto* l : {textLabel_.get(), detailTextLabel_.get()})
    if (l) l->setHighlighted(highlighted);
  setNeedsDisplay();
  setNeedsLayout();
}

// Clears only the selection state. Text, image and accessory stay from the previous row, so the
// data source must set them again.
void TableViewCell::prepareForReuse() {
  selected_ = false;
  highlighted_ = false;
}

// Order matters. The backgrounds go in at the bottom first, then the content view is attached,
// then the accessory takes its width off the right edge, and last the image and labels are laid
// out in the narrowed content view.
void TableViewCell::layoutSubviews() {
  Rect b = bounds();
  if (backgroundView_) {
    if (backgroundView_->superview().get() != this) insertSubview(backgroundView_, 0);
    backgroundView_->setFrame(b);
  }
  // A highlight shows the same as a selection unless the style is None; drawRect makes the same
  // test.
  bool showSelected = (selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None;
  if (selectedBackgroundView_) {
    if (showSelected && selectedBackgroundView_->superview().get() != this)
      insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    if (!showSelected) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_->setFrame(b);
  }
  willAccessSubviews();
  double accessoryWidth = 0;
  if (accessoryView_) {
    if (accessoryView_->superview().get() != this) addSubview(accessoryView_);
    Rect af = accessoryView_->frame();
    // The accessory reserves its own width plus a 15-point right margin. Example: a 24-point-wide
    // view on a 320-point cell sits at x = 281, and the content view becomes 320 - 39 = 281 wide.
    accessoryWidth = af.width() + 15;
    accessoryView_->setFrame(
        {b.width() - af.width() - 15, (b.height() - af.height()) / 2, af.width(), af.height()});
  } else if (accessoryType_ != AccessoryType::None) {
    // A drawn mark with no accessory view reserves a fixed 33 points.
    accessoryWidth = 33;
  }
  contentView_->setFrame({0, 0, b.width() - accessoryWidth, b.height()});

  Rect c = contentView_->bounds();
  double x = 15;
  // The image is scaled to fit the content height and keeps its aspect ratio. Example: a 60x30
  // image in a 44-point row stays 30 high and 60 wide, so the text starts at 15 + 60 + 15 = 90. An
  // image with zero height gets zero width.
  if (imageView_ && imageView_->image()) {
    Size is = imageView_->image()->size();
    double h = std::min(is.height, c.height());
    double w = is.height > 0 ? is.width * h / is.height : 0;
    imageView_->setFrame({15, (c.height() - h) / 2, w, h});
    x = 15 + w + 15;
  } else if (imageView_) {
    imageView_->setFrame({});
  }
  bool hasText = textLabel_ && !textLabel_->text().empty();
  bool hasDetail = detailTextLabel_ && !detailTextLabel_->text().empty();
  if (textLabel_) textLabel_->setHidden(!hasText);
  if (detailTextLabel_) detailTextLabel_->setHidden(!hasDetail);
  // The text width is what remains after the starting x and a 15-point right margin, and it never
  // goes below zero.
  double w = std::max(0.0, c.width() - x - 15);
  // Subtitle stacks the title over the detail and centres the pair vertically; a missing title
  // takes no height.
  if (style_ == Style::Subtitle && hasDetail) {
    double th = hasText ? textLabel_->sizeThatFits({w, 0}).height : 0;
    double dh = detailTextLabel_->sizeThatFits({w, 0}).height;
    double top = (c.height() - th - dh) / 2;
    if (textLabel_) textLabel_->setFrame({x, top, w, th});
    detailTextLabel_->setFrame({x, top + th, w, dh});
  } else if ((style_ == Style::Value1 || style_ == Style::Value2) && hasDetail) {
    double dw = std::min(w / 2, detailTextLabel_->sizeThatFits({0, 0}).width);
    detailTextLabel_->setTextAlignment(TextAlignment::Right);
    detailTextLabel_->setFrame({c.width() - 15 - dw, 0, dw, c.height()});
    if (textLabel_) textLabel_->setFrame({x, 0, std::max(0.0, w - dw - 8), c.height()});
  } else {
    if (textLabel_) textLabel_->setFrame({x, 0, w, c.height()});
    if (detailTextLabel_) detailTextLabel_->setFrame({});
  }
}

// The built-in selection fill is drawn only when no selected background view supplies one. Blue
// uses a translucent blue and the other styles a light gray.
void TableViewCell::drawRect(DrawingContext& ctx, const Rect& rect) {
  Rect b = bounds();
  bool showSelected = (selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None;
  if (showSelected && !selectedBackgroundView_) {
    ctx.setFillColor(selectionStyle_ == SelectionStyle::Blue ? Color::rgb255(0, 122, 255, 0.25)
                                                             : Color::white(0.85));
    ctx.fillRect(b);
  }
  // Accessory marks.
  double cx = b.width() - 20, cy = b.height() / 2;
  // The mark's centre is 20 points in from the right edge at mid-height. The stroke settings are
  // saved and then restored, so the separator below draws with the context's earlier state.
  ctx.save();
  ctx.setLineWidth(2);
  ctx.setLineCap(LineCap::Round);
  ctx.setLineJoin(LineJoin::Round);
  ctx.beginPath();
  switch (accessoryType_) {
    // Both disclosure types draw the same gray chevron, 12 points tall.
    case AccessoryType::DisclosureIndicator:
    case AccessoryType::DetailDisclosureButton:
      ctx.setStrokeColor(Color::white(0.78));
      ctx.moveTo(cx - 3, cy - 6);
      ctx.lineTo(cx + 3, cy);
      ctx.lineTo(cx - 3, cy + 6);
      ctx.strokePath();
      break;
    case AccessoryType::Checkmark:
      ctx.setStrokeColor(tintColor());
      ctx.moveTo(cx - 6, cy);
      ctx.lineTo(cx - 2, cy + 5);
      ctx.lineTo(cx + 6, cy - 6);
      ctx.strokePath();
      break;
    default:
      break;
  }
  ctx.restore();
  // The separator is a half-point line along the bottom edge, running from the inset's left to the
  // inset's right. It is drawn only when the cell has a live table set to SingleLine.
  auto table = table_.lock();
  if (table && table->separatorStyle() == TableView::SeparatorStyle::SingleLine) {
    ctx.setFillColor(table->separatorColor());
    const EdgeInsets inset = separatorInset();
    ctx.fillRect({inset.left, b.height() - 0.5, b.width() - inset.left - inset.right, 0.5});
  }
}

// Joins the title and the detail with one space, or gives either alone when the other is empty.
std::string TableViewCell::displayedText() const {
  std::string t = textLabel_ ? textLabel_->text() : std::string();
  if (detailTextLabel_ && !detailTextLabel_->text().empty())
    t += (t.empty() ? "" : " ") + detailTextLabel_->text();
  return t;
}

// Highlights on touch-down only when the table allows selection, the style is not None, the table
// is showing this cell, and the delegate, if there is one, agrees. The table's touchesEnded
// decides the selection itself.
void TableViewCell::touchesBegan(const Touches& t) {
  auto table = table_.lock();
  if (table && table->allowsSelection() && selectionStyle_ != SelectionStyle::None) {
    auto ip = table->indexPathForCell(this);
    auto d = table->tableDelegate();
    if (ip && (!d || d->shouldHighlightRowAtIndexPath(*table, *ip))) setHighlighted(true);
  }
  View::touchesBegan(t);
}

// The highlight is cleared whenever a touch ends or is cancelled, whether or not it was set.
void TableViewCell::touchesEnded(const Touches& t) {
  setHighlighted(false);
  View::touchesEnded(t);
}

void TableViewCell::touchesCancelled(const Touches& t) {
  setHighlighted(false);
  View::touchesCancelled(t);
}

// ---------------------------------------------------------------- TableView

TableView::TableView() : TableView(Rect{}) {}

// Plain tables get 22-point headers and no footer height. Grouped tables keep the member defaults
// of 22 points for both.
TableView::TableView(const Rect& frame, Style style) : ScrollView(frame), style_(style) {
  setAlwaysBounceVertical(true);
  setBackgroundColor(style == Style::Grouped ? Color::rgb255(239, 239, 244) : Color::white());
  if (style == Style::Plain) {
    sectionHeaderHeight_ = 22;
    sectionFooterHeight_ = 0;
  }
}

TableView::~TableView() = default;

// The table holds the data source weakly, so the caller must keep it alive. Setting it schedules a
// reload instead of asking the data source at once.
void TableView::setDataSource(std::weak_ptr<TableViewDataSource> ds) {
  dataSource_ = std::move(ds);
  reloadData();
}

// The same object also serves as the scroll view's delegate, upcast to its ScrollViewDelegate
// base. A null or expired delegate clears both roles.
void TableView::setDelegate(std::weak_ptr<TableViewDelegate> d) {
  tableDelegate_ = d;
  std::weak_ptr<ScrollViewDelegate> sd;
  if (auto locked = d.lock()) sd = std::static_pointer_cast<ScrollViewDelegate>(locked);
  ScrollView::setDelegate(sd);
  reloadData();
}

// Row tops are worked out ahead in computeGeometry, so a new default height needs a reload.
void TableView::setRowHeight(double h) {
  rowHeight_ = h;
  reloadData();
}

// The header view keeps its own frame height. computeGeometry pins it to the top at full width and
// starts the first section below it.
void TableView::setTableHeaderView(std::shared_ptr<View> v) {
  if (tableHeaderView_) tableHeaderView_->removeFromSuperview();
  tableHeaderView_ = std::move(v);
  if (tableHeaderView_) addSubview(tableHeaderView_);
  reloadData();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
  if (tableFooterView_) tableFooterView_->removeFromSuperview();
  tableFooterView_ = std::move(v);
  if (tableFooterView_) addSubview(tableFooterView_);
  reloadData();
}

// A later registration for the same identifier replaces the earlier factory.
void TableView::registerCellClass(const std::string& identifier, CellFactory factory) {
  factories_[identifier] = std::move(factory);
}

// Each pool is last-in first-out: the most recently recycled cell comes back first, after
// prepareForReuse. Looking up pool_[identifier] makes an empty pool for an identifier not seen
// before.
std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier) {
  auto& pool = pool_[identifier];
  if (!pool.empty()) {
    auto cell = pool.back();
    pool.pop_back();
    cell->prepareForReuse();
    return cell;
  }
  auto it = factories_.find(identifier);
  if (it == factories_.end() || !it->second) return nullptr;
  auto cell = it->second(identifier);
  // Stamping the identifier lets recycle pool the cell later.
  if (cell && cell->reuseIdentifier().empty()) cell->setReuseIdentifier(identifier);
  return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(
    const std::string& identifier, const IndexPath& ip) {
  // Sizes the cell to its row before the data source fills it, so its first layout sees the right
  // width and height. A row with no height leaves the cell's frame as it was.
  auto cell = dequeueReusableCellWithIdentifier(identifier);
  if (!cell) {
    Log("No cell registered for identifier " + identifier + "; using a plain cell");
    cell = std::make_shared<TableViewCell>(TableViewCell::Style::Default, identifier);
  }
  Rect r = rectForRowAtIndexPath(ip);
  if (r.height() > 0) cell->setFrame({0, 0, bounds().width(), r.height()});
  return cell;
}

// Repeated calls are merged: the flag marks the data stale, and at most one run-loop task waits at
// a time. If a layout pass or any query through ensureData reloads first, the posted task finds
// needsReload_ cleared and does nothing.
void TableView::reloadData() {
  needsReload_ = true;
  setNeedsLayout();
  if (reloadPosted_) return;
  reloadPosted_ = true;
  // The next turn of the main loop performs the reload when no layout pass came first.
  RunLoop::main().post(tableToken_.wrap([this] {
    reloadPosted_ = false;
    if (needsReload_) layoutIfNeeded();
  }));
}

// Every query passes through this gate. It reloads when a reload is pending or the table has never
// loaded, so counts and rects are current before they are used.
void TableView::ensureData() {
  if (needsReload_ || !loaded_) reloadNow();
}

void TableView::reloadNow() {
  // keep holds a strong reference so the table outlives the delegate and data source callbacks
  // made during the reload.
  auto keep = shared_from_this();
  needsReload_ = false;
  loaded_ = true;
  // Every shown cell goes back to its pool.
  auto shown = visible_;
  visible_.clear();
  for (auto& [ip, cell] : shown) recycle(ip, cell);
  for (auto& s : sections_) {
    if (s.header) s.header->removeFromSuperview();
    if (s.footer) s.footer->removeFromSuperview();
  }
  sections_.clear();
  auto ds = dataSource_.lock();
  if (ds) {
    // Negative counts from the data source are treated as zero.
    int n = std::max(0, ds->numberOfSectionsInTableView(*this));
    sections_.resize(std::size_t(n));
    for (int s = 0; s < n; ++s)
      sections_[std::size_t(s)].rows = std::max(0, ds->numberOfRowsInSection(*this, s));
  }
  // A selection that no longer exists under the new counts is dropped.
  if (selected_ && !validIndexPath(*selected_)) selected_.reset();
  computeGeometry();
  // No cells are made here. needsTile_ makes the next tile, or any cell query, make them.
  needsTile_ = true;
}

// Walks downward, adding to y: the table header, then for each section its header, each row and
// its footer, then the table footer; the total becomes the content height. Example: a 20-point
// table header and one titled Plain section with two 44-point rows and no footer put the rows at
// 42 and 86, for a content height of 130.
void TableView::computeGeometry() {
  auto ds = dataSource_.lock();
  auto d = tableDelegate_.lock();
  double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
  for (int s = 0; s < int(sections_.size()); ++s) {
    auto& sec = sections_[std::size_t(s)];
    sec.top = y;
    std::optional<double> hh = d ? d->heightForHeaderInSection(*this, s) : std::nullopt;
    // The delegate's header view is asked for first and stored in sec.header along the way. A
    // data-source title also counts as content when the delegate gives no view.
    bool hasHeaderContent = (d && (sec.header = d->viewForHeaderInSection(*this, s))) ||
                            (ds && ds->titleForHeaderInSection(*this, s));
    // Without a delegate view, a title becomes a default bar: light gray, sectionHeaderHeight_
    // tall, with a bold 14-point label inset 15 points on each side. The bar is built again on
    // every geometry pass.
    if (!sec.header && ds) {
      if (auto title = ds->titleForHeaderInSection(*this, s)) {
        auto bar = std::make_shared<View>(Rect{0, 0, bounds().width(), sectionHeaderHeight_});
        bar->setBackgroundColor(Color::rgb255(247, 247, 247));
        auto label =
            std::make_shared<Label>(Rect{15, 0, bounds().width() - 30, sectionHeaderHeight_});
        label->setText(*title);
        label->setFont(Font::boldSystemFont(14));
        label->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        bar->addSubview(label);
        sec.header = bar;
      }
    }
    // A height from the delegate wins, floored at zero. Otherwise a section with a header view or
    // title gets sectionHeaderHeight_ and one without gets none.
    sec.headerHeight = hh ? std::max(0.0, *hh) : (hasHeaderContent ? sectionHeaderHeight_ : 0);
    y += sec.headerHeight;
    sec.rowHeights.assign(std::size_t(sec.rows), rowHeight_);
    sec.rowTops.assign(std::size_t(sec.rows), 0);
    for (int r = 0; r < sec.rows; ++r) {
      double h = rowHeight_;
      if (d)
        if (auto dh = d->heightForRowAtIndexPath(*this, {s, r})) h = std::max(0.0, *dh);
      sec.rowHeights[std::size_t(r)] = h;
      sec.rowTops[std::size_t(r)] = y;
      y += h;
    }
    sec.footer = d ? d->viewForFooterInSection(*this, s) : nullptr;
    std::optional<double> fh = d ? d->heightForFooterInSection(*this, s) : std::nullopt;
    // Footers come only from the delegate. With no height answer, a footer view gets
    // sectionFooterHeight_, and a section without one gets zero.
    sec.footerHeight = fh ? std::max(0.0, *fh) : (sec.footer ? sectionFooterHeight_ : 0);
    y += sec.footerHeight;
  }
  if (tableHeaderView_) {
    Rect f = tableHeaderView_->frame();
    tableHeaderView_->setFrame({0, 0, bounds().width(), f.height()});
  }
  if (tableFooterView_) {
    Rect f = tableFooterView_->frame();
    tableFooterView_->setFrame({0, y, bounds().width(), f.height()});
    y += f.height();
  }
  setContentSize({bounds().width(), y});
  // Content that shrank under the part shown (rows deleted, a shorter reload) brings the list
  // back within its range, as the phone's tables do, unless a finger or a glide moves it.
  if (!isTracking() && !isDragging() && !isDecelerating()) {
    const Point o = contentOffset();
    const double maxY = maximumContentOffset().y;
    if (o.y > maxY) setContentOffset({o.x, maxY});
  }
}

// Checks against the counts from the last reload, not against the data source.
bool TableView::validIndexPath(const IndexPath& ip) const {
  return ip.section >= 0 && ip.section < int(sections_.size()) && ip.row >= 0 &&
         ip.row < sections_[std::size_t(ip.section)].rows;
}

// The cell is unhighlighted and the delegate told before it is pooled. A cell with an empty reuse
// identifier is dropped instead of pooled.
void TableView::recycle(const IndexPath& ip, const std::shared_ptr<TableViewCell>& cell) {
  cell->removeFromSuperview();
  cell->setHighlighted(false);
  if (auto d = tableDelegate_.lock()) d->didEndDisplayingCell(*this, *cell, ip);
  if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

// tiling_ stops re-entry when adding subviews or delegate callbacks set off layout or offset
// changes. The work runs in two passes: first it recycles cells whose row is gone or off screen,
// then it checks each section's header, rows and footer against the bounds.
void TableView::tile() {
  if (tiling_) return;
  tiling_ = true;
  needsTile_ = false;
  auto keep = shared_from_this();
  // The bounds' origin is the content offset, so vis is the part of the content now on screen.
  Rect vis = bounds();
  double width = vis.width();
  // Rows that left the visible area go back to their pools.
  for (auto it = visible_.begin(); it != visible_.end();) {
    Rect r = validIndexPath(it->first) ? rectForRowAtIndexPath(it->first) : Rect{};
    if (!validIndexPath(it->first) || !r.intersects(vis)) {
      auto ip = it->first;
      auto cell = it->second;
      it = visible_.erase(it);
      recycle(ip, cell);
    } else {
      ++it;
    }
  }
  auto ds = dataSource_.lock();
  for (int s = 0; s < int(sections_.size()); ++s) {
    auto& sec = sections_[std::size_t(s)];
    if (sec.header) {
      Rect hr{0, sec.top, width, sec.headerHeight};
      if (hr.intersects(vis) && sec.headerHeight > 0) {
        sec.header->setFrame(hr);
        if (sec.header->superview().get() != this) addSubview(sec.header);
      } else {
        sec.header->removeFromSuperview();
      }
    }
    for (int r = 0; r < sec.rows; ++r) {
      double top = sec.rowTops[std::size_t(r)], h = sec.rowHeights[std::size_t(r)];
      // Rows run in increasing y, so rows above the screen are skipped and the first row below it
      // ends this section's loop.
      if (top + h <= vis.minY()) continue;
      if (top >= vis.maxY()) break;
      if (h <= 0) continue;
      IndexPath ip{s, r};
      auto found = visible_.find(ip);
      std::shared_ptr<TableViewCell> cell;
      if (found != visible_.end()) {
        cell = found->second;
      } else {
        // Without a data source no new cells are made, but the ones already shown are still
        // placed.
        if (!ds) continue;
        cell = ds->cellForRowAtIndexPath(*this, ip);
        if (!cell) {
          Log("The table's data source gave no cell; showing an empty one");
          cell = std::make_shared<TableViewCell>();
        }
        // The back-pointer lets the cell find its table for separators, highlighting and index
        // lookup. Inserting at index 0 keeps cells beneath headers and footers, which are added on
        // top.
        cell->table_ = std::static_pointer_cast<TableView>(shared_from_this());
        visible_[ip] = cell;
        cell->setFrame({0, top, width, h});
        // The selection state is applied whenever a cell is shown, so a reused cell does not carry
        // another row's selection.
        cell->setSelected(selected_ == ip);
        if (auto d = tableDelegate_.lock()) d->willDisplayCell(*this, *cell, ip);
        insertSubview(cell, 0);
      }
      // Cells already shown are placed again on each pass, because row tops can shift after an
      // update.
      cell->setFrame({0, top, width, h});
    }
    if (sec.footer) {
      // A footer sits just below the last row, or below the header when the section is empty.
      double fy =
          sec.rows > 0 ? sec.rowTops.back() + sec.rowHeights.back() : sec.top + sec.headerHeight;
      Rect fr{0, fy, width, sec.footerHeight};
      if (fr.intersects(vis) && sec.footerHeight > 0) {
        sec.footer->setFrame(fr);
        if (sec.footer->superview().get() != this) addSubview(sec.footer);
      } else {
        sec.footer->removeFromSuperview();
      }
    }
  }
  tiling_ = false;
}

// Scroll view layout runs first, then any pending reload, then tiling against the current bounds.
void TableView::layoutSubviews() {
  ScrollView::layoutSubviews();
  ensureData();
  tile();
}

// Scrolling tiles only when the data is loaded and current; while a reload is pending, tiling
// waits for layoutSubviews.
void TableView::contentOffsetDidChange() {
  if (loaded_ && !needsReload_) tile();
}

int TableView::numberOfSections() {
  ensureData();
  return int(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
  ensureData();
  if (section < 0 || section >= int(sections_.size())) return 0;
  return sections_[std::size_t(section)].rows;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
  ensureData();
  if (!validIndexPath(ip)) return {};
  auto& sec = sections_[std::size_t(ip.section)];
  return {0, sec.rowTops[std::size_t(ip.row)], bounds().width(),
          sec.rowHeights[std::size_t(ip.row)]};
}

Rect TableView::rectForHeaderInSection(int section) {
  ensureData();
  if (section < 0 || section >= int(sections_.size())) return {};
  auto& sec = sections_[std::size_t(section)];
  return {0, sec.top, bounds().width(), sec.headerHeight};
}

Rect TableView::rectForSection(int section) {
  ensureData();
  if (section < 0 || section >= int(sections_.size())) return {};
  auto& sec = sections_[std::size_t(section)];
  double h = sec.headerHeight + sec.footerHeight;
  for (double rh : sec.rowHeights) h += rh;
  return {0, sec.top, bounds().width(), h};
}

// Scans every row in turn. A point in a header, a footer or past the content returns nullopt.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(const Point& p) {
  ensureData();
  for (int s = 0; s < int(sections_.size()); ++s) {
    auto& sec = sections_[std::size_t(s)];
    for (int r = 0; r < sec.rows; ++r) {
      double top = sec.rowTops[std::size_t(r)];
      if (p.y >= top && p.y < top + sec.rowHeights[std::size_t(r)]) return IndexPath{s, r};
    }
  }
  return std::nullopt;
}

// Finds only cells shown now. A pending tile runs first, so a cell shown after a just-finished
// reload can be found.
std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) {
  ensureData();
  if (needsTile_) tile();
  for (auto& [ip, c] : visible_)
    if (c.get() == cell) return ip;
  return std::nullopt;
}

// Gives null for rows off screen, because only visible rows have cells.
std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) {
  ensureData();
  if (needsTile_) tile();
  auto it = visible_.find(ip);
  return it == visible_.end() ? nullptr : it->second;
}

// The order is section, then row, because visible_ is an ordered map keyed by IndexPath.
std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
  ensureData();
  if (needsTile_) tile();
  std::vector<std::shared_ptr<TableViewCell>> out;
  for (auto& [ip, c] : visible_) out.push_back(c);
  return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
  ensureData();
  if (needsTile_) tile();
  std::vector<IndexPath> out;
  for (auto& [ip, c] : visible_) out.push_back(ip);
  return out;
}

// Returns early only for an invalid path; a valid zero-height row still scrolls. The target offset
// is clamped to the scroll range. Example: with bounds 400 tall, Middle for a row spanning 1000 to
// 1044 aims at 1022 - 200 = 822.
void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition pos,
                                       bool animated) {
  Rect r = rectForRowAtIndexPath(ip);
  if (r.isEmpty() && !validIndexPath(ip)) return;
  Rect b = bounds();
  double y = b.y();
  switch (pos) {
    case TableViewScrollPosition::Top:
      y = r.y();
      break;
    case TableViewScrollPosition::Middle:
      y = r.midY() - b.height() / 2;
      break;
    case TableViewScrollPosition::Bottom:
      y = r.maxY() - b.height();
      break;
    // None scrolls the least distance that shows the whole row, and does not scroll at all if the
    // row is already fully on screen.
    case TableViewScrollPosition::None:
      if (r.y() < b.y())
        y = r.y();
      else if (r.maxY() > b.maxY())
        y = r.maxY() - b.height();
      break;
  }
  Point mn = minimumContentOffset(), mx = maximumContentOffset();
  setContentOffset({b.x(), std::clamp(y, mn.y, mx.y)}, animated);
}

// Loads the data first, so the counts that applyUpdates records are the ones from before the
// caller changes its model. Nested calls only raise the depth.
void TableView::beginUpdates() {
  ensureData();
  updateDepth_++;
}

// An extra endUpdates is ignored. Only the outermost one applies the batch, and only when some
// update was noted.
void TableView::endUpdates() {
  if (updateDepth_ == 0) return;
  if (--updateDepth_ == 0 && updatePending_) applyUpdates();
}

// Deltas add up per section across a batch. Outside a batch each call is applied at once.
void TableView::noteUpdate(const std::map<int, int>& rowDelta, int sectionDelta) {
  ensureData();
  for (auto& [s, d] : rowDelta) pendingRowDelta_[s] += d;
  pendingSectionDelta_ += sectionDelta;
  updatePending_ = true;
  if (updateDepth_ == 0) applyUpdates();
}

// The pending deltas are taken and cleared before reloading, so an update noted during reloadNow
// starts a new batch. Row counts are checked only when the section count did not change. Example:
// 3 rows in section 0 plus one insert must reload as 4.
void TableView::applyUpdates() {
  std::vector<int> oldRows;
  for (auto& s : sections_) oldRows.push_back(s.rows);
  auto rowDelta = std::move(pendingRowDelta_);
  int sectionDelta = pendingSectionDelta_;
  pendingRowDelta_.clear();
  pendingSectionDelta_ = 0;
  updatePending_ = false;
  reloadNow();
  // The data source must agree with the update; the phone stops the program when it does not,
  // here the table simply shows what the data source says and the lapse is logged.
  bool consistent = int(sections_.size()) == int(oldRows.size()) + sectionDelta;
  if (consistent && sectionDelta == 0)
    for (std::size_t s = 0; s < oldRows.size(); ++s) {
      // A section missing from the delta map is expected to keep its count.
      int delta = rowDelta.count(int(s)) ? rowDelta[int(s)] : 0;
      if (sections_[s].rows != oldRows[s] + delta) consistent = false;
    }
  if (!consistent) Log("Table update does not match the data source's counts; reloaded instead");
  tile();
}

// Each path adds one to its section's expected row count.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation) {
  std::map<int, int> d;
  for (auto& ip : ips) d[ip.section]++;
  noteUpdate(d, 0);
}

// Each path takes one from its section's expected count, and deleting the selected row clears the
// selection.
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation) {
  std::map<int, int> d;
  for (auto& ip : ips) {
    d[ip.section]--;
    if (selected_ == ip) selected_.reset();
  }
  noteUpdate(d, 0);
}

// Counts as an update with no expected change, which reloads every row.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>&, TableViewRowAnimation) {
  noteUpdate({}, 0);
}

// Adds the number of sections given to the expected section count.
void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation) {
  noteUpdate({}, int(sections.size()));
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation) {
  noteUpdate({}, -int(sections.size()));
}

void TableView::reloadSections(const std::vector<int>&, TableViewRowAnimation) {
  noteUpdate({}, 0);
}

// Clears any current selection first, so at most one row is selected; a null or invalid path
// leaves none. Off-screen rows have no cell to update, and tile applies selected_ when they
// appear.
void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated,
                                     TableViewScrollPosition pos) {
  if (selected_) {
    if (auto c = cellForRowAtIndexPath(*selected_)) c->setSelected(false, animated);
  }
  selected_.reset();
  if (!ip || !validIndexPath(*ip)) return;
  selected_ = ip;
  if (auto c = cellForRowAtIndexPath(*ip)) c->setSelected(true, animated);
  if (pos != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, pos, animated);
}

// Does nothing unless the path is the current selection.
void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
  if (selected_ != ip) return;
  selected_.reset();
  if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

// keep holds the table through the delegate callbacks. The delegate may send the selection to
// another row or cancel it. A different row that was selected is deselected and reported before
// the new one is selected and reported, and tapping the selected row again still sends didSelect.
void TableView::tapRowAtIndexPath(const IndexPath& ip) {
  ensureData();
  if (!allowsSelection_ || !validIndexPath(ip)) return;
  auto keep = shared_from_this();
  auto d = tableDelegate_.lock();
  std::optional<IndexPath> target =
      d ? d->willSelectRowAtIndexPath(*this, ip) : std::optional<IndexPath>(ip);
  if (!target || !validIndexPath(*target)) return;
  if (selected_ && *selected_ != *target) {
    auto old = *selected_;
    deselectRowAtIndexPath(old, false);
    if (d) d->didDeselectRowAtIndexPath(*this, old);
  }
  selectRowAtIndexPath(*target, false, TableViewScrollPosition::None);
  if (d) d->didSelectRowAtIndexPath(*this, *target);
}

// The table does not remove the row itself: the data source's commitEditingStyle must change its
// model and then call deleteRowsAtIndexPaths or reloadData.
bool TableView::commitDeleteAtIndexPath(const IndexPath& ip) {
  ensureData();
  auto ds = dataSource_.lock();
  if (!ds || !validIndexPath(ip) || !ds->canEditRowAtIndexPath(*this, ip)) return false;
  auto keep = shared_from_this();
  ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
  return true;
}

// Finds the row from the first touch's location in content coordinates; a touch outside every row
// does nothing. tapRowAtIndexPath checks whether selection is allowed.
void TableView::touchesEnded(const Touches& t) {
  if (t.empty()) return;
  Point p = t.front().locationInView(this);
  auto ip = indexPathForRowAtPoint(p);
  if (!ip) return;
  auto cell = cellForRowAtIndexPath(*ip);
  if (cell && cell->selectionStyle() == TableViewCell::SelectionStyle::None && !allowsSelection_)
    return;
  tapRowAtIndexPath(*ip);
}

}  // namespace platform
