#include "itkOdfMaximaExtractionFilter.hxx"

#include "vornDiffusionImageHelperFunctions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include <immintrin.h>

namespace
{
  using Lanes = float __attribute__((vector_size(32)));
  constexpr unsigned int LaneCount = itk::odfmaxima::PackedTile;

  /** The samples of V voxels, a tile of 8 directions at a time with the
   *  running sums in registers: the packed basis streams through once for
   *  the V voxels and each sample is written once. Each sum runs over the
   *  coefficients in index order from 0, product and sum rounded apart. */
  template <unsigned int V>
  inline __attribute__((always_inline)) void SampleTiles(const float *packed,
                                                         unsigned int coefficientCount,
                                                         unsigned int directionCount,
                                                         const float *const *coefficients,
                                                         float *samples,
                                                         std::size_t samplesStride)
  {
    for (unsigned int i = 0; i < directionCount; i += LaneCount)
    {
      const float *tile = packed + std::size_t(i) * coefficientCount;
      Lanes sum[V];
#pragma GCC unroll 8
      for (unsigned int v = 0; v < V; ++v)
        sum[v] = Lanes{};
      for (unsigned int j = 0; j < coefficientCount; ++j)
      {
        Lanes column;
        std::memcpy(&column, tile + j * LaneCount, sizeof column);
#pragma GCC unroll 8
        for (unsigned int v = 0; v < V; ++v)
        {
          const Lanes product = column * coefficients[v][j];
          sum[v] = sum[v] + product;
        }
      }
      const unsigned int width = std::min(LaneCount, directionCount - i);
#pragma GCC unroll 8
      for (unsigned int v = 0; v < V; ++v)
        std::memcpy(samples + v * samplesStride + i, &sum[v], width * sizeof(float));
    }
  }
} // namespace

std::vector<float> itk::odfmaxima::PackBasis(const vnl_matrix<float> &basis)
{
  const unsigned int n = basis.rows(), c = basis.cols();
  const unsigned int tiles = (n + PackedTile - 1) / PackedTile;
  std::vector<float> packed(std::size_t(tiles) * PackedTile * c, 0.0f);
  for (unsigned int i = 0; i < n; ++i)
    for (unsigned int j = 0; j < c; ++j)
      packed[(std::size_t(i / PackedTile) * c + j) * PackedTile + i % PackedTile] = basis(i, j);
  return packed;
}

// Built for AVX2 and for the baseline, chosen by the processor at load time.
// Products and sums stay apart (a fused multiply-add would round once instead
// of twice and change the samples): the wider unit only does more at a time.
__attribute__((target_clones("avx2", "default"))) void itk::odfmaxima::SampleDirections(
  const float *packed,
  unsigned int coefficientCount,
  unsigned int directionCount,
  const float *const *coefficients,
  unsigned int count,
  float *samples,
  std::size_t samplesStride)
{
  while (count > 0)
  {
    const unsigned int v = std::min(count, 8u);
    switch (v)
    {
      case 8: SampleTiles<8>(packed, coefficientCount, directionCount, coefficients, samples, samplesStride); break;
      case 7: SampleTiles<7>(packed, coefficientCount, directionCount, coefficients, samples, samplesStride); break;
      case 6: SampleTiles<6>(packed, coefficientCount, directionCount, coefficients, samples, samplesStride); break;
      case 5: SampleTiles<5>(packed, coefficientCount, directionCount, coefficients, samples, samplesStride); break;
      case 4: SampleTiles<4>(packed, coefficientCount, directionCount, coefficients, samples, samplesStride); break;
      case 3: SampleTiles<3>(packed, coefficientCount, directionCount, coefficients, samples, samplesStride); break;
      case 2: SampleTiles<2>(packed, coefficientCount, directionCount, coefficients, samples, samplesStride); break;
      default: SampleTiles<1>(packed, coefficientCount, directionCount, coefficients, samples, samplesStride); break;
    }
    coefficients += v;
    samples += v * samplesStride;
    count -= v;
  }
}

namespace
{
  /** The first pass's test for one direction, as the vector loops make it. */
  inline bool MayBeMaximum(const float *samples, const itk::odfmaxima::PreselectionTable &table, unsigned int i, float limit)
  {
    const float s = samples[i];
    const std::int32_t bits = table.bits[i];
    const std::int32_t *offsets = table.offsets.data() + 2 * (i / itk::odfmaxima::PreselectWidth);
    return s > limit && !((bits & 1) && samples[i - 1] > s) && !((bits & 2) && samples[i + 1] > s) &&
           !((bits & 4) && samples[i + offsets[0]] > s) && !((bits & 8) && samples[i + offsets[1]] > s);
  }

  /** Appends i + lane for every set bit of bits, lowest first. */
  inline unsigned int AppendLanes(unsigned int bits, unsigned int i, int *selected, unsigned int found)
  {
    while (bits != 0)
    {
      selected[found++] = static_cast<int>(i + static_cast<unsigned int>(__builtin_ctz(bits)));
      bits &= bits - 1;
    }
    return found;
  }

  /** All ones in the lanes whose bits hold bit. */
  __attribute__((target("avx2"))) inline __m256 HasBit(__m256i bits, __m256i bit)
  {
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(bits, bit), bit));
  }

  // PreselectMaxima's loop over the whole groups of [i, end) (i a multiple of
  // 8) that have a predecessor and a successor: a group at a time on AVX2,
  // half a group at a time on the baseline.
  __attribute__((target("avx2"))) unsigned int PreselectAvx2(const float *samples,
                                                              const itk::odfmaxima::PreselectionTable &table,
                                                              unsigned int n,
                                                              unsigned int &i,
                                                              unsigned int end,
                                                              float limit,
                                                              int *selected,
                                                              unsigned int found)
  {
    const __m256 limits = _mm256_set1_ps(limit);
    const __m256i one = _mm256_set1_epi32(1), two = _mm256_set1_epi32(2), four = _mm256_set1_epi32(4),
                  eight = _mm256_set1_epi32(8);
    for (; i + 8 <= end && i + 8 < n; i += 8)
    {
      const std::int32_t *offsets = table.offsets.data() + 2 * (i / 8);
      const __m256 s = _mm256_loadu_ps(samples + i);
      const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(table.bits.data() + i));
      __m256 lower = _mm256_and_ps(HasBit(bits, one), _mm256_cmp_ps(_mm256_loadu_ps(samples + i - 1), s, _CMP_GT_OQ));
      lower = _mm256_or_ps(lower, _mm256_and_ps(HasBit(bits, two), _mm256_cmp_ps(_mm256_loadu_ps(samples + i + 1), s, _CMP_GT_OQ)));
      lower = _mm256_or_ps(
        lower, _mm256_and_ps(HasBit(bits, four), _mm256_cmp_ps(_mm256_loadu_ps(samples + i + offsets[0]), s, _CMP_GT_OQ)));
      lower = _mm256_or_ps(
        lower, _mm256_and_ps(HasBit(bits, eight), _mm256_cmp_ps(_mm256_loadu_ps(samples + i + offsets[1]), s, _CMP_GT_OQ)));
      const unsigned int keep =
        static_cast<unsigned int>(_mm256_movemask_ps(_mm256_andnot_ps(lower, _mm256_cmp_ps(s, limits, _CMP_GT_OQ))));
      found = AppendLanes(keep, i, selected, found);
    }
    return found;
  }

  unsigned int PreselectSse2(const float *samples,
                             const itk::odfmaxima::PreselectionTable &table,
                             unsigned int n,
                             unsigned int &i,
                             unsigned int end,
                             float limit,
                             int *selected,
                             unsigned int found)
  {
    const __m128 limits = _mm_set1_ps(limit);
    const __m128i one = _mm_set1_epi32(1), two = _mm_set1_epi32(2), four = _mm_set1_epi32(4), eight = _mm_set1_epi32(8);
    auto has = [](__m128i bits, __m128i bit) { return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(bits, bit), bit)); };
    for (; i + 8 <= end && i + 8 < n; i += 8)
    {
      const std::int32_t *offsets = table.offsets.data() + 2 * (i / 8);
      for (unsigned int h = i; h < i + 8; h += 4)
      {
        const __m128 s = _mm_loadu_ps(samples + h);
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i *>(table.bits.data() + h));
        __m128 lower = _mm_and_ps(has(bits, one), _mm_cmpgt_ps(_mm_loadu_ps(samples + h - 1), s));
        lower = _mm_or_ps(lower, _mm_and_ps(has(bits, two), _mm_cmpgt_ps(_mm_loadu_ps(samples + h + 1), s)));
        lower = _mm_or_ps(lower, _mm_and_ps(has(bits, four), _mm_cmpgt_ps(_mm_loadu_ps(samples + h + offsets[0]), s)));
        lower = _mm_or_ps(lower, _mm_and_ps(has(bits, eight), _mm_cmpgt_ps(_mm_loadu_ps(samples + h + offsets[1]), s)));
        const unsigned int keep =
          static_cast<unsigned int>(_mm_movemask_ps(_mm_andnot_ps(lower, _mm_cmpgt_ps(s, limits))));
        found = AppendLanes(keep, h, selected, found);
      }
    }
    return found;
  }
} // namespace

__attribute__((target_clones("avx2", "default"))) float itk::odfmaxima::LargestSample(const float *samples,
                                                                                     unsigned int n)
{
  // Lane-wise, then across the lanes: max is the same whatever the order,
  // since only a strictly larger value replaces the one held.
  Lanes largest{};
  unsigned int i = 0;
  for (; i + LaneCount <= n; i += LaneCount)
  {
    Lanes s;
    std::memcpy(&s, samples + i, sizeof s);
    largest = largest < s ? s : largest;
  }
  float result = 0.0f;
  for (unsigned int k = 0; k < LaneCount; ++k)
    result = result < largest[k] ? largest[k] : result;
  for (; i < n; ++i)
    result = result < samples[i] ? samples[i] : result;
  return result;
}

itk::odfmaxima::PreselectionTable itk::odfmaxima::BuildPreselection(const int *start,
                                                                     const int *list,
                                                                     unsigned int n)
{
  PreselectionTable table;
  table.bits.assign(n, 0);
  const unsigned int groups = (n + PreselectWidth - 1) / PreselectWidth;
  table.offsets.assign(2 * std::size_t(groups), 0);
  for (unsigned int g = 0; g < groups; ++g)
  {
    const unsigned int first = g * PreselectWidth, last = std::min(n, first + PreselectWidth);
    for (unsigned int i = first; i < last; ++i)
      for (int k = start[i]; k < start[i + 1]; ++k)
      {
        if (i > 0 && list[k] == static_cast<int>(i) - 1)
          table.bits[i] |= 1;
        if (list[k] == static_cast<int>(i) + 1)
          table.bits[i] |= 2;
      }
    // The offset above and the one below that most directions of the group
    // share (the smaller on a tie), if the group's loads stay inside the
    // samples at that offset.
    for (int side = 0; side < 2; ++side)
    {
      std::vector<int> offsets;
      for (unsigned int i = first; i < last; ++i)
        for (int k = start[i]; k < start[i + 1]; ++k)
        {
          const int offset = list[k] - static_cast<int>(i);
          if (side == 0 ? offset > 1 : offset < -1)
            offsets.push_back(offset);
        }
      std::sort(offsets.begin(), offsets.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
      int best = 0;
      std::size_t bestCount = 0;
      for (std::size_t k = 0; k < offsets.size();)
      {
        std::size_t e = k;
        while (e < offsets.size() && offsets[e] == offsets[k])
          ++e;
        if (e - k > bestCount)
        {
          best = offsets[k];
          bestCount = e - k;
        }
        k = e;
      }
      const long low = long(first) + best, high = long(first) + PreselectWidth - 1 + best;
      if (best == 0 || low < 0 || high >= long(n))
        continue;
      table.offsets[2 * std::size_t(g) + side] = best;
      for (unsigned int i = first; i < last; ++i)
        for (int k = start[i]; k < start[i + 1]; ++k)
          if (list[k] == static_cast<int>(i) + best)
            table.bits[i] |= side == 0 ? 4 : 8;
    }
  }
  return table;
}

unsigned int itk::odfmaxima::PreselectMaxima(const float *samples,
                                             const PreselectionTable &table,
                                             unsigned int n,
                                             unsigned int first,
                                             unsigned int count,
                                             float limit,
                                             int *selected,
                                             bool baseline)
{
  static const bool hasAvx2 = __builtin_cpu_supports("avx2");
  const bool avx2 = hasAvx2 && !baseline;
  unsigned int found = 0;
  const unsigned int end = first + count;
  unsigned int i = first;
  // One direction at a time up to the first whole group that has a
  // predecessor (group 0 does not), then whole groups, then the rest.
  while (i < end && (i < PreselectWidth || i % PreselectWidth != 0))
  {
    if (MayBeMaximum(samples, table, i, limit))
      selected[found++] = static_cast<int>(i);
    ++i;
  }
  found = avx2 ? PreselectAvx2(samples, table, n, i, end, limit, selected, found)
               : PreselectSse2(samples, table, n, i, end, limit, selected, found);
  for (; i < end; ++i)
    if (MayBeMaximum(samples, table, i, limit))
      selected[found++] = static_cast<int>(i);
  return found;
}

// The reference L-BFGS-B 3.0 (liblbfgsb): a reverse-communication routine
// that keeps all of a minimisation's state in the arrays its caller passes,
// so minimisations on several threads at once do not meet (the library has no
// static data). Fortran interface: INTEGER and LOGICAL are int, and the
// lengths of the two CHARACTER*60 arguments follow at the end.
extern "C" void setulb_(const int *n,
                        const int *m,
                        double *x,
                        const double *lower,
                        const double *upper,
                        const int *boundType,
                        double *f,
                        double *g,
                        const double *factr,
                        const double *pgtol,
                        double *wa,
                        int *iwa,
                        char *task,
                        const int *iprint,
                        char *csave,
                        int *lsave,
                        int *isave,
                        double *dsave,
                        std::size_t taskLength,
                        std::size_t csaveLength);

// L-BFGS-B times its phases for its print-out (iprint >= 0, never used here)
// with the Fortran CPU_TIME, a getrusage of the whole process that every
// thread queues for. This definition stands in for the library's at link time
// (see CMakeLists.txt) and costs nothing.
extern "C" __attribute__((visibility("hidden"))) void timer_(double *seconds)
{
  *seconds = 0.0;
}

// Whatever its print level, L-BFGS-B writes one line to standard output when
// a search direction does not descend ("ascent direction in projection gd =
// ..."), a case the refinement meets now and then and handles as it should
// (the run restarts or stops, the best point is kept). All the library ever
// writes is such print-out, so its Fortran write statements end here: these
// definitions stand in for the Fortran run-time's at link time for the
// library alone (hidden, so nothing else in the process sees them) and drop
// the output.
extern "C"
{
  __attribute__((visibility("hidden"))) void _gfortran_st_write(void *) {}
  __attribute__((visibility("hidden"))) void _gfortran_st_write_done(void *) {}
  __attribute__((visibility("hidden"))) void _gfortran_transfer_integer_write(void *, const void *, int) {}
  __attribute__((visibility("hidden"))) void _gfortran_transfer_real_write(void *, const void *, int) {}
  __attribute__((visibility("hidden"))) void _gfortran_transfer_character_write(void *, const char *, std::size_t) {}
  __attribute__((visibility("hidden"))) void _gfortran_transfer_array_write(void *, void *, int, std::size_t) {}

  // The library tests its task string against a keyword at every step of
  // every minimisation. The Fortran comparison of two strings: the shorter
  // counts as padded with blanks; negative, 0 or positive as the first
  // differing byte (unsigned) is lower, none or higher. Hidden like the rest.
  __attribute__((visibility("hidden"))) int _gfortran_compare_string(std::size_t length1,
                                                                     const char *s1,
                                                                     std::size_t length2,
                                                                     const char *s2)
  {
    const std::size_t shorter = std::min(length1, length2);
    for (std::size_t k = 0; k < shorter; ++k)
      if (s1[k] != s2[k])
        return static_cast<unsigned char>(s1[k]) < static_cast<unsigned char>(s2[k]) ? -1 : 1;
    const char *rest = length1 > length2 ? s1 : s2;
    const int sign = length1 > length2 ? 1 : -1;
    for (std::size_t k = shorter; k < std::max(length1, length2); ++k)
      if (rest[k] != ' ')
        return static_cast<unsigned char>(rest[k]) > static_cast<unsigned char>(' ') ? sign : -sign;
    return 0;
  }
}

namespace itk
{
  namespace odfmaxima
  {
    VnlCostFunction::VnlCostFunction(const vnl_vector<float> &coefficients, int shOrder, bool mrtrixConvention)
      : vnl_cost_function(2),
        m_MrtrixConvention(mrtrixConvention),
        m_ShOrder(shOrder),
        m_Coefficients(coefficients),
        m_Series(vorn::sh::ShSeriesEvaluator::Shared(shOrder, mrtrixConvention))
    {
      const int even = shOrder - shOrder % 2;
      if (shOrder < 0 || shOrder > vorn::sh::ShSeriesEvaluator::MaxOrder ||
          coefficients.size() < static_cast<unsigned int>((even + 1) * (even + 2) / 2))
        itkGenericExceptionMacro(<< "The refinement of SH order " << shOrder << " needs "
                                 << (even + 1) * (even + 2) / 2 << " coefficients (orders 0 to "
                                 << vorn::sh::ShSeriesEvaluator::MaxOrder << "), not " << coefficients.size());
    }

    double VnlCostFunction::f(const vnl_vector<double> &x)
    {
      return -m_Series.Value(m_Coefficients.data_block(), x[0], x[1]);
    }

    void VnlCostFunction::gradf(const vnl_vector<double> &x, vnl_vector<double> &gradient)
    {
      fdgradf(x, gradient, GradientStep);
    }

    void VnlCostFunction::compute(const vnl_vector<double> &x, double *value, vnl_vector<double> *gradient)
    {
      if (!gradient)
      {
        if (value)
          *value = f(x);
        return;
      }
      // What f and fdgradf give, the five points in one pass: the three
      // polar angles share the azimuth's sines, the three azimuths the polar
      // angle's Legendre functions.
      double values[5];
      m_Series.ValuesOnCross(m_Coefficients.data_block(), x[0], x[1], GradientStep, values);
      if (value)
        *value = -values[0];
      gradient->set_size(2);
      (*gradient)[0] = (-values[1] + values[2]) / ((x[0] + GradientStep) - (x[0] - GradientStep));
      (*gradient)[1] = (-values[3] + values[4]) / ((x[1] + GradientStep) - (x[1] - GradientStep));
    }

    bool MinimizeBounded(vnl_cost_function &cost,
                         vnl_vector<double> &x,
                         const vnl_vector<double> &lower,
                         const vnl_vector<double> &upper,
                         long maxEvaluations,
                         double &bestValue)
    {
      // The settings vnl_lbfgsb uses by default: 5 corrections, factr 1e7,
      // projected-gradient tolerance 1e-5, both bounds on every variable.
      const int n = static_cast<int>(x.size());
      const int m = 5;
      const double factr = 1e7;
      const double pgtol = 1e-5;
      const int iprint = -1;
      // The work arrays of the refinement's two unknowns on the stack (it runs
      // a few times per voxel); larger problems on the heap. Zeroed either way.
      constexpr int SmallN = 2;
      const std::size_t waSize = static_cast<std::size_t>((2 * m + 5) * n + 11 * m * m + 8 * m);
      double waSmall[(2 * m + 5) * SmallN + 11 * m * m + 8 * m] = {};
      int iwaSmall[3 * SmallN] = {}, boundSmall[SmallN] = {2, 2};
      std::vector<double> waLarge;
      std::vector<int> iwaLarge, boundLarge;
      if (n > SmallN)
      {
        waLarge.assign(waSize, 0.0);
        iwaLarge.assign(static_cast<std::size_t>(3 * n), 0);
        boundLarge.assign(static_cast<std::size_t>(n), 2);
      }
      double *wa = n > SmallN ? waLarge.data() : waSmall;
      int *iwa = n > SmallN ? iwaLarge.data() : iwaSmall;
      const int *boundType = n > SmallN ? boundLarge.data() : boundSmall;
      char task[60], csave[60];
      int lsave[4] = {}, isave[44] = {};
      double dsave[29] = {};
      std::memset(task, ' ', sizeof task);
      std::memset(csave, ' ', sizeof csave);
      std::memcpy(task, "START", 5);

      double f = 0.0;
      vnl_vector<double> gradient(n, 0.0);
      vnl_vector<double> best = x;
      long evaluations = 0;
      bool converged = false;
      for (;;)
      {
        setulb_(&n, &m, x.data_block(), lower.data_block(), upper.data_block(), boundType, &f,
                gradient.data_block(), &factr, &pgtol, wa, iwa, task, &iprint, csave, lsave, isave, dsave,
                sizeof task, sizeof csave);
        if (std::strncmp(task, "FG", 2) == 0)
        {
          cost.compute(x, &f, &gradient);
          // The lowest value seen is the result, wherever the run stops.
          if (evaluations == 0 || f < bestValue)
          {
            best = x;
            bestValue = f;
          }
          ++evaluations;
        }
        else if (std::strncmp(task, "NEW_X", 5) != 0)
        {
          // CONVERGENCE, or a stop without it (ABNORMAL, ERROR, WARNING).
          converged = std::strncmp(task, "CONVERGENCE", 11) == 0;
          break;
        }
        // Checked after every step, as vnl_lbfgsb does: one evaluation past
        // the limit is made before the run stops.
        if (evaluations > maxEvaluations)
          break;
      }
      if (evaluations == 0)
        bestValue = cost.f(best);
      x = best;
      return converged;
    }

    double RefinePeak(vnl_vector_fixed<double, 3> &peak,
                      const vnl_vector<float> &coefficients,
                      int shOrder,
                      bool mrtrixConvention,
                      int iterations,
                      double scale)
    {
      double spherical[3]; // azimuth, polar angle, radius
      vorn::gradients::Cart2Sph(peak[0], peak[1], peak[2], spherical);
      vnl_vector<double> x(2);
      x[0] = spherical[1];
      x[1] = spherical[0];

      VnlCostFunction cost(coefficients, shOrder, mrtrixConvention);
      vnl_vector<double> lower(2), upper(2);
      lower[0] = 0.0;
      lower[1] = -M_PI;
      upper[0] = M_PI;
      upper[1] = M_PI;
      // A run that stops without converging still ends on a point at least as
      // high as where it started: its point and value are used either way.
      double lowest = 0.0;
      MinimizeBounded(cost, x, lower, upper, iterations > 0 ? iterations : 2000, lowest);

      const double value = static_cast<float>(-lowest * scale);
      peak = vorn::gradients::Sph2Cart(x[0], x[1], value);
      return value;
    }

    std::vector<vnl_vector_fixed<double, 3>> SelectPeaks(const std::vector<vnl_vector_fixed<double, 3>> &candidates,
                                                         double maxValue,
                                                         double relative,
                                                         double absolute,
                                                         double angular,
                                                         std::size_t maxPeaks)
    {
      const std::size_t n = candidates.size();
      std::vector<double> lengths(n);
      for (std::size_t k = 0; k < n; ++k)
        lengths[k] = candidates[k].magnitude();
      // Stable: a maximum and its antipode, refined from mirrored start points,
      // can end with exactly equal lengths; the first in the list must win.
      std::vector<std::size_t> order(n);
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(
        order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });

      // A flat ODF gives many near-equal candidates: the list stops at
      // maxPeaks, and only the candidates before k in the order (the longer
      // ones and the equal ones before it) can suppress candidate k.
      std::vector<vnl_vector_fixed<double, 3>> accepted;
      for (std::size_t k = 0; k < n && accepted.size() < maxPeaks; ++k)
      {
        const auto &ck = candidates[order[k]];
        const double nk = lengths[order[k]];
        if (nk < maxValue * relative || nk < absolute)
          break;
        bool suppressed = false;
        for (std::size_t j = 0; j < k && !suppressed; ++j)
        {
          const double nj = lengths[order[j]];
          suppressed = std::fabs(dot_product(candidates[order[j]], ck)) / (nk * nj) > angular;
        }
        if (!suppressed)
          accepted.push_back(ck);
      }
      return accepted;
    }
  } // namespace odfmaxima

  template class OdfMaximaExtractionFilter<float, 2, 252>;
  template class OdfMaximaExtractionFilter<float, 4, 252>;
  template class OdfMaximaExtractionFilter<float, 6, 252>;
  template class OdfMaximaExtractionFilter<float, 8, 252>;
  template class OdfMaximaExtractionFilter<float, 10, 252>;
  template class OdfMaximaExtractionFilter<float, 12, 252>;
  template class OdfMaximaExtractionFilter<float, 4, 20242>;
  template class OdfMaximaExtractionFilter<float, 6, 20242>;
  template class OdfMaximaExtractionFilter<float, 8, 20242>;
  template class OdfMaximaExtractionFilter<float, 10, 20242>;
  template class OdfMaximaExtractionFilter<float, 12, 20242>;
} // namespace itk
