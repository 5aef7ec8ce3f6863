// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "list_box.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <algorithm>

namespace k2n::window {
namespace {

// The focus frame: a ring of this width between the list's border and its
// rows, in the highlight colour while the list has the focus.
constexpr int kFocusFrameWidth = 2;
// Sideways scrolling moves by this many average characters per step.
constexpr int kCharactersPerScrollStep = 4;

}  // namespace

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);  // entries come in listing order
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  horizontalScrollBar()->setSingleStep(fontMetrics().averageCharWidth() * kCharactersPerScrollStep);
  setFocusPolicy(Qt::StrongFocus);
  setViewportMargins(kFocusFrameWidth, kFocusFrameWidth, kFocusFrameWidth, kFocusFrameWidth);
}

void ListBox::Fill(const QStringList& entries, const QStringList& toolTips) {
  clear();
  addItems(entries);
  for (int row = 0; row < count(); ++row) {
    QListWidgetItem& entry = *item(row);
    const QString toolTip = row < toolTips.size() ? toolTips.at(row) : entry.text();
    entry.setToolTip(toolTip);
    // A screen reader says the whole text, then what the tooltip adds.
    if (toolTip != entry.text()) entry.setData(Qt::AccessibleDescriptionRole, toolTip);
  }
  // No current entry either, and the view told so: taking the focus would
  // otherwise make the first entry current and the first key skip it.
  setCurrentIndex(QModelIndex());
  executeDelayedItemsLayout();
  scrollToTop();
  horizontalScrollBar()->setValue(0);
}

int ListBox::SelectedRow() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? -1 : row(selected.front());
}

bool ListBox::ShowsWhole(int row) const {
  const QListWidgetItem* entry = item(row);
  if (entry == nullptr) return false;
  // Where the row's text is drawn, as the style lays out an entry, within
  // the part of the row that the rows' area shows.
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  QRect area = visualItemRect(entry);
  area.setLeft(std::max(area.left(), 0));
  area.setRight(std::min(area.right(), viewport()->width() - 1));
  option.rect = area;
  option.text = entry->text();
  option.features |= QStyleOptionViewItem::HasDisplay;
  const QRect textRect = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  return option.fontMetrics.horizontalAdvance(entry->text()) <= textRect.width() - 2 * margin;
}

QModelIndex ListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (currentIndex().isValid() || count() == 0) return QListWidget::moveCursor(action, modifiers);
  switch (action) {
    case MoveEnd:
      return model()->index(count() - 1, 0);
    case MovePageDown: {
      const QModelIndex bottom = indexAt(QPoint(0, viewport()->height() - 1));
      return bottom.isValid() ? bottom : model()->index(count() - 1, 0);
    }
    default:
      return model()->index(0, 0);
  }
}

QItemSelectionModel::SelectionFlags ListBox::selectionCommand(const QModelIndex& index,
                                                              const QEvent* event) const {
  if (!index.isValid()) return QItemSelectionModel::NoUpdate;
  const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
  const bool takesAway =
      command.testFlag(QItemSelectionModel::Deselect) || command.testFlag(QItemSelectionModel::Toggle);
  if (takesAway && selectionModel()->isSelected(index)) return QItemSelectionModel::NoUpdate;
  return command;
}

void ListBox::keyPressEvent(QKeyEvent* event) {
  const bool sideways = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (sideways && plain && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) {
    const bool towardsStart = (event->key() == Qt::Key_Left) == (layoutDirection() == Qt::LeftToRight);
    horizontalScrollBar()->triggerAction(towardsStart ? QAbstractSlider::SliderSingleStepSub
                                                      : QAbstractSlider::SliderSingleStepAdd);
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void ListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListWidget::currentChanged(current, previous);  // scrolls the entry into view
  if (hasFocus()) ShowWholeText(current);
}

void ListBox::ShowWholeText(const QModelIndex& index) {
  if (!index.isValid() || ShowsWhole(index.row())) {
    QToolTip::hideText();
    return;
  }
  const QRect row = visualRect(index);
  QToolTip::showText(viewport()->mapToGlobal(row.bottomLeft()), index.data(Qt::ToolTipRole).toString(),
                     viewport(), row);
}

bool ListBox::event(QEvent* event) {
  const bool handled = QListWidget::event(event);
  if (event->type() == QEvent::Paint) {
    const QRect rows = viewport()->geometry();
    const QRegion ring =
        QRegion(rows.adjusted(-kFocusFrameWidth, -kFocusFrameWidth, kFocusFrameWidth, kFocusFrameWidth)) -
        QRegion(rows);
    QPainter painter(this);
    painter.setClipRegion(ring);
    painter.fillRect(ring.boundingRect(), hasFocus() ? palette().color(QPalette::Active, QPalette::Highlight)
                                                     : palette().color(QPalette::Base));
  }
  return handled;
}

void ListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  UpdateFocusRing();
}

void ListBox::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  UpdateFocusRing();
}

void ListBox::UpdateFocusRing() {
  const QRect rows = viewport()->geometry();
  update(QRegion(rows.adjusted(-kFocusFrameWidth, -kFocusFrameWidth, kFocusFrameWidth, kFocusFrameWidth)) -
         QRegion(rows));
}

}  // namespace k2n::window
