# The layer table of the planted libraries.
set(LUMENAR_LAYERS
  "alpha:"
  "beta:alpha"
  "gamma:beta alpha"
  "delta:alpha")
