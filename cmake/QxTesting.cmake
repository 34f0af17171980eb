# qx_add_gtest(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest executable registered as one ctest test. Libraries named in
# LIBS that carry static initialisers are linked whole, so their objects
# exist before main as in the application.
find_package(GTest REQUIRED)

# Every test runs with this environment: leaks and the first sanitizer report
# end the process, so a report always fails its test.
set(QX_TEST_ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1")

function(qx_add_gtest name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "${QX_TEST_ENVIRONMENT}")
endfunction()

# Links libraries whole: their translation units that nothing references
# still run their static initialisers.
# A library that also arrives plainly through another's dependencies gets the
# same feature there (the override), else CMake refuses the mixed link.
function(qx_link_whole target)
  foreach(lib ${ARGN})
    set_property(TARGET ${target} PROPERTY LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()

# qx_add_layer_tests(<layer> LIBS ...)
# Every tests/<layer>/*_test.cpp becomes one test executable <layer>_<file>.
# Files named *_threaded_test.cpp also carry the label "threaded", which the
# ThreadSanitizer build runs. Other .cpp files of the folder (fixtures) are
# compiled into a helper library linked into each test of the layer.
function(qx_add_layer_tests layer)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(common ${all})
  if(tests)
    list(REMOVE_ITEM common ${tests})
  endif()
  set(libs "")
  if(common)
    add_library(qx_tests_${layer}_common STATIC ${common})
    target_link_libraries(qx_tests_${layer}_common PUBLIC ${ARG_LIBS} GTest::gtest GTest::gmock)
    target_include_directories(qx_tests_${layer}_common PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
    set(libs qx_tests_${layer}_common)
  endif()
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    set(labels unit)
    if(stem MATCHES "_threaded_test$")
      list(APPEND labels threaded)
    endif()
    qx_add_gtest(${layer}_${stem} SOURCES ${src} LABELS ${labels})
    target_include_directories(${layer}_${stem} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
    if(libs)
      target_link_libraries(${layer}_${stem} PRIVATE ${libs})
    endif()
    # Each library is named once, whole; naming it plainly too would put it
    # on the link line twice under the override.
    qx_link_whole(${layer}_${stem} ${ARG_LIBS})
  endforeach()
endfunction()
