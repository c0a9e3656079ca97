# Dump runs of the zone operators: their switches are read when the library loads, so each
# setting runs a binary again in a process of its own. The plain runs skip these tests.
if(VEL_TEST_TARGET)
  vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME ZoneOpsDumps.MatchBorder
    FILTER "MatchBorderDumps.*" ENV "VELTORMatchBorderIn2DOperSaveInput=1")
  vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME ZoneOpsDumps.TangencyCleaner
    FILTER "TangencyCleanerDumps.*" ENV "VELTORZoneTangencyCleanerSaveInput=1;VELTORZoneTangencyCleanerDoDump=1")
endif()
# Concurrent volume runs with their dumps: in the concurrency binary, so ThreadSanitizer sees them.
if(VEL_TEST_CONCURRENCY_TARGET)
  vel_add_env_test(TARGET ${VEL_TEST_CONCURRENCY_TARGET} NAME ZoneOpsDumps.VolumeSupport
    FILTER "VolumeSupportDumps.*" ENV "VELTORVolumeSupportSaveInput=1;VELTORVolumeSupportSaveOutput=1"
    LABELS concurrency)
endif()
