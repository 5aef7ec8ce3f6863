# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Makes the seeds, then replays them and the kept regression inputs.
execute_process(COMMAND ${SEEDS} ${OUT} RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "could not make the seeds")
endif()
set(inputs ${OUT}/${NAME})
if(EXISTS ${REGRESSIONS})
  list(APPEND inputs ${REGRESSIONS})
endif()
execute_process(COMMAND ${TARGET} ${inputs} RESULT_VARIABLE replayed)
if(NOT replayed EQUAL 0)
  message(FATAL_ERROR "a fuzz input failed")
endif()
