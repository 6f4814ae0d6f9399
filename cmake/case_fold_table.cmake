# Makes the table of Unicode's simple case folding that base/case_fold.cpp
# includes: the mappings of status C (common) and S (simple) from
# CaseFolding.txt of the Unicode Character Database, which Debian's
# unicode-data package installs (scripts/deps). One "{from, to}," line per
# mapping, in the file's order, which is that of the code points. Run with
# -DIN=<CaseFolding.txt> -DOUT=<file>.
file(STRINGS "${IN}" version REGEX "^# CaseFolding-.*\\.txt$" LIMIT_COUNT 1)
file(STRINGS "${IN}" lines REGEX "^[0-9A-F]+; [CS]; [0-9A-F]+;")
list(LENGTH lines count)
# Unicode 15 has 1,454 such mappings, and none has gone since case folding
# became stable; far fewer means the file is not what it should be.
if(count LESS 1000)
  message(FATAL_ERROR "${IN} holds only ${count} simple case foldings")
endif()
string(REGEX REPLACE "^# " "" version "${version}")
set(table "// Unicode's simple case folding (${version}, statuses C and S), made from\n// ${IN} by cmake/case_fold_table.cmake.\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9A-F]+); [CS]; ([0-9A-F]+);" _ "${line}")
  string(APPEND table "{0x${CMAKE_MATCH_1}, 0x${CMAKE_MATCH_2}},\n")
endforeach()
file(WRITE "${OUT}.new" "${table}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
