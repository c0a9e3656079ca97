# Environment runs of the support-zone tests: the switches below are read once per process.
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME ComputeSupportZone.TORComputeZoneQIN
  FILTER "ComputeSupportZoneFactories.*" ENV "TORComputeZoneQIN=1")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME ComputeSupportZone.TORComputeZoneQIN.fresh
  FILTER "ComputeSupportZoneFactories.FirstFactoryCallOfAProcessNumbersItsDumpsZero" ENV "TORComputeZoneQIN=1")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME ComputeSupportZone.KIB_DISABLE_PPL
  FILTER "ComputeSupportZoneParallel.*" ENV "KIB_DISABLE_PPL=1")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME ComputeSupportZone.KIB_DISABLE_PPL.empty
  FILTER "ComputeSupportZoneParallel.*" ENV "KIB_DISABLE_PPL=")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME SupportZoneChecks.TORDisableTwoWayDoubleFloat
  FILTER "SupportZoneChecks.*" ENV "TORDisableTwoWayDoubleFloat=1")
# The dump folder of the support-zone writers, one process per environment.
set(VEL_SZ_DUMPS "${CMAKE_CURRENT_BINARY_DIR}/supportzone-dumps")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME SupportZoneDumps.AllThreeVariables
  FILTER "SupportZoneDumpsEnvironment.*"
  ENV "TORDumpDebug=1" "WIX_PVN_OUT=${VEL_SZ_DUMPS}/all" "WIX_PVN_SLASH=/" "PVN_LOG_NAME=run1"
      "VEL_EXPECTED_SUPPORT_ZONE_DUMP_FOLDER=${VEL_SZ_DUMPS}/all/run1")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME SupportZoneDumps.WithoutLogName
  FILTER "SupportZoneDumpsEnvironment.*"
  ENV "TORDumpDebug=1" "WIX_PVN_OUT=${VEL_SZ_DUMPS}/nolog" "WIX_PVN_SLASH=/"
      "VEL_EXPECTED_SUPPORT_ZONE_DUMP_FOLDER=${VEL_SZ_DUMPS}/nolog/")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME SupportZoneDumps.WithoutSeparator
  FILTER "SupportZoneDumpsEnvironment.*"
  ENV "TORDumpDebug=1" "WIX_PVN_OUT=${VEL_SZ_DUMPS}/noslash" "PVN_LOG_NAME=run1"
      "VEL_EXPECTED_SUPPORT_ZONE_DUMP_FOLDER=SYSTEM-TEMP")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME ComputeSupportZone.QONOSplitTopOverlap
  FILTER "ComputeSupportZoneNoSplit.*:ComputeSupportZoneRun.*" ENV "QONOSplitTopOverlap=1")

# The real parts' meshes, fetched by the stock's FetchSampleMeshes step into the same folder.
if(VEL_TEST_SLOW_TARGET)
  target_compile_definitions(${VEL_TEST_SLOW_TARGET} PRIVATE VEL_SAMPLE_MESH_DIR="${CMAKE_CURRENT_BINARY_DIR}/sample-meshes")
endif()
