// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// The record conversion read from the record map row by row: the plain form
// that the compiled one is checked against, for tests.
#pragma once

#include "format/big_endian.h"

namespace k2n {

// Converts one source record (596 or 610 bytes) into one 624-byte record as
// ConvertRecord does, reading the record map row by row.
void ConvertRecordRowByRow(Bytes source, bool legacy, MutableBytes dest);

}  // namespace k2n
