# The stock read with ReplayPurify set: default parameters built in that process turn the
# parallel switches off.
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME StockReplayPurify.set
  FILTER "StockParametersReplayPurify.*:StockReplayPurify.*" ENV "ReplayPurify=1")

# The real parts' meshes (CGAL's sample meshes), fetched once into the build tree before the
# slow tests that slice them; the tests read them from VEL_SAMPLE_MESH_DIR.
if(VEL_TEST_SLOW_TARGET)
  set(VEL_SAMPLE_MESH_DIR "${CMAKE_CURRENT_BINARY_DIR}/sample-meshes")
  add_test(NAME FetchSampleMeshes COMMAND ${CMAKE_COMMAND} -DDEST=${VEL_SAMPLE_MESH_DIR}
           -P ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/sample-meshes/FetchSampleMeshes.cmake)
  set_tests_properties(FetchSampleMeshes PROPERTIES FIXTURES_SETUP vel_test_data LABELS "slow")
  target_compile_definitions(${VEL_TEST_SLOW_TARGET} PRIVATE VEL_SAMPLE_MESH_DIR="${VEL_SAMPLE_MESH_DIR}")
endif()
