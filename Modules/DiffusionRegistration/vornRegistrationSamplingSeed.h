#ifndef vornRegistrationSamplingSeed_h
#define vornRegistrationSamplingSeed_h

namespace vorn
{
  /** The seed of the metric's random sampling that VORN_REGISTRATION_SEED
   *  asks for (a whole number from 0 to 2^31 - 1), else -1: the default
   *  algorithms then draw the sampled voxels afresh from the clock at every
   *  level after the first, as they do by default, so that two runs on the
   *  same images may differ a little. A fixed seed makes a run repeatable
   *  (tests, benchmarks); the algorithm is the same. A value that is no such
   *  number throws std::invalid_argument naming the variable. */
  int RegistrationSamplingSeedFromEnvironment();

  /** Fixes the metric's sampling seed of a default registration algorithm
   *  for its next determination (seed >= 0; -1 leaves the clock seeding on).
   *  The algorithm's configuration after a determination turns the clock
   *  seeding on again, so a caller that runs one algorithm many times
   *  sets the seed before every run. */
  template <class TAlgorithm>
  void FixRegistrationSampling(TAlgorithm &algorithm, int seed)
  {
    if (seed >= 0)
      algorithm.getConcreteMetricControl()->getConcreteMetric()->ReinitializeSeed(seed);
  }
} // namespace vorn

#endif
