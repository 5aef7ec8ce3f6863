// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The window's lists: one entry chosen at a time, the focus always drawn,
// and the keys and clicks of a classic list box.
#pragma once

#include <QListWidget>
#include <QStringList>

namespace k2n::window {

class ListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr);

  // Replaces the entries, each with its tooltip (its whole text where
  // none is given), and shows the top of the list from its left edge.
  void Fill(const QStringList& entries, const QStringList& toolTips = {});
  // The row of the selected entry; -1 when none is.
  int SelectedRow() const;
  // Whether the entry's text shows whole in its row, uncut.
  bool ShowsWhole(int row) const;

 protected:
  // With no current entry, the first navigation key starts from the top:
  // End goes to the last entry, Page Down a page down, every other key to
  // the first entry.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  // A click or key never takes the selection away: Ctrl+click and
  // Ctrl+Space on the chosen entry and clicks below the last entry keep it.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  // Left and Right scroll a list that scrolls sideways.
  void keyPressEvent(QKeyEvent* event) override;
  // The entry reached with the focus on the list shows its whole text in
  // a tooltip where its row cuts it.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  // Paints the focus frame in the ring around the rows, where scrolling the
  // rows never moves it.
  bool event(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ShowWholeText(const QModelIndex& index);
  void UpdateFocusRing();
};

}  // namespace k2n::window
