# Usage: cmake -Dsource_dir=DIR -P stated_lines.cmake
# Checks that the program's lines the documents quote are the program's: each quote
# below must stand in its document as its reader reads it (documents.cmake: white
# space and line breaks aside, the man page as shown, the package description of
# cmake/packaging.cmake), and be a line src/dialogue.cpp writes, its count any
# number or N, its limits the values of src/dialogue_limits.hpp. A line changed in
# the program alone fails with each document that quotes it; reword the quote here
# along with the documents.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/documents.cmake)
read_dialogue_limits(${source_dir})

# The lines the program writes, each a statement `out << PIECE << PIECE ... << std::endl;`
# of one source line, a piece a string literal or a name: as regular expressions, a
# limit's name standing for its value and any other name for a count.
file(READ ${source_dir}/src/dialogue.cpp code)
string(REGEX MATCHALL "<< std::endl" ends "${code}")
string(REGEX MATCHALL "out << [^\n;]* << std::endl" statements "${code}")
list(LENGTH ends written)
list(LENGTH statements read)
if(NOT written EQUAL read OR read EQUAL 0)
  message(FATAL_ERROR "src/dialogue.cpp: ${written} lines written, ${read} of them as "
    "`out << ... << std::endl;` on one source line, which ${CMAKE_CURRENT_LIST_FILE} reads")
endif()
set(program_lines "")
foreach(statement IN LISTS statements)
  string(REGEX REPLACE "^out << (.*) << std::endl$" "\\1" pieces "${statement}")
  string(REGEX MATCHALL "\"([^\"\\\\]|\\\\.)*\"|[A-Za-z_][A-Za-z_0-9:]*" pieces "${pieces}")
  set(pattern "")
  foreach(piece IN LISTS pieces)
    if(piece MATCHES "^\"(.*)\"$")
      string(REGEX REPLACE "\\\\(.)" "\\1" piece "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" piece "${piece}")
      string(APPEND pattern "${piece}")
    elseif(piece IN_LIST dialogue_limits)
      string(APPEND pattern "${${piece}}")
    else()
      string(APPEND pattern "([0-9]+|N)")
    endif()
  endforeach()
  list(APPEND program_lines "${pattern}")
endforeach()

# Document | what it quotes: a line, or a run of them (each on a line of its own, an
# answer typed among them marked "> "), @NAME@ standing for a limit's value. No
# semicolons: they would split a row.
set(ask "how many viruses do you want? (answer using digits)")
set(run_of_three "${ask}\n> 3\npreparing to install 3 virus(es)...
Are you sure you want to install 3 virus(es)? (yes or no)\n> yes\ninstalling first virus...
installation complete\ninstallation complete\ninstallation complete\nSuccess!")
set(quotes
  "README.md|Success!"
  "README.md|Have a nice day!"
  "README.md|But I don't have that many viruses :-("
  "doc/virus-installer.1.in|${ask}"
  "doc/virus-installer.1.in|But I don't have that many viruses :-("
  "doc/virus-installer.1.in|preparing to install N virus(es)..."
  "doc/virus-installer.1.in|Are you sure you want to install N virus(es)? (yes or no)"
  "doc/virus-installer.1.in|Have a nice day!"
  "doc/virus-installer.1.in|installing first virus..."
  "doc/virus-installer.1.in|installation complete"
  "doc/virus-installer.1.in|Success!"
  "doc/virus-installer.1.in|only @invalid_allowed@ invalid inputs are allowed"
  "doc/virus-installer.1.in|${run_of_three}"
  "doc/README-windows.txt.in|Success!"
  "doc/README-windows.txt.in|Have a nice day!"
  "doc/README-windows.txt.in|${run_of_three}"
  "cmake/packaging.cmake|Success!")

set(stale "")
set(missing "")
foreach(row IN LISTS quotes)
  string(FIND "${row}" "|" bar)
  string(SUBSTRING "${row}" 0 ${bar} document)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${row}" ${bar} -1 quote)
  string(CONFIGURE "${quote}" quote @ONLY)
  # Each line of the quote that is not an answer must be one the program writes.
  string(REPLACE "\n" ";" quoted_lines "${quote}")
  foreach(line IN LISTS quoted_lines)
    if(line MATCHES "^> ")
      continue()
    endif()
    set(written FALSE)
    foreach(pattern IN LISTS program_lines)
      if(line MATCHES "^${pattern}$")
        set(written TRUE)
      endif()
    endforeach()
    if(NOT written)
      string(APPEND stale "\n  ${document}: \"${line}\"")
    endif()
  endforeach()
  # The quote as the document holds it: the answers in place.
  string(REGEX REPLACE "(^|\n)> " "\\1" text_of_quote "${quote}")
  expect_in_document(${source_dir} ${document} "${text_of_quote}" missing)
endforeach()
if(stale)
  string(PREPEND stale "These documents quote a line the program does not write (its lines are in "
    "src/dialogue.cpp): change the document, and its quote in tests/doc/stated_lines.cmake:")
endif()
if(missing)
  string(PREPEND missing "These documents do not quote the program's line as tests/doc/stated_lines.cmake "
    "says they do: reword the quote there along with the document:")
endif()
if(stale OR missing)
  message(FATAL_ERROR "${stale}${missing}")
endif()
