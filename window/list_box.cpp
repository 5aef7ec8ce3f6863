// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
#include "list_box.h"

#include <QPainter>
#include <QScrollBar>

namespace k2n::window {
namespace {

// The focus frame: drawn inside the list's border in the highlight colour.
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
}

void ListBox::Fill(const QStringList& entries, const QStringList& toolTips) {
  clear();
  addItems(entries);
  for (int row = 0; row < count(); ++row) {
    item(row)->setToolTip(row < toolTips.size() ? toolTips.at(row) : item(row)->text());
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

void ListBox::paintEvent(QPaintEvent* event) {
  QListWidget::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(viewport());
  QPen pen(palette().color(QPalette::Active, QPalette::Highlight));
  pen.setWidth(kFocusFrameWidth);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  const int inset = kFocusFrameWidth / 2;
  painter.drawRect(viewport()->rect().adjusted(inset, inset, -inset, -inset));
}

void ListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  viewport()->update();
}

void ListBox::focusOutEvent(QFocusEvent* event) {
  QListWidget::focusOutEvent(event);
  viewport()->update();
}

}  // namespace k2n::window
