# Usage: cmake -Dsource_dir=DIR [-Dlinux_preparation_of_ten=S] -P stated_limits.cmake
# Checks that each document says what the program does: every statement below,
# with the values of src/dialogue_limits.hpp put in, must stand in its document as
# its reader reads it (documents.cmake: white space and line breaks aside, the man
# page as shown, the package description of cmake/packaging.cmake). A document that
# gives another figure, or words it otherwise, fails with its name and the statement
# it lacks: reword the statement here along with the document.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/documents.cmake)

# Each `name = value;` of the header, as a variable of that name.
read_dialogue_limits(${source_dir})

# Seconds as the documents write them: 2, not 2.0.
string(REGEX REPLACE "\\.0*$" "" closing "${closing_pause}")
# The budget and the answer that ends it, in words.
set(numbers zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen
  sixteen seventeen eighteen nineteen twenty)
set(ordinals zeroth first second third fourth fifth sixth seventh eighth ninth tenth eleventh twelfth
  thirteenth fourteenth fifteenth sixteenth seventeenth eighteenth nineteenth twentieth twenty-first)
if(invalid_allowed GREATER 20)
  message(FATAL_ERROR "no word for ${invalid_allowed} in ${CMAKE_CURRENT_LIST_FILE}: add it")
endif()
list(GET numbers ${invalid_allowed} allowed)
string(SUBSTRING "${allowed}" 0 1 initial)
string(SUBSTRING "${allowed}" 1 -1 rest)
string(TOUPPER "${initial}" initial)
set(Allowed "${initial}${rest}")
math(EXPR refused "${invalid_allowed} + 1")
list(GET ordinals ${refused} refused)

# Document | statement, @NAME@ standing for a value above (no semicolons: they would
# split a row).
set(statements
  "README.md|Every ending waits @closing@ seconds"
  "doc/virus-installer.1.in|Every run ends with a pause of @closing@ seconds"
  "doc/README-windows.txt.in|Every ending pauses @closing@ seconds"
  "README.md|install (1 to @max_count@)"
  "README.md|above @max_count@, or 0 or less"
  "doc/virus-installer.1.in|A count from 1 to @max_count@ is valid."
  "doc/virus-installer.1.in|A count above @max_count@ is answered"
  "doc/README-windows.txt.in|(1 to @max_count@)"
  "doc/README-windows.txt.in|Type a number from 1 to @max_count@ and"
  "cmake/packaging.cmake|(1 to @max_count@)"
  "README.md|@allowed@ invalid answers are forgiven, over both questions together, and the @refused@ ends it"
  "README.md|until the @refused@ invalid answer"
  "doc/virus-installer.1.in|@allowed@ invalid answers are tolerated"
  "doc/virus-installer.1.in|only @invalid_allowed@ invalid inputs are allowed"
  "doc/README-windows.txt.in|@allowed@ wrong answers are forgiven, over both questions together, and the @refused@ ends"
  "cmake/packaging.cmake|@Allowed@ invalid answers are tolerated"
  "cmake/packaging.cmake|the @refused@ ends it with a refusal"
  "doc/virus-installer.1.in|A word of more than @word_limit@ characters is taken @word_limit@ characters at a time")
if(DEFINED linux_preparation_of_ten)
  list(APPEND statements "doc/virus-installer.1.in|@linux_preparation_of_ten@ seconds for 10 viruses on Linux")
endif()

set(missing "")
foreach(row IN LISTS statements)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 document)
  list(GET row 1 statement)
  string(CONFIGURE "${statement}" statement @ONLY)
  expect_in_document(${source_dir} ${document} "${statement}" missing)
endforeach()
if(missing)
  message(FATAL_ERROR "These documents do not say what the program does (its values are in "
    "src/dialogue_limits.hpp), each lacking the statement given:${missing}")
endif()
