# Included by the documents' checks (stated_limits.cmake, stated_lines.cmake), which
# run as scripts (cmake -P): the program's limits, and a document's text as its
# reader reads it.

# Sets a variable of each `name = value;` of src/dialogue_limits.hpp, with its value,
# and dialogue_limits to their names.
function(read_dialogue_limits source_dir)
  file(STRINGS ${source_dir}/src/dialogue_limits.hpp limits REGEX "^inline constexpr .* = .*;$")
  set(names "")
  foreach(line IN LISTS limits)
    if(NOT line MATCHES " ([a-z_]+) = ([0-9.]+);$")
      message(FATAL_ERROR "src/dialogue_limits.hpp: not a plain number: ${line}")
    endif()
    set(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} PARENT_SCOPE)
    list(APPEND names ${CMAKE_MATCH_1})
  endforeach()
  set(dialogue_limits ${names} PARENT_SCOPE)
endfunction()

# The words of one roff request's arguments: each quoted one or each word.
function(roff_arguments arguments out)
  string(REGEX MATCHALL "\"[^\"]*\"|[^ \"]+" words "${arguments}")
  set(result "")
  foreach(word IN LISTS words)
    string(REGEX REPLACE "^\"(.*)\"$" "\\1" word "${word}")
    list(APPEND result "${word}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# The man page's source as a reader of the page reads it: the text of its font
# requests (.B, .BR and the like: their words, one after another, or with no space
# between them for the alternating ones), its headings, and its plain lines; every
# other request a break, and the escapes it uses as the characters they stand for.
function(roff_text source out)
  # Kept out of the way of CMake's lists while the source is one.
  string(REPLACE ";" "<semicolon>" source "${source}")
  string(REPLACE "[" "<open>" source "${source}")
  string(REPLACE "]" "<close>" source "${source}")
  string(REPLACE "\n" ";" lines "${source}")
  set(text "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\.(B|I|SH|SS) (.*)$")
      roff_arguments("${CMAKE_MATCH_2}" words)
      list(JOIN words " " line)
    elseif(line MATCHES "^\\.(BI|BR|IB|IR|RB|RI) (.*)$")
      roff_arguments("${CMAKE_MATCH_2}" words)
      list(JOIN words "" line)
    elseif(line MATCHES "^\\.")
      set(line "")
    endif()
    string(APPEND text "${line}\n")
  endforeach()
  string(REGEX REPLACE "\\\\f[BIRP]" "" text "${text}")
  string(REPLACE "\\(aq" "'" text "${text}")
  string(REPLACE "\\-" "-" text "${text}")
  string(REPLACE "\\&" "" text "${text}")
  string(REPLACE "\\e" "\\" text "${text}")
  string(REPLACE "<semicolon>" ";" text "${text}")
  string(REPLACE "<open>" "[" text "${text}")
  string(REPLACE "<close>" "]" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# DOCUMENT's text as its reader reads it, with each run of white space (line breaks
# among it) one space: the man page as the page shows it, the package description
# alone of cmake/packaging.cmake, and the rest as they stand.
function(document_text source_dir document out)
  file(READ ${source_dir}/${document} text)
  if(document MATCHES "\\.1\\.in$")
    roff_text("${text}" text)
  elseif(document STREQUAL "cmake/packaging.cmake")
    if(NOT text MATCHES "set\\(CPACK_PACKAGE_DESCRIPTION \"([^\"]*)\"\\)")
      message(FATAL_ERROR "${document}: no CPACK_PACKAGE_DESCRIPTION \"...\" to read")
    endif()
    string(REPLACE "\\\n" "" text "${CMAKE_MATCH_1}")
  endif()
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Appends DOCUMENT and TEXT to the list of lacks in the variable LACKS when the
# document, read as above, does not hold TEXT (white space aside).
function(expect_in_document source_dir document text lacks)
  document_text(${source_dir} ${document} read)
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(FIND "${read}" "${text}" at)
  if(at LESS 0)
    set(${lacks} "${${lacks}}\n  ${document}: \"${text}\"" PARENT_SCOPE)
  endif()
endfunction()
