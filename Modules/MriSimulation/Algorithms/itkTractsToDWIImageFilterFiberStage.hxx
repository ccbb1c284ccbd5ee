/*
 * Builds the signal of a diffusion-weighted volume series on the working grid, one volume after
 * another. SimulateFiberStage checks the fraction maps, fixes the fiber radius, and then per
 * volume moves the head, lets DepositFiberSignal add signal and volume along the streamlines, and
 * walks the mask voxel by voxel to rescale those sums and have SimulateExtraAxonalSignal fill the
 * rest. The methods hand data on through members: the moved tractogram and mask, the per-volume
 * transform lists, the compartment images and the fraction images. Volumes must be taken in
 * ascending order, because a pose can build on the one before it and volume 0 alone writes the
 * fraction images.
 */
#ifndef itkTractsToDWIImageFilterFiberStage_hxx
#define itkTractsToDWIImageFilterFiberStage_hxx

// The simulation's fibre stage: fibres resampled into the grid, their signal and the extra-axonal signal deposited volume by volume, head motion.
// Included by itkTractsToDWIImageFilter.hxx; not compiled on its own.
#include "itkTractsToDWIImageFilter.hxx"

namespace itk
{
  // Rotates the point about m_FiberCenter and then shifts it, so m_FiberCenter must be set before
  // the first call. The arithmetic runs in double and is rounded to float once per coordinate,
  // which keeps large world coordinates from losing precision in the intermediate sums.
  template <class TPixelType>
  Point<float, 3> TractsToDWIImageFilter<TPixelType>::MovePoint(const Point<float, 3> &point,
                                                                const MatrixType &rotation,
                                                                const VectorType &translation) const
  {
    double centred[3];
    for (unsigned int i = 0; i < 3; ++i)
      centred[i] = static_cast<double>(point[i]) - m_FiberCenter[i];
    Point<float, 3> moved;
    for (unsigned int i = 0; i < 3; ++i)
    {
      double r = 0;
      for (unsigned int j = 0; j < 3; ++j)
        r += static_cast<double>(rotation[i][j]) * centred[j];
      moved[i] = static_cast<float>(r + m_FiberCenter[i] + static_cast<double>(translation[i]));
    }
    return moved;
  }

  // Interpolates a fraction map at a world position. A point outside the map's buffer yields 0, so
  // a compartment with a map that is too small gets no volume there. The one shared interpolator
  // is pointed at a new map on each call, so calls have to follow one another and must not come
  // from a parallel region.
  template <class TPixelType>
  double TractsToDWIImageFilter<TPixelType>::SampleVolumeFraction(DoubleImageType *map, const Point<float, 3> &point)
  {
    m_DoubleInterpolator->SetInputImage(map);
    ContinuousIndex<float, 3> index;
    map->TransformPhysicalPointToContinuousIndex(point, index);
    if (!m_DoubleInterpolator->IsInsideBuffer(index))
      return 0;
    return m_DoubleInterpolator->EvaluateAtContinuousIndex(index);
  }

  // Decides which compartments take their volume from a map, derives a missing non-fiber map where
  // it can, and allocates the fraction images. It throws on combinations that leave the split of a
  // voxel undefined. SimulateExtraAxonalSignal relies on this: at most one fiber compartment
  // besides the first, and at most one non-fiber compartment, may be without a map.
  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::ValidateVolumeFractionMaps()
  {
    using TractsToDwiDetail::Str;
    auto &fiberModels = m_Parameters.m_FiberModelList;
    auto &nonFiberModels = m_Parameters.m_NonFiberModelList;
    const std::size_t numFiber = fiberModels.size();
    const std::size_t numNonFiber = nonFiberModels.size();
    const char *relativeNote = "Assuming non-fiber volume fraction images to contain values relative to the remaining "
                               "non-fiber volume, not absolute values.";

    m_NonFiberFractionsRelative = false;
    std::size_t fiberMaps = 0, nonFiberMaps = 0;
    for (std::size_t i = 0; i < numFiber; ++i)
      if (fiberModels[i]->GetVolumeFractionImage())
      {
        PrintToLog("Using volume fraction map for fiber compartment " + Str(i + 1), false, true, true);
        ++fiberMaps;
      }
    for (std::size_t i = 0; i < numNonFiber; ++i)
      if (nonFiberModels[i]->GetVolumeFractionImage())
      {
        PrintToLog("Using volume fraction map for non-fiber compartment " + Str(i + 1), false, true, true);
        ++nonFiberMaps;
      }

    // With two non-fiber compartments and one map, the other map is 1 minus the given one, so 0.3
    // becomes 0.7. The pair then sums to 1 by itself, which leaves no room for the fibers, hence
    // the values are read as shares of what the fibers leave over.
    if (fiberMaps < numFiber && nonFiberMaps == 1 && numNonFiber == 2)
    {
      PrintToLog(std::string("Calculating missing non-fiber volume fraction image by inverting the other.\n") +
                   relativeNote,
                 false, true, true);
      auto &first = nonFiberModels[0];
      auto &second = nonFiberModels[1];
      auto invert = InvertIntensityImageFilter<DoubleImageType, DoubleImageType>::New();
      invert->SetMaximum(1.0);
      if (first->GetVolumeFractionImage())
      {
        invert->SetInput(first->GetVolumeFractionImage());
        invert->Update();
        second->SetVolumeFractionImage(invert->GetOutput());
      }
      else
      {
        invert->SetInput(second->GetVolumeFractionImage());
        invert->Update();
        first->SetVolumeFractionImage(invert->GetOutput());
      }
      if (!first->GetVolumeFractionImage() || !second->GetVolumeFractionImage())
        ThrowError("Something went wrong in automatically calculating the missing non-fiber volume fraction image! "
                   "Did you use two non fiber compartments but only one volume fraction image? Then it should work "
                   "and this error is really strange.");
      m_NonFiberFractionsRelative = true;
      nonFiberMaps = 2;
    }
    // Two fiber compartments can be split without maps, because the second gets a computed volume.
    // From three on there is no such rule, and every fiber compartment needs its own map.
    if (fiberMaps != numFiber && numFiber > 2)
      ThrowError("More than two fiber compartment selected but no corresponding volume fraction maps set!");
    if (numNonFiber > 1 && nonFiberMaps != numNonFiber)
      ThrowError("More than one non-fiber compartment selected but no volume fraction maps set!");
    if (nonFiberMaps > 0 && fiberMaps < numFiber)
    {
      PrintToLog(std::string("Not all fiber compartments are using an associated volume fraction image.\n") +
                   relativeNote,
                 false, true, true);
      m_NonFiberFractionsRelative = true;
    }

    // One zeroed image per compartment, fibers first and non-fiber compartments after them. Later
    // code addresses non-fiber compartment i as numFiber + i, both here and in
    // m_CompartmentImages, so the order must stay the same in both.
    m_VolumeFractions.clear();
    for (std::size_t i = 0; i < numFiber + numNonFiber; ++i)
    {
      auto fractions = DoubleImageType::New();
      fractions->SetSpacing(m_WorkingSpacing);
      fractions->SetOrigin(m_WorkingOrigin);
      fractions->SetDirection(m_Parameters.m_SignalGen.m_ImageDirection);
      fractions->SetRegions(m_WorkingRegion);
      fractions->Allocate();
      fractions->FillBuffer(0);
      m_VolumeFractions.push_back(fractions);
    }
  }

  // Normalizes the streamline weights, measures the track density on the working grid and settles
  // the fiber radius. The order matters: the density has to see the normalized weights, and the
  // working copy made at the end has to carry them.
  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::PrepareFiberData()
  {
    using TractsToDwiDetail::Fixed2;
    using TractsToDwiDetail::Str;
    // The parameter is given in micrometres; the geometry below is in millimetres.
    m_FiberRadiusMm = m_Parameters.m_SignalGen.m_AxonRadius / 1000;

    auto caster = CastImageFilter<ItkUcharImgType, DoubleImageType>::New();
    caster->SetInput(m_MovedMaskImage);
    caster->Update();

    // Weights of mean 1, written into the caller's tractogram.
    const unsigned int numFibers = m_FiberBundle->GetNumFibers();
    // Weights of 1 and 3 have mean 2 and become 0.5 and 1.5. A mean of 1 keeps the total fiber
    // volume tied to the radius and not to the scale of the incoming weights.
    float sum = 0;
    for (unsigned int i = 0; i < numFibers; ++i)
      sum += m_FiberBundle->GetFiberWeight(i);
    const float mean = sum / static_cast<float>(numFibers);
    if (mean > 1e-6f)
    {
      for (unsigned int i = 0; i < numFibers; ++i)
        m_FiberBundle->SetFiberWeight(i, m_FiberBundle->GetFiberWeight(i) / mean);
    }
    else
      PrintToLog("\nWarning: streamlines have VERY low weights. Average weight: " + Str(mean) +
                   ". Possible source of calculation errors.",
                 false, true, true);

    // The density map serves as fiber length per voxel: multiplied by the cross-section it gives a
    // volume. Absolute values are kept because a map scaled to its maximum could not be turned
    // into a radius.
    auto density = TractDensityImageFilter<DoubleImageType>::New();
    density->SetFiberBundle(m_FiberBundle);
    density->SetReferenceImage(caster->GetOutput());
    density->SetOutputMode(TractDensityImageFilter<DoubleImageType>::TractDensity);
    density->SetUseImageGeometry(true);
    density->SetKeepAbsoluteValues(true);
    density->Update();
    const double maxDensity = density->GetMaxDensity();

    const double pi = 3.141592653589793;
    const double voxelVolume = m_WorkingSpacing[0] * m_WorkingSpacing[1] * m_WorkingSpacing[2];
    if (m_FiberRadiusMm > 0)
    {
      PrintToLog("\nMax. fiber volume: " + Fixed2(pi * m_FiberRadiusMm * m_FiberRadiusMm * maxDensity) + "mm².",
                 false, true, true);
      const double fullRadius = std::sqrt(voxelVolume / (pi * maxDensity));
      PrintToLog("\nA full fiber voxel corresponds to a fiber radius of ~" + Fixed2(1000 * fullRadius) +
                   "µm, given the current fiber configuration.",
                 false, true, true);
    }
    else if (maxDensity > 0)
    {
      // Solves pi * r² * density = voxel volume for the densest voxel. With a voxel of 8 mm³ and a
      // maximum density of 1000 mm, r is sqrt(8 / 3141.6), about 0.0505 mm or 50.5 µm.
      m_FiberRadiusMm = std::sqrt(voxelVolume / (maxDensity * pi));
      PrintToLog("\nSetting fiber radius to " + Fixed2(1000 * m_FiberRadiusMm) + "µm to obtain full voxel.", false,
                 true, true);
    }
    else
    {
      // No fiber crosses the working grid: no radius fills a voxel, and the
      // fiber compartments stay empty rather than infinite.
      m_FiberRadiusMm = 0;
      WarnNoFiberVolume();
    }

    // Head motion is applied to this copy, so the input tractogram keeps its pose and can serve as
    // the starting point for each new one.
    m_FiberBundleTransformed = m_FiberBundle->GetDeepCopy();
  }

  // Both the radius estimate and the per-volume density correction can find no fiber volume; the
  // flag keeps a long series from repeating the same message.
  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::WarnNoFiberVolume()
  {
    if (m_WarnedNoFiberVolume)
      return;
    m_WarnedNoFiberVolume = true;
    VORN_WARN << "No fiber lies inside the simulated region; the fiber compartments stay empty.";
  }

  // Tells which models must be kept out of the parallel fiber walk because evaluating them
  // advances a random generator. A new model class that draws random numbers has to be added here,
  // otherwise its results would depend on thread timing.
  template <class TPixelType>
  bool TractsToDWIImageFilter<TPixelType>::IsStatefulModel(vorn::DiffusionSignalModel<double> *model)
  {
    if (dynamic_cast<vorn::RawShModel<double> *>(model))
      return true;
    auto *astro = dynamic_cast<vorn::AstroStickModel<double> *>(model);
    return astro && astro->GetRandomizeSticks();
  }

  // Walks the streamlines of the current pose for volume g and adds, per voxel, signal times fiber
  // volume to component g of each fiber compartment and the fiber volume to intraAxonalVolume. It
  // works in batches of three steps: a parallel walk, an ordered pass for the random models, and a
  // parallel merge. The return value is the largest fiber volume found in a voxel, from which the
  // caller derives its density correction.
  template <class TPixelType>
  double TractsToDWIImageFilter<TPixelType>::DepositFiberSignal(unsigned int g,
                                                                double *intraAxonalVolume,
                                                                boost::timer::progress_display &progress)
  {
    auto &models = m_Parameters.m_FiberModelList;
    const std::size_t numModels = models.size();
    const unsigned int numVolumes = m_Parameters.m_SignalGen.GetNumVolumes();
    std::vector<double *> buffers;
    std::vector<char> stateful;
    for (std::size_t k = 0; k < numModels; ++k)
    {
      buffers.push_back(m_CompartmentImages.at(k)->GetBufferPointer());
      stateful.push_back(IsStatefulModel(models[k].get()));
    }

    vtkPolyData *polyData = m_FiberBundleTransformed->GetFiberPolyData();
    vtkCellArray *lines = polyData->GetLines();
    const unsigned int numFibers =
      std::min<unsigned int>(m_FiberBundle->GetNumFibers(), lines ? static_cast<unsigned int>(lines->GetNumberOfCells()) : 0);
    std::vector<float> weights(numFibers);
    for (unsigned int i = 0; i < numFibers; ++i)
      weights[i] = m_FiberBundleTransformed->GetFiberWeight(i);

    const ItkUcharImgType *mask = m_MovedMaskImage;
    const ImageRegionType region = mask->GetLargestPossibleRegion();
    const unsigned char *maskBuffer = mask->GetBufferPointer();
    // Cross-section in mm² for a streamline of weight 1; times a length in mm it gives the volume
    // in mm³.
    const double area = 3.141592653589793 * m_FiberRadiusMm * m_FiberRadiusMm;

    // What one fiber deposits: per segment its direction, the compartment
    // signals times the cross-section, and the masked-in voxels it crosses
    // (buffer offset, length inside). Fibers are walked in parallel; their
    // deposits are then added fiber by fiber in bundle order, so the sums do
    // not depend on the thread count. Models that draw random numbers are
    // evaluated in that ordered pass too, one evaluation after the other.
    struct FiberDeposit
    {
      // Stays false for a fiber that was skipped, which makes the later passes ignore its entry.
      bool counted = false;
      double area = 0;
      std::vector<Vector<double, 3>> directions;
      // Holds numModels values per segment, so model k of segment s sits at s * numModels + k.
      std::vector<double> values;
      // Closing position in pieces for each segment. Ends of 2, 2 and 5 mean that the first
      // segment owns pieces 0 and 1, the second none and the third pieces 2 to 4.
      std::vector<std::size_t> pieceEnds;
      std::vector<std::pair<OffsetValueType, double>> pieces;
    };
    std::vector<FiberDeposit> batch;
    // The sums of volume g per voxel: the fiber compartments, then the fiber
    // volume, side by side. The compartment images interleave all volumes,
    // so adding into them piece by piece would touch a cache line per
    // compartment and piece.
    const std::size_t numVoxels = region.GetNumberOfPixels();
    // The extra slot holds the fiber volume. With two models the stride is 3, so voxel 10 keeps
    // its signals at 30 and 31 and its volume at 32.
    const std::size_t stride = numModels + 1;
    std::vector<double> sums(numVoxels * stride, 0.0);
    const bool anyStateful = std::find(stateful.begin(), stateful.end(), 1) != stateful.end();
    // Both limits bound the memory held by a batch: one for many short fibers, the other for few
    // long ones.
    const std::size_t maxBatchPoints = 1 << 18, maxBatchFibers = 4096;

    double maxVolume = 0;
    for (unsigned int first = 0; first < numFibers;)
    {
      if (this->GetAbortGenerateData())
        break;
      unsigned int last = first;
      // The point limit is tested before a fiber is added, so a batch contains at least one fiber
      // even if that fiber alone exceeds the limit. Without this the outer loop would not advance.
      for (std::size_t points = 0; last < numFibers && last - first < maxBatchFibers && points < maxBatchPoints; ++last)
        points += static_cast<std::size_t>(lines->GetCellSize(last));
      // The batch only grows, and its entries are cleared and not rebuilt, so their vectors keep
      // their capacity from one batch to the next.
      if (batch.size() < last - first)
        batch.resize(last - first);

      // Small batches are not worth waking every thread for.
      const int threads = std::max(1, std::min(omp_get_max_threads(), static_cast<int>((last - first) / 16)));
#pragma omp parallel num_threads(threads)
      {
        // The id list and the crossing buffer are scratch space that gets overwritten per fiber
        // and segment, so each thread needs its own.
        auto ids = vtkSmartPointer<vtkIdList>::New();
        std::vector<std::pair<Index<3>, double>> crossed;
#pragma omp for schedule(dynamic, 16)
        for (long i = static_cast<long>(first); i < static_cast<long>(last); ++i)
        {
          FiberDeposit &deposit = batch[i - first];
          // The entry may still hold a fiber from an earlier batch. It has to be reset before the
          // early exits below, or a skipped fiber would deposit the old contents again.
          deposit.counted = false;
          deposit.directions.clear();
          deposit.values.clear();
          deposit.pieceEnds.clear();
          deposit.pieces.clear();
          const float weight = weights[i];
          if (this->GetAbortGenerateData() || weight == 0)
            continue;
          lines->GetCellAtId(i, ids);
          const vtkIdType numPoints = ids->GetNumberOfIds();
          if (numPoints < 2)
            continue;
          deposit.counted = true;
          deposit.area = weight * area;
          double p0[3], p1[3];
          polyData->GetPoint(ids->GetId(0), p1);
          for (vtkIdType j = 0; j + 1 < numPoints; ++j)
          {
            if (this->GetAbortGenerateData())
              break;
            // The end of the previous segment becomes the start of this one. This happens before
            // the length test, so a skipped segment still moves the walk forward.
            std::copy(p1, p1 + 3, p0);
            polyData->GetPoint(ids->GetId(j + 1), p1);
            Vector<double, 3> direction;
            for (unsigned int a = 0; a < 3; ++a)
              direction[a] = p1[a] - p0[a];
            const double squared = direction.GetSquaredNorm();
            // Segments shorter than 0.01 mm are dropped, as their direction is poorly defined. The
            // NaN tests are needed separately because a comparison with NaN is false and would let
            // the segment through.
            if (squared < 0.0001 || std::isnan(direction[0]) || std::isnan(direction[1]) || std::isnan(direction[2]))
              continue;
            const double length = std::sqrt(squared);
            if (length >= 2.220446049250313e-16)
              direction /= length;

            Point<float, 3> start, end;
            for (unsigned int a = 0; a < 3; ++a)
            {
              start[a] = static_cast<float>(p0[a]);
              end[a] = static_cast<float>(p1[a]);
            }
            Index<3> startIndex, endIndex;
            mask->TransformPhysicalPointToIndex(start, startIndex);
            mask->TransformPhysicalPointToIndex(end, endIndex);
            ContinuousIndex<float, 3> startContinuous, endContinuous;
            mask->TransformPhysicalPointToContinuousIndex(start, startContinuous);
            mask->TransformPhysicalPointToContinuousIndex(end, endContinuous);
            vorn::imv::IntersectImage(m_WorkingSpacing, startIndex, endIndex, startContinuous, endContinuous, crossed);

            deposit.directions.push_back(direction);
            // A random model gets a 0 as placeholder, so that each segment still takes up
            // numModels slots; the ordered pass below overwrites it.
            for (std::size_t k = 0; k < numModels; ++k)
              deposit.values.push_back(stateful[k] ? 0.0 : models[k]->SimulateMeasurement(g, direction) * deposit.area);
            for (const auto &piece : crossed)
            {
              // This test must come before the offset is computed, since the offset of an index
              // outside the image points to no valid mask element.
              if (!region.IsInside(piece.first))
                continue;
              const OffsetValueType offset = mask->ComputeOffset(piece.first);
              if (maskBuffer[offset] != 0)
                deposit.pieces.emplace_back(offset, piece.second);
            }
            // Written even if the segment left no piece in the mask, because directions, values
            // and pieceEnds are read with the same segment number.
            deposit.pieceEnds.push_back(deposit.pieces.size());
          }
        }
      }

      // Models that draw random numbers: one evaluation after the other, in
      // fiber and segment order.
      if (anyStateful)
        for (unsigned int i = first; i < last; ++i)
        {
          FiberDeposit &deposit = batch[i - first];
          for (std::size_t segment = 0; deposit.counted && segment < deposit.directions.size(); ++segment)
            for (std::size_t k = 0; k < numModels; ++k)
              if (stateful[k])
                deposit.values[segment * numModels + k] =
                  models[k]->SimulateMeasurement(g, deposit.directions[segment]) * deposit.area;
        }

      // Each thread adds into its own range of voxels, fiber by fiber in
      // bundle order: every voxel sees its additions in the same order for
      // any thread count.
      const int mergeThreads = std::max(1, std::min(omp_get_max_threads(), static_cast<int>(numVoxels / 4096)));
#pragma omp parallel num_threads(mergeThreads)
      {
        // The ranges use the size of the team actually running, which can be smaller than
        // requested. With 10000 voxels and two threads they are 0 to 4999 and 5000 to 9999: each
        // range starts where the previous one ends, so no voxel is left out or written by two
        // threads and the additions need no lock.
        const std::size_t parts = static_cast<std::size_t>(omp_get_num_threads());
        const std::size_t part = static_cast<std::size_t>(omp_get_thread_num());
        const OffsetValueType low = static_cast<OffsetValueType>(numVoxels * part / parts);
        const OffsetValueType high = static_cast<OffsetValueType>(numVoxels * (part + 1) / parts);
        double largest = 0;
        for (unsigned int i = first; i < last; ++i)
        {
          const FiberDeposit &deposit = batch[i - first];
          if (!deposit.counted)
            continue;
          std::size_t begin = 0;
          for (std::size_t segment = 0; segment < deposit.directions.size(); ++segment)
          {
            const double *values = deposit.values.data() + segment * numModels;
            const std::size_t end = deposit.pieceEnds[segment];
            for (std::size_t p = begin; p < end; ++p)
            {
              const auto &piece = deposit.pieces[p];
              // Each thread reads the pieces of the whole batch and keeps those in its range. The
              // repeated reading is the price for a fixed order of additions without locking.
              if (piece.first < low || piece.first >= high)
                continue;
              double *voxel = sums.data() + static_cast<std::size_t>(piece.first) * stride;
              for (std::size_t k = 0; k < numModels; ++k)
                voxel[k] += values[k] * piece.second;
              double &volume = voxel[numModels];
              volume += piece.second * deposit.area;
              // The maximum is tracked while the volumes grow, per thread, and joined once at the
              // end, which saves a further pass over the grid.
              if (volume > largest)
                largest = volume;
            }
            begin = end;
          }
        }
#pragma omp critical(TractsToDwiMaxVolume)
        maxVolume = std::max(maxVolume, largest);
      }

      for (unsigned int i = first; i < last; ++i)
      {
        if (!batch[i - first].counted)
          continue;
        ++progress;
        // Converts the count into fiftieths of the bar: 60 of 1000 steps give 3, so if two stars
        // are out one more follows. The lower bound of 1 avoids a division by zero.
        const unsigned long fiftieths = progress.count() * 50 / std::max<unsigned long>(1, progress.expected_count());
        for (; m_StarsPrinted < fiftieths; ++m_StarsPrinted)
          PrintToLog("*", false, false, false);
      }
      first = last;
    }

    // Component g of each fiber compartment, and the fiber volume image.
    const long voxels = static_cast<long>(numVoxels);
#pragma omp parallel for schedule(static) num_threads(std::max(1, std::min(omp_get_max_threads(), static_cast<int>(voxels / 4096))))
    for (long v = 0; v < voxels; ++v)
    {
      const double *voxel = sums.data() + static_cast<std::size_t>(v) * stride;
      // The compartment images store all volumes of a voxel next to each other, hence the step of
      // numVolumes between voxels.
      for (std::size_t k = 0; k < numModels; ++k)
        buffers[k][static_cast<std::size_t>(v) * numVolumes + g] += voxel[k];
      intraAxonalVolume[v] += voxel[numModels];
    }
    return maxVolume;
  }

  // Sets the pose for volume g by moving the tractogram and, if a tissue mask is used, the mask.
  // On each path it appends exactly one entry to m_Rotations, m_KspaceRotations and
  // m_Translations, so entry g belongs to volume g provided that it is called once per volume in
  // order. Random motion gives each moving volume an independent pose; otherwise the motion
  // advances in equal steps and persists through volumes that do not move.
  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::ApplyHeadMotion(int g)
  {
    using TractsToDwiDetail::Str;
    auto &s = m_Parameters.m_SignalGen;
    const unsigned int numVolumes = s.GetNumVolumes();
    MatrixType identity;
    identity.SetIdentity();
    VectorType zero;
    zero.Fill(0);

    if (!s.m_DoAddMotion)
    {
      m_Rotations.push_back(identity);
      m_KspaceRotations.push_back(identity);
      m_Translations.push_back(zero);
      return;
    }

    const bool moving = g >= 0 && static_cast<unsigned int>(g) < numVolumes &&
                        static_cast<std::size_t>(g) < s.m_MotionVolumes.size() && s.m_MotionVolumes[g];
    VectorType rotation, translation;
    rotation.Fill(0);
    translation.Fill(0);

    // Random poses must not add up, so after a moved volume the fibers and the mask go back to
    // their unmoved state. This also serves a following volume that does not move.
    if (s.m_RandomMotion && g > 0 && static_cast<std::size_t>(g - 1) < s.m_MotionVolumes.size() &&
        s.m_MotionVolumes[g - 1])
    {
      m_FiberBundleTransformed = m_FiberBundle->GetDeepCopy();
      if (m_UseTissueMask)
      {
        auto duplicator = ImageDuplicator<ItkUcharImgType>::New();
        duplicator->SetInputImage(s.m_MaskImage);
        duplicator->Update();
        m_MovedMaskImage = duplicator->GetOutput();
      }
    }

    if (moving)
    {
      if (s.m_RandomMotion)
      {
        // Maps the 32-bit integer evenly onto -maximum to +maximum. For a maximum of 15, u = 0.75
        // gives 0.75 * 30 - 15 = 7.5. The order of the six draws below is part of what a given
        // seed reproduces.
        auto draw = [this](float maximum) {
          const double u = static_cast<double>(m_RandGen->GetIntegerVariate()) / 4294967295.0;
          return static_cast<float>(u * static_cast<double>(maximum + maximum) - maximum);
        };
        for (unsigned int a = 0; a < 3; ++a)
          rotation[a] = draw(s.m_Rotation[a]);
        for (unsigned int a = 0; a < 3; ++a)
          translation[a] = draw(s.m_Translation[a]);
      }
      else
      {
        // The share of the full motion grows with each moving volume. With a rotation of 15,
        // m_NumMotionVolumes of 3 and a counter starting at 0, the moving volumes are turned by 5,
        // 10 and 15.
        ++m_MotionCounter;
        const float n = static_cast<float>(m_NumMotionVolumes);
        for (unsigned int a = 0; a < 3; ++a)
        {
          rotation[a] = s.m_Rotation[a] / n * static_cast<float>(m_MotionCounter);
          translation[a] = s.m_Translation[a] / n * static_cast<float>(m_MotionCounter);
        }
        // The accumulated motion is applied to a fresh copy: the tractogram
        // then lies exactly where the recorded transform puts it, turned about
        // the input's centre like the mask.
        m_FiberBundleTransformed = m_FiberBundle->GetDeepCopy();
      }
      m_FiberBundleTransformed->TransformFibers(rotation[0], rotation[1], rotation[2], translation[0], translation[1],
                                                translation[2]);

      const MatrixType matrix = MakeRotationMatrix(rotation[0], rotation[1], rotation[2]);
      m_Rotations.push_back(matrix);
      // The k-space step and the volume-fraction sampling undo the motion:
      // the inverse of a rotation is its transpose.
      m_KspaceRotations.push_back(MatrixType(matrix.GetTranspose()));
      m_Translations.push_back(translation);

      if (m_UseTissueMask)
      {
        // The mask is rebuilt from the unmoved m_FineMaskImage and not from its last state, so
        // rounding to voxels does not accumulate over the volumes.
        m_MovedMaskImage->FillBuffer(0);
        const ImageRegionType region = m_MovedMaskImage->GetLargestPossibleRegion();
        ImageRegionConstIteratorWithIndex<ItkUcharImgType> it(m_FineMaskImage,
                                                              m_FineMaskImage->GetLargestPossibleRegion());
        for (it.GoToBegin(); !it.IsAtEnd(); ++it)
        {
          if (it.Get() == 0)
            continue;
          Point<float, 3> point;
          m_FineMaskImage->TransformIndexToPhysicalPoint(it.GetIndex(), point);
          const Point<float, 3> moved = MovePoint(point, matrix, translation);
          Index<3> index;
          m_MovedMaskImage->TransformPhysicalPointToIndex(moved, index);
          // Voxels moved off the grid are dropped. Several source voxels may land on the same
          // target; they write the same value, and the readers in this stage only test for
          // non-zero.
          if (region.IsInside(index))
            m_MovedMaskImage->SetPixel(index, 100);
        }
      }
    }
    else if (s.m_RandomMotion || g == 0)
    {
      m_Rotations.push_back(identity);
      m_KspaceRotations.push_back(identity);
      m_Translations.push_back(zero);
    }
    else
    {
      // The head stays where the last step left it, so the previous transform is repeated. The
      // angles are recomputed from the counter for the log, because the lists hold only matrices.
      m_Rotations.push_back(MatrixType(m_Rotations.back()));
      m_KspaceRotations.push_back(MatrixType(m_KspaceRotations.back()));
      m_Translations.push_back(VectorType(m_Translations.back()));
      const float n = static_cast<float>(m_NumMotionVolumes);
      for (unsigned int a = 0; a < 3; ++a)
        rotation[a] = s.m_Rotation[a] / n * static_cast<float>(m_MotionCounter);
      translation = m_Translations.back();
    }

    m_MotionLog += Str(g) + " rotation: " + Str(rotation[0]) + "," + Str(rotation[1]) + "," + Str(rotation[2]) +
                   ";" + " translation: " + Str(translation[0]) + "," + Str(translation[1]) + "," +
                   Str(translation[2]) + "\n";
  }

  // Divides one voxel among the compartments for volume g. On entry component 0 is already final
  // and intraAxonalVolume is the volume it stands for, while the other fiber components hold mean
  // signal per unit of volume and are multiplied by their volume here. The non-fiber signal is
  // simulated with m_NullDir and added. The point must be the voxel's position before head motion,
  // as that is where the maps are sampled.
  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::SimulateExtraAxonalSignal(const typename DoubleImageType::IndexType &index,
                                                                     const Point<float, 3> &point,
                                                                     double intraAxonalVolume,
                                                                     unsigned int g)
  {
    auto &s = m_Parameters.m_SignalGen;
    auto &nonFiberModels = m_Parameters.m_NonFiberModelList;
    const std::size_t numFiber = m_Parameters.m_FiberModelList.size();
    const std::size_t numNonFiber = nonFiberModels.size();
    const double voxelVolume = m_VoxelVolume;
    const unsigned int numVolumes = s.GetNumVolumes();
    auto component = [&](std::size_t compartment) -> double & {
      auto &image = m_CompartmentImages.at(compartment);
      return image->GetBufferPointer()[static_cast<std::size_t>(image->ComputeOffset(index)) * numVolumes + g];
    };

    if (s.m_DoDisablePartialVolume)
    {
      // Without partial volume one non-fiber compartment takes the whole voxel. The largest map
      // value wins, a tie goes to the earlier compartment, and if no value is above 0 the first
      // one is used.
      std::size_t chosen = 0;
      if (numNonFiber > 1)
      {
        double largest = 0;
        for (std::size_t i = 0; i < numNonFiber; ++i)
        {
          auto *map = nonFiberModels[i]->GetVolumeFractionImage();
          const double value = map ? SampleVolumeFraction(map, point) : 0;
          if (value < 0)
            vornThrow() << "Volume fraction image (index " << i << ") contains values less than zero!";
          if (value > largest)
          {
            largest = value;
            chosen = i;
          }
        }
      }
      component(numFiber + chosen) += nonFiberModels.at(chosen)->SimulateMeasurement(g, m_NullDir) * voxelVolume;
      // The fraction images are filled from volume 0 and describe its pose only.
      if (g == 0)
        m_VolumeFractions.at(numFiber + chosen)->SetPixel(index, 1.0);
      return;
    }

    if (g == 0)
      m_VolumeFractions.at(0)->SetPixel(index, intraAxonalVolume / voxelVolume);
    double extraAxonal = voxelVolume - intraAxonalVolume;
    // A tiny negative rest comes from rounding and is cut to 0 silently; beyond 0.001 it is logged
    // as well.
    if (extraAxonal < 0)
    {
      if (extraAxonal < -0.001)
        VORN_ERROR << "Corrupted intra-axonal signal voxel detected. Fiber volume larger voxel volume! " << voxelVolume
                   << "<" << intraAxonalVolume;
      extraAxonal = 0;
    }
    // Volume of a second fiber compartment that has no map: the free space times the intra-axonal
    // fraction. For a voxel of 8 with 2 intra-axonal, 6 are free, 2 * 6 / 8 = 1.5 go to the second
    // fiber compartment and 4.5 remain for the non-fiber part.
    double otherFiber = numFiber > 1 ? intraAxonalVolume * extraAxonal / voxelVolume : 0;
    double remaining = extraAxonal - otherFiber;
    if (remaining < 0)
    {
      if (remaining < -0.001)
        VORN_ERROR << "Corrupted signal voxel detected. Fiber volume larger voxel volume!";
      remaining = 0;
      otherFiber = extraAxonal;
    }

    double total = intraAxonalVolume;
    std::vector<double> fractions{intraAxonalVolume / voxelVolume};
    for (std::size_t k = 1; k < numFiber; ++k)
    {
      double volume = otherFiber;
      if (auto *map = m_Parameters.m_FiberModelList[k]->GetVolumeFractionImage())
      {
        volume = SampleVolumeFraction(map, point) * voxelVolume;
        if (volume < 0)
          vornThrow() << "Volume fraction image (index " << k + 1 << ") contains negative values!";
      }
      // A multiplication and not an addition, because the caller has divided this component by the
      // deposited fiber volume beforehand.
      component(k) *= volume;
      total += volume;
      fractions.push_back(volume / voxelVolume);
      if (g == 0)
        m_VolumeFractions.at(k)->SetPixel(index, volume / voxelVolume);
    }
    for (std::size_t i = 0; i < numNonFiber; ++i)
    {
      double volume = remaining;
      if (auto *map = nonFiberModels[i]->GetVolumeFractionImage())
      {
        volume = SampleVolumeFraction(map, point) * voxelVolume;
        if (volume < 0)
          vornThrow() << "Volume fraction image (index " << numFiber + i + 1
                      << ") contains negative values (non-fiber compartment)!";
        // A relative map value is a share of the remaining volume. In a voxel of 8 with 6
        // remaining, a value of 0.25 first gives 2 and then 6 / 8 * 2 = 1.5, a quarter of the 6.
        if (m_NonFiberFractionsRelative)
          volume = (remaining / voxelVolume) * volume;
      }
      component(numFiber + i) += nonFiberModels[i]->SimulateMeasurement(g, m_NullDir) * volume;
      total += volume;
      fractions.push_back(volume / voxelVolume);
      if (g == 0)
        m_VolumeFractions.at(numFiber + i)->SetPixel(index, volume / voxelVolume);
    }

    // Maps given as absolute fractions need not add up exactly, so an excess of up to 5 percent
    // passes. Above that the voxel is logged with its fractions, but the signal is left as
    // computed.
    if (total / voxelVolume > 1.05)
    {
      VORN_ERROR << "Compartments do not sum to 1 in voxel " << index << " (" << total / voxelVolume << ")";
      for (double fraction : fractions)
        VORN_ERROR << fraction;
    }
  }

  // Runs the stage: preparation once, then for each volume the motion, the deposit along the
  // fibers and the pass over the mask. The mask pass turns raw deposits into signal weighted by
  // compartment volume, and has to run after the whole volume is deposited because the density
  // correction depends on the fullest voxel.
  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::SimulateFiberStage()
  {
    using TractsToDwiDetail::Str;
    auto &s = m_Parameters.m_SignalGen;
    ValidateVolumeFractionMaps();
    PrepareFiberData();

    const std::size_t numFiberModels = m_Parameters.m_FiberModelList.size();
    const std::size_t numCompartments = numFiberModels + m_Parameters.m_NonFiberModelList.size();
    // Drawn before the volume loop, because random head motion takes its numbers from the same
    // generator; moving this line would change the motion obtained from a given seed.
    const auto modelSeed = m_RandGen->GetIntegerVariate();

    PrintToLog("\n", false, false, true);
    PrintToLog("Generating " + Str(numCompartments) + "-compartment diffusion-weighted signal.", true, true, true);
    PrintToLog("b-values: ", false, false, true);
    for (int b : s.GetBvalues())
      PrintToLog(Str(b) + " ", false, false, true);
    const unsigned int numVolumes = s.GetNumVolumes();
    PrintToLog("\nVolumes: " + Str(numVolumes), false, true, true);
    PrintToLog("\n", false, false, true);
    PrintToLog("\n", false, false, true);

    const unsigned int numFibers = m_FiberBundle->GetNumFibers();
    boost::timer::progress_display progress(static_cast<unsigned long>(numVolumes) * numFibers, std::cout, "\n", "", "");
    // Limits the thread count for tractograms of very short fibers. The setting also governs the
    // counts chosen in DepositFiberSignal, which asks OpenMP for the current maximum.
    if (m_FiberBundle->GetMeanFiberLength() < 5.0f)
      omp_set_num_threads(2);
    PrintToLog("0%   10   20   30   40   50   60   70   80   90   100%", false, true, false);
    // The ruler is 51 characters wide: one star is printed with it and the other 50 follow as the
    // fibers are processed.
    PrintToLog("|----|----|----|----|----|----|----|----|----|----|\n*", false, false, false);
    m_StarsPrinted = 0;

    // The centre comes from the unmoved bundle and is fixed for the whole series. The mask motion
    // and its inversion below have to turn about the same point, or they would not cancel.
    const auto center = m_FiberBundle->GetGeometry(0)->GetCenter();
    for (unsigned int a = 0; a < 3; ++a)
      m_FiberCenter[a] = center[a];
    const double voxelVolume = m_VoxelVolume;
    const bool automaticRadius = s.m_AxonRadius < 0.0001;

    for (unsigned int g = 0; g < numVolumes; ++g)
    {
      ApplyHeadMotion(static_cast<int>(g));

      // Every volume starts every model from the same random state.
      for (auto *list : {&m_Parameters.m_FiberModelList, &m_Parameters.m_NonFiberModelList})
        for (auto &model : *list)
        {
          if (model->m_RandomGenerator.IsNull())
            model->m_RandomGenerator = Statistics::MersenneTwisterRandomVariateGenerator::New();
          model->m_RandomGenerator->SetSeed(modelSeed);
        }

      auto intraAxonal = DoubleImageType::New();
      intraAxonal->SetSpacing(m_WorkingSpacing);
      intraAxonal->SetOrigin(m_WorkingOrigin);
      intraAxonal->SetDirection(s.m_ImageDirection);
      intraAxonal->SetRegions(m_WorkingRegion);
      intraAxonal->Allocate();
      intraAxonal->FillBuffer(0);
      // An abort skips the simulation but not the motion step above, so the transform lists still
      // end up with one entry per volume.
      if (this->GetAbortGenerateData())
        continue;

      double maxVolume = 0;
      if (numFiberModels > 0)
        maxVolume = DepositFiberSignal(g, intraAxonal->GetBufferPointer(), progress);
      double densityCorrection = 1.0;
      if (automaticRadius)
      {
        // Scales the fullest voxel of this volume to exactly one voxel volume: if it holds 10 in a
        // voxel of 8 the factor is 0.8, and a voxel holding 5 is counted as 4. It is found anew
        // for each volume because motion shifts the fibers relative to the grid.
        if (maxVolume > 0)
          densityCorrection = voxelVolume / maxVolume;
        else
          WarnNoFiberVolume();
      }

      MatrixType inverseRotation;
      inverseRotation.SetIdentity();
      VectorType translation;
      translation.Fill(0);
      if (s.m_DoAddMotion)
      {
        inverseRotation = m_KspaceRotations.back();
        translation = m_Translations.back();
      }
      auto *firstMap = numFiberModels > 0 ? m_Parameters.m_FiberModelList[0]->GetVolumeFractionImage() : nullptr;
      std::vector<double *> buffers;
      for (auto &image : m_CompartmentImages)
        buffers.push_back(image->GetBufferPointer());
      const double *intra = intraAxonal->GetBufferPointer();

      ImageRegionConstIteratorWithIndex<ItkUcharImgType> it(m_MovedMaskImage,
                                                            m_MovedMaskImage->GetLargestPossibleRegion());
      for (it.GoToBegin(); !it.IsAtEnd(); ++it)
      {
        if (it.Get() == 0)
          continue;
        const auto &index = it.GetIndex();
        const std::size_t offset = static_cast<std::size_t>(intraAxonal->ComputeOffset(index));
        const std::size_t component = offset * numVolumes + g;
        double a = intra[offset];

        Point<double, 3> world;
        m_MovedMaskImage->TransformIndexToPhysicalPoint(index, world);
        Point<float, 3> point;
        // The fraction maps do not move with the head, so they are sampled at the voxel's original
        // position.
        if (s.m_DoAddMotion)
        {
          // Where the voxel lay before the motion: R^T (p - c - t) + c.
          double centred[3];
          for (unsigned int i = 0; i < 3; ++i)
            centred[i] = world[i] - m_FiberCenter[i] - static_cast<double>(translation[i]);
          for (unsigned int i = 0; i < 3; ++i)
          {
            double r = 0;
            for (unsigned int j = 0; j < 3; ++j)
              r += static_cast<double>(inverseRotation[i][j]) * centred[j];
            point[i] = static_cast<float>(r + m_FiberCenter[i]);
          }
        }
        else
          for (unsigned int i = 0; i < 3; ++i)
            point[i] = static_cast<float>(world[i]);

        if (s.m_DoDisablePartialVolume)
        {
          // Without partial volume a voxel is either all fiber or all non-fiber. A trace of fiber
          // below the threshold is erased before the non-fiber signal is put in.
          if (a <= 0.0001)
          {
            buffers[0][component] = 0;
            SimulateExtraAxonalSignal(index, point, 0, g);
          }
          else
          {
            // Stretches the deposit to the full voxel: fiber volume 2 in a voxel of 8 multiplies
            // the signal by 4.
            buffers[0][component] *= voxelVolume / a;
            if (g == 0)
              m_VolumeFractions.at(0)->SetPixel(index, 1.0);
          }
          continue;
        }

        // With a given radius, dense bundles can hold more fiber than fits. A volume of 10 in a
        // voxel of 8 is cut to 8 and the signals are scaled by 0.8 to match. With an automatic
        // radius the density correction takes care of this.
        if (!automaticRadius && a > voxelVolume)
        {
          for (std::size_t k = 0; k < numFiberModels; ++k)
            buffers[k][component] *= voxelVolume / a;
          a = voxelVolume;
        }
        double factor = densityCorrection;
        // A map for the first compartment replaces the density correction. For a voxel of 8, fiber
        // volume 2 and map value 0.5, the factor is 0.5 * 8 / 2 = 2, so the compartment counts
        // with volume 4. Where no fiber passes the factor stays 0, whatever the map says, because
        // there is no signal to scale.
        if (firstMap)
        {
          factor = 0;
          if (a > 0.0001)
          {
            const double sample = SampleVolumeFraction(firstMap, point);
            if (sample < 0)
              vornThrow() << "Volume fraction image (index 1) contains negative values (intra-axonal compartment)!";
            factor = sample * voxelVolume / a;
          }
        }
        if (numFiberModels > 0)
          buffers[0][component] *= factor;
        // The deposit is signal times volume; dividing by the fiber volume leaves the mean signal,
        // which SimulateExtraAxonalSignal then multiplies by the compartment's own volume. The
        // division uses the unscaled a, since these components have not been multiplied by the
        // factor.
        for (std::size_t k = 1; k < numFiberModels; ++k)
          buffers[k][component] = a > 0.0001 ? buffers[k][component] / a : 0;
        // The volume passed on includes the factor, so that it matches the scaled signal of
        // component 0 and the rest of the voxel is computed from what the fibers really take up.
        SimulateExtraAxonalSignal(index, point, a * factor, g);
      }
    }
    PrintToLog("\n", false, true, true);
  }

} // namespace itk

#endif
