#include "backend_environment.h"

BackendEnvironment BackendEnvironment::FromProcess() {
  BackendEnvironment environment;
  // The emulator answers at the controller's first rate, so the connection
  // is made without the fallback's wait.
  environment.emulator_options.baud_rates = {921600};
  // The bench's sensors read black around the beam: the profiler's start
  // settings (no background removal) would take a lit background into the
  // second moments and find the beam wider than the frame.
  environment.bench_options.beam.background_level = 0.0;
  environment.bench_options.beam.background_noise = 0.0;
  return environment;
}
