# SPDX-FileCopyrightText: 2026 The K2N developers
# SPDX-License-Identifier: MIT
# Run by cpack once the packages' files are staged, before they are packed:
# removes from each program the .comment and .note sections that strip
# leaves (the compiler's version strings), as Debian's own packaging does.
find_program(K2N_OBJCOPY NAMES objcopy REQUIRED)
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
list(FILTER staged INCLUDE REGEX "/bin/[^/]+$")
if(NOT staged)
  message(FATAL_ERROR "no programs staged in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
foreach(program IN LISTS staged)
  execute_process(COMMAND ${K2N_OBJCOPY} --remove-section=.comment --remove-section=.note ${program}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objcopy could not clean ${program}")
  endif()
endforeach()
