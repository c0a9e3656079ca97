# Shared build rules: dependencies, warnings, the job pool of heavy translation units.

# CGAL and OpenVDB units take up to 2.4 GB and a minute each to compile: they run in a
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
  if(VEL_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
  endif()
  if(VEL_BUILD_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endmacro()

# Warnings for our own code; third-party headers come in as SYSTEM includes.
function(vel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# Sources that include CGAL or OpenVDB headers go to the heavy pool. GCC 12 reports
# -Wmaybe-uninitialized false positives inside CGAL's and Boost's optionals and tuples once they
# are inlined into these units (at -O1 and above); the warning is dropped for them alone. Under
# UBSan they also drop the vptr check: CGAL's arrangement and triangulation handles cast between
# their own base and derived cell types in a way that check misreads, and it can only be told
# apart per translation unit. Every other check stays on, and our other units keep both.
function(vel_mark_heavy_sources)
  set(options "-Wno-maybe-uninitialized")
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=[a-z,]*undefined")
    list(APPEND options "-fno-sanitize=vptr")
  endif()
  foreach(src IN LISTS ARGN)
    file(STRINGS "${src}" hits REGEX "#include[ \t]*<(CGAL|openvdb)/" LIMIT_COUNT 1)
    if(hits)
      set_source_files_properties("${src}" PROPERTIES JOB_POOL_COMPILE vel_heavy COMPILE_OPTIONS "${options}")
    endif()
  endforeach()
endfunction()

# Third-party libraries the platform may use; linked PRIVATE so no public header needs them.
function(vel_link_third_party target)
  target_link_libraries(${target} PRIVATE
    CGAL::CGAL TBB::tbb nlohmann_json::nlohmann_json Boost::boost Eigen3::Eigen
    PkgConfig::POLYCLIPPING Threads::Threads)
endfunction()
