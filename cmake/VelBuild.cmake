# Shared build rules: dependencies, warnings, the job pool of heavy translation units.

# CGAL, OpenVDB and Clipper units take up to 2.4 GB and a minute each to compile: they run in a
# pool of limited width so that a parallel build does not exhaust memory.
if(NOT DEFINED VEL_HEAVY_JOBS)
  set(VEL_HEAVY_JOBS 4)
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS vel_heavy=${VEL_HEAVY_JOBS})

macro(vel_find_dependencies)
  find_package(Threads REQUIRED)
  find_package(TBB REQUIRED)
  find_package(CGAL REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
  find_package(Boost 1.74 REQUIRED)
  find_package(Eigen3 REQUIRED NO_MODULE)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
  # OpenVDB (voxel wrapping): Debian's library, whose half type comes from Imath. Its own
  # FindOpenVDB module brings a FindTBB of its own that clashes with oneTBB's package, so the
  # library is found directly.
  find_package(Imath CONFIG REQUIRED)
  find_library(VEL_OPENVDB_LIBRARY openvdb REQUIRED)
  find_path(VEL_OPENVDB_INCLUDE openvdb/openvdb.h REQUIRED)  # in the default include path
  if(NOT TARGET vel::openvdb)
    add_library(vel::openvdb UNKNOWN IMPORTED)
    set_target_properties(vel::openvdb PROPERTIES IMPORTED_LOCATION "${VEL_OPENVDB_LIBRARY}"
      INTERFACE_LINK_LIBRARIES "Imath::Imath;TBB::tbb")
  endif()
  if(VEL_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
  endif()
  if(VEL_BUILD_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endmacro()

# Warnings for our own code; third-party headers come in as SYSTEM includes.
# VEL_WARNINGS_AS_ERRORS makes them errors (the clang build of CI uses it).
option(VEL_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
# Clang's -Wdelete-non-abstract-non-virtual-dtor is off: the host's interval types keep virtual
# operations in fixed slots without a virtual destructor, and are only ever held by value (a
# vector destroys objects of their exact type), which the warning cannot tell apart.
function(vel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wno-delete-non-abstract-non-virtual-dtor)
  endif()
  if(VEL_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Sources that include CGAL, OpenVDB or Clipper headers are the heavy ones. They are compiled in
# object libraries of their own (vel_add_heavy_objects) whose compile edges run in the vel_heavy
# pool: a job pool is a target property, so the heavy units need targets of their own to get it.
# GCC 12 reports -Wmaybe-uninitialized false positives inside CGAL's and Boost's optionals and
# tuples once they are inlined into these units (at -O1 and above); the warning is dropped for
# them alone. Under UBSan they also drop the vptr check: CGAL's arrangement and triangulation
# handles cast between their own base and derived cell types in a way that check misreads, and
# it can only be told apart per translation unit. Every other check stays on, and our other
# units keep both.
set(VEL_HEAVY_OPTIONS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VEL_HEAVY_OPTIONS -Wno-maybe-uninitialized)
endif()
if(CMAKE_CXX_FLAGS MATCHES "sanitize=[a-z,]*undefined")
  list(APPEND VEL_HEAVY_OPTIONS -fno-sanitize=vptr)
endif()

# Splits ARGN into the heavy sources (HEAVY_VAR) and the others (LIGHT_VAR).
function(vel_split_heavy_sources light_var heavy_var)
  set(light)
  set(heavy)
  foreach(src IN LISTS ARGN)
    file(STRINGS "${src}" hits REGEX "#include[ \t]*<(CGAL|openvdb|polyclipping)/" LIMIT_COUNT 1)
    if(hits)
      list(APPEND heavy "${src}")
    else()
      list(APPEND light "${src}")
    endif()
  endforeach()
  set(${light_var} "${light}" PARENT_SCOPE)
  set(${heavy_var} "${heavy}" PARENT_SCOPE)
endfunction()

# An object library NAME of heavy sources, in the vel_heavy pool, with our warnings, the heavy
# options and the third-party libraries. The caller adds what else its sources need and puts
# $<TARGET_OBJECTS:NAME> into the target that owns them.
function(vel_add_heavy_objects name)
  add_library(${name} OBJECT ${ARGN})
  set_target_properties(${name} PROPERTIES JOB_POOL_COMPILE vel_heavy)
  vel_warnings(${name})
  target_compile_options(${name} PRIVATE ${VEL_HEAVY_OPTIONS})
  vel_link_third_party(${name})
endfunction()

# Third-party libraries the platform may use; linked PRIVATE so no public header needs them.
function(vel_link_third_party target)
  target_link_libraries(${target} PRIVATE
    CGAL::CGAL TBB::tbb nlohmann_json::nlohmann_json Boost::boost Eigen3::Eigen
    PkgConfig::POLYCLIPPING vel::openvdb Threads::Threads)
endfunction()
