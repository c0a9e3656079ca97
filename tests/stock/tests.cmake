# The stock read with ReplayPurify set: default parameters built in that process turn the
# parallel switches off.
vel_add_env_test(TARGET ${VEL_TEST_TARGET} NAME StockReplayPurify.set
  FILTER "StockParametersReplayPurify.*:StockReplayPurify.*" ENV "ReplayPurify=1")
