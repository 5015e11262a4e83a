# The application's identifier: one definition for the whole build. C++ reads
# it (and the bundle's marker and desktop entry names) from the generated
# quavrix/identity.h, the desktop entry from its template in icons/, the
# release tooling and tests from the marker the build writes into the bundle
# folder (host/app.cmake).
set(QUAVRIX_IDENTIFIER app.quavrix.desktop)
set(QUAVRIX_BUNDLE_DIR ${PROJECT_BINARY_DIR}/Quavrix)
set(QUAVRIX_BUNDLE_MARKER quavrix-bundle.json)
set(QUAVRIX_DESKTOP_ENTRY share/applications/${QUAVRIX_IDENTIFIER}.desktop)
set(QUAVRIX_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/identity.h.in ${QUAVRIX_GENERATED_DIR}/quavrix/identity.h @ONLY)

# quavrix_module(<name> SOURCES ... [PUBLIC_LIBS ...] [PKG ...])
# Builds the static library <name> and, for the unit tests, <name>_san: the same
# sources instrumented with AddressSanitizer and UBSan.
set(QUAVRIX_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)

function(quavrix_sanitize target)
  if(QUAVRIX_SANITIZE_TESTS)
    target_compile_options(${target} PRIVATE ${QUAVRIX_SAN_FLAGS})
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

function(quavrix_module name)
  cmake_parse_arguments(M "" "" "SOURCES;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${QUAVRIX_GENERATED_DIR})
  target_link_libraries(${name} PUBLIC ${M_PUBLIC_LIBS})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  if(QUAVRIX_TESTS)
    add_library(${name}_san STATIC ${M_SOURCES})
    target_include_directories(${name}_san PUBLIC ${PROJECT_SOURCE_DIR} ${QUAVRIX_GENERATED_DIR})
    set(san_libs)
    foreach(lib ${M_PUBLIC_LIBS})
      if(TARGET ${lib}_san)
        list(APPEND san_libs ${lib}_san)
      else()
        list(APPEND san_libs ${lib})
      endif()
    endforeach()
    target_link_libraries(${name}_san PUBLIC ${san_libs})
    quavrix_sanitize(${name}_san)
  endif()
endfunction()

# quavrix_gtest(<name> SOURCES ... LIBS ...): a sanitized GoogleTest binary registered with ctest.
function(quavrix_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  quavrix_sanitize(${name})
  include(GoogleTest)
  # The label list must reach the discovered tests as one property value.
  set(labels unit ${T_LABELS})
  string(REPLACE ";" "\\;" labels "${labels}")
  gtest_discover_tests(${name} PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60)
endfunction()
