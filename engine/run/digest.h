// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// What a conversion can be asked to do with the bytes it writes, besides
// writing them: digest them as they go, so that the file can be read back
// from its medium later and compared without holding its bytes, or pass
// them on to be compared at once. The hash itself is chosen by the face
// (run/verification.h); the engine only feeds it.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>

#include "format/big_endian.h"

namespace k2n {

// The digest of a file's bytes.
struct Digest {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const Digest&) const = default;
};

// Takes the bytes of one destination file, in order, as they are written.
class WrittenBytes {
 public:
  virtual ~WrittenBytes() = default;
  virtual void Add(Bytes bytes) = 0;
};

// Digests the bytes of one file.
class Digester : public WrittenBytes {
 public:
  virtual Digest Finish() = 0;
};

// Makes a digester for each file written; shared by the threads of a run.
class DigestMaker {
 public:
  virtual ~DigestMaker() = default;
  virtual std::unique_ptr<Digester> Make() const = 0;
};

}  // namespace k2n
