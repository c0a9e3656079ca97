# Environment runs of the foundation tests: each load-time switch is read when the library loads,
# so each setting needs a process of its own. The plain runs of the binary have every switch unset.

# The load test opens the shared library itself; the exported-names test reads it with nm.
target_compile_definitions(${VEL_TEST_TARGET} PRIVATE VELTOR_SO_PATH="$<TARGET_FILE:veltor>" VEL_NM_PATH="${CMAKE_NM}")
add_dependencies(${VEL_TEST_TARGET} veltor)

set(VEL_LOAD_SWITCHES
  TORComputeZoneQIN TORDumpDebug TORSaveSupportZone TORSupportZoneMeshData
  TORSaveSupportZoneResultOBJ TORSaveSupportZoneResultOFF TORDisableTwoWayDoubleFloat
  TORDumpOverlaySupportZone QONOSplitTopOverlap VELTORLatticeSupportSaveInput
  VELTORLatticeSupportDoDump VELTORLatticeSupportAccuracy VELTORLatticeSupportAllComponent
  VELTORMatchBorderIn2DOperSaveInput VELTORVolumeSupportSaveInput VELTORVolumeSupportSaveOutput
  BRENSaveSupport TORDumpFacesSupport VELTORWireUseBentleyOttmann
  VELTORZoneTangencyCleanerSaveInput VELTORZoneTangencyCleanerDoDump)

# One process per switch, set alone to a value of its own.
foreach(var IN LISTS VEL_LOAD_SWITCHES)
  vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME LoadSwitches.set.${var}
    FILTER "LoadSwitches.*" ENV "${var}=value of ${var}")
endforeach()

# Every switch set at once; the library must still load silently.
set(VEL_ALL_SWITCHES_ENV)
foreach(var IN LISTS VEL_LOAD_SWITCHES)
  list(APPEND VEL_ALL_SWITCHES_ENV "${var}=1")
endforeach()
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME LoadSwitches.set.all
  FILTER "LoadSwitches.*:LibraryLoad.*" ENV ${VEL_ALL_SWITCHES_ENV})

# A variable counts as set whatever its value, the empty string included; "0" is a value too.
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME LoadSwitches.set.empty
  FILTER "LoadSwitches.*" ENV "TORDumpDebug=" "VELTORLatticeSupportDoDump=" "QONOSplitTopOverlap=")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME LoadSwitches.set.BentleyOttmannZero
  FILTER "LoadSwitches.*" ENV "VELTORWireUseBentleyOttmann=0")

# The wire-support dump writers with their switch set, each run writing into a folder of its own.
set(VEL_WIRE_DUMP_ROOT "${CMAKE_CURRENT_BINARY_DIR}/dumps")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME WireSupportDumps.on
  FILTER "WireSupportDumpsOn.*"
  ENV "TORDumpFacesSupport=1" "WIX_PVN_OUT=${VEL_WIRE_DUMP_ROOT}/wire-on" "WIX_PVN_SLASH=/")
if(VEL_TEST_CONCURRENCY_TARGET)
  vel_add_env_test(TARGET ${VEL_TEST_CONCURRENCY_TARGET} NAME WireSupportDumps.concurrent
    FILTER "WireSupportDumpsOn.*" LABELS concurrency
    ENV "TORDumpFacesSupport=1" "WIX_PVN_OUT=${VEL_WIRE_DUMP_ROOT}/wire-concurrent" "WIX_PVN_SLASH=/")
endif()
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME WireSupportDumps.defaultFolder
  FILTER "WireSupportDumpsDefaultFolder.*"
  ENV "TORDumpFacesSupport=1" "WIX_PVN_OUT=${VEL_WIRE_DUMP_ROOT}/wire-out-alone" "TMPDIR=${VEL_WIRE_DUMP_ROOT}/wire-tmp")

# The module dump writers' first calls under the folder variables.
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME ModuleDumps.outAndLogName
  FILTER "ModuleDumpsFromEnvironment.*"
  ENV "WIX_PVN_OUT=${VEL_WIRE_DUMP_ROOT}/module-log" "PVN_LOG_NAME=run")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME ModuleDumps.outAlone
  FILTER "ModuleDumpsFromEnvironment.*" ENV "WIX_PVN_OUT=${VEL_WIRE_DUMP_ROOT}/module-out")
