// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Where the window's message boxes go: modal boxes for the user, a
// recording in tests.
#pragma once

#include <QString>

class QWidget;

namespace k2n::window {

struct Message {
  enum class Icon { Information, Warning, Critical };
  Icon icon = Icon::Warning;
  QString caption;
  QString text;
  QString informativeText;  // the file the message concerns
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows the message and returns once the user has dismissed it.
  virtual void Show(QWidget* parent, const Message& message) = 0;
};

// Modal message boxes with an OK button.
class MessageBoxes : public MessageSink {
 public:
  void Show(QWidget* parent, const Message& message) override;
};

}  // namespace k2n::window
