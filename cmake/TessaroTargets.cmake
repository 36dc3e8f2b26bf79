# Target helpers shared by every folder of the tree.

function(tessaro_set_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /permissive-)
    if(TESSARO_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE
      -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
      -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
    if(TESSARO_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
endfunction()

# Product code (not tests) never converts between char* and QString implicitly.
function(tessaro_set_strict_strings target)
  target_compile_definitions(${target} PRIVATE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)
endfunction()

# tessaro_add_library(<name> SOURCES ... [LIBS ...])
# One folder of the tree, built as a static library whose headers are included
# by their path from the repository root ("order_intake/engine/text.h").
function(tessaro_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  tessaro_set_warnings(${name})
  tessaro_set_strict_strings(${name})
  # Screens' libraries parse the Qt Widgets headers once.
  if("Qt6::Widgets" IN_LIST ARG_LIBS)
    target_precompile_headers(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/widgets_pch.h")
  endif()
endfunction()

# tessaro_add_interface_library(<name> [LIBS ...]): a header-only folder of the tree.
function(tessaro_add_interface_library name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} INTERFACE)
  target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} INTERFACE ${ARG_LIBS})
endfunction()

# The CTest label of a test: "ui" for the screens' tests (a ui folder),
# "server" for tests that talk to a server over a socket (a real one or a
# stand-in of tests/support), else "unit". `ctest -L unit` runs the quick ones.
function(tessaro_test_label file out)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
  file(READ "${CMAKE_CURRENT_SOURCE_DIR}/${file}" text)
  if(rel MATCHES "(^|/)ui/")
    set(${out} ui PARENT_SCOPE)
  elseif(text MATCHES "(DovecotServer|SmtpServer|HttpStandIn|BackendStandIn|ScriptedServer|TcpRelay|RedirectListener)")
    set(${out} server PARENT_SCOPE)
  else()
    set(${out} unit PARENT_SCOPE)
  endif()
endfunction()

# tessaro_add_test(<file.cpp> [LIBS ...] [ENVIRONMENT ...] [TIMEOUT seconds]
#                  [LABEL label] [LAUNCHER command ...])
# One QtTest file becomes one executable and one CTest test, always run on the
# offscreen platform (through the launcher when one is given: the executable's
# path is its last argument) and reading PDF files with this build's PDF reader
# program. The test is named after its folder and file:
# tests/order_intake/engine/test_text.cpp -> order_intake.engine.text
function(tessaro_add_test file)
  cmake_parse_arguments(ARG "" "TIMEOUT;LABEL" "LIBS;ENVIRONMENT;LAUNCHER" ${ARGN})
  get_filename_component(stem "${file}" NAME_WE)
  string(REGEX REPLACE "^test_" "" stem "${stem}")
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "." prefix "${rel}")
  if(prefix)
    set(test_name "${prefix}.${stem}")
  else()
    set(test_name "${stem}")
  endif()
  string(REPLACE "." "_" target "test_${test_name}")
  add_executable(${target} "${file}")
  # Every test includes tests/support/test_main.h by its path from the root.
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE Qt6::Test ${ARG_LIBS})
  tessaro_set_warnings(${target})
  add_test(NAME ${test_name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${target}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(ARG_LABEL)
    set(label ${ARG_LABEL})
  else()
    tessaro_test_label("${file}" label)
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen" "TALLIBO_PDF_HELPER=$<TARGET_FILE:tallibo-pdf>" ${ARG_ENVIRONMENT})
  if(TESSARO_SANITIZE)
    # A sanitizer's finding ends the test, but for what tests/sanitizer/*.supp
    # names in libraries we do not build.
    set(suppressions "${PROJECT_SOURCE_DIR}/tests/sanitizer")
    list(APPEND environment
      "ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_string_checks=1"
      "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${suppressions}/ubsan.supp"
      "LSAN_OPTIONS=suppressions=${suppressions}/lsan.supp:print_suppressions=0")
  endif()
  set_tests_properties(${test_name} PROPERTIES
    LABELS ${label}
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${environment}")
endfunction()

# tessaro_add_keyring_test(<file.cpp> [LIBS ...]): a test of the secure store
# against a real gnome-keyring in a private D-Bus session (keyring_session.sh).
function(tessaro_add_keyring_test file)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  tessaro_add_test(${file} LIBS ${ARG_LIBS} TIMEOUT 120 LABEL server
    LAUNCHER dbus-run-session -- bash "${PROJECT_SOURCE_DIR}/cmake/keyring_session.sh")
endfunction()

# tessaro_add_fuzzer(<file.cpp> LIBS ...): one libFuzzer target
# (defines LLVMFuzzerTestOneInput); only with TESSARO_BUILD_FUZZERS.
function(tessaro_add_fuzzer file)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  get_filename_component(name "${file}" NAME_WE)
  add_executable(${name} "${file}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  tessaro_set_warnings(${name})
endfunction()
