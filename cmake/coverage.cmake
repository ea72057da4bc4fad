# Coverage of the tests, for finding the paths they miss (the coverage preset).
option(VIRUS_INSTALLER_COVERAGE "Build with gcc's coverage instrumentation" OFF)
if(VIRUS_INSTALLER_COVERAGE)
  target_compile_options(installer_options INTERFACE --coverage)
  target_link_options(installer_options INTERFACE --coverage)
  find_program(GCOVR gcovr REQUIRED)
  # After the tests: a summary of src/ on the terminal and a report to browse.
  # Branches the compiler adds for exceptions and impossible cases are left out.
  add_custom_target(coverage-report
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/coverage
    COMMAND ${GCOVR} --root ${PROJECT_SOURCE_DIR} --filter ${PROJECT_SOURCE_DIR}/src/
            --object-directory ${PROJECT_BINARY_DIR}
            --exclude-throw-branches --exclude-unreachable-branches
            --txt - --branches --print-summary
            --html-details ${PROJECT_BINARY_DIR}/coverage/index.html
            ${PROJECT_BINARY_DIR}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Coverage of src/; the report is in ${PROJECT_BINARY_DIR}/coverage/index.html"
    USES_TERMINAL VERBATIM)
endif()
