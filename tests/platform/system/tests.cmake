# The environment probe runs in three processes: variable set to a text, set to the empty text
# (still set), and not set at all.
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME platform_system_env_probe_text
  FILTER "GetEnvProcess.*" ENV "VEL_TEST_ENV_PROBE=alpha beta" "VEL_TEST_ENV_EXPECTED=alpha beta")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME platform_system_env_probe_empty
  FILTER "GetEnvProcess.*" ENV "VEL_TEST_ENV_PROBE=" "VEL_TEST_ENV_EXPECTED=")
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME platform_system_env_probe_unset
  FILTER "GetEnvProcess.*" ENV "VEL_TEST_ENV_EXPECTED=(unset)")
