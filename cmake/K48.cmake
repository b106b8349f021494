# The product libraries compile as unity builds: a handful of sources per
# compiler run, so the Qt and Boost headers are parsed once per batch instead
# of once per file. File-local names (anonymous namespaces, statics,
# using-directives, macros) must therefore be unique within a library
# (K48_UNITY_LIBRARY_BATCH=0 puts a whole library into one source, which shows
# every clash at once). K48_UNITY=OFF compiles each file on its own. Sixteen
# files per run took a quarter less compiler time than eight in a cold
# sanitizer build, and half of what separate files take.
option(K48_UNITY "Compile the product libraries as unity builds" ON)
set(K48_UNITY_LIBRARY_BATCH 16 CACHE STRING "Library sources per unity source")

function(k48_unity target)
  if(K48_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${K48_UNITY_LIBRARY_BATCH})
  endif()
endfunction()

# One library target per source folder. Sources are picked up from the folder
# (and its sub-folders when RECURSE is given), so adding a class means adding
# its .h/.cpp pair (and .ui form) beside the others.
function(k48_library name)
  cmake_parse_arguments(K "RECURSE" "" "DEPS;EXCLUDE" ${ARGN})
  if(K_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  foreach(ex ${K_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${K_DEPS})
  k48_unity(${name})
endfunction()
