// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// What a file-layer operation that may fail answers: Result<T> holds the
// value it gives or the system's reason why there is none; an operation
// that gives no value answers a plain std::error_code, empty on success.
// Reasons are error numbers in the generic category, so that they compare
// equal to std::errc values and to each other wherever they come from.
#pragma once

#include <cassert>
#include <optional>
#include <system_error>
#include <utility>

namespace k2n {

// The reason of an error number (errno).
inline std::error_code ErrorOf(int number) {
  return {number, std::generic_category()};
}

template <class T>
class [[nodiscard]] Result {
 public:
  // Implicit both ways, so that an operation answers either as it stands.
  Result(T value) : value_(std::move(value)) {}
  Result(std::error_code error) : error_(error) { assert(error); }
  Result(std::errc error) : Result(std::make_error_code(error)) {}

  explicit operator bool() const { return value_.has_value(); }
  // Empty when there is a value.
  const std::error_code& Error() const { return error_; }

  T& operator*() {
    assert(value_);
    return *value_;
  }
  const T& operator*() const {
    assert(value_);
    return *value_;
  }
  T* operator->() { return &**this; }
  const T* operator->() const { return &**this; }

 private:
  std::optional<T> value_;
  std::error_code error_;
};

}  // namespace k2n
