/*
 * Acquires compartment images into one magnitude image: each slice of each volume passes through
 * the k-space filter once per coil, and the DFT filter turns the result back into an image slice.
 * Volumes run in parallel, while the slices and coils of a volume run in sequence and hand their
 * share of threads to the two filters. SetUpSimulation must run first, because the cropped region,
 * the working spacing and the coil images come from it, and each volume needs an entry in the
 * translation and k-space rotation lists. The phase, k-space and complex coil images stay behind
 * in members.
 */
#ifndef itkTractsToDWIImageFilterKspace_hxx
#define itkTractsToDWIImageFilterKspace_hxx

// The simulation's k-space stage: each volume acquired through the k-space filter, its artifacts and coils.
// Included by itkTractsToDWIImageFilter.hxx; not compiled on its own.
#include "itkTractsToDWIImageFilter.hxx"

namespace itk
{
  // The list must hold at least one image, with the fibre compartments first and the non-fibre
  // ones after them, because the signal models are looked up by that position. The first image
  // fixes the volume count and the slice grid for the whole list.
  template <class TPixelType>
  typename TractsToDWIImageFilter<TPixelType>::DoubleDwiType::Pointer
  TractsToDWIImageFilter<TPixelType>::AcquireKspace(std::vector<typename DoubleDwiType::Pointer> &images)
  {
    using TractsToDwiDetail::Str;
    using SliceFilter = KspaceImageFilter<float>;
    auto &s = m_Parameters.m_SignalGen;
    const auto &misc = m_Parameters.m_Misc;
    // An empty list ends here, since at() throws std::out_of_range.
    const unsigned int numVolumes = images.at(0)->GetVectorLength();
    const auto compartmentSize = images.at(0)->GetLargestPossibleRegion().GetSize();
    const unsigned int numSlices = static_cast<unsigned int>(compartmentSize[2]);
    const unsigned int numCoils = s.m_NumberOfCoils;

    // 1. output images on the output grid
    auto newImage = [&](unsigned int length) {
      auto image = DoubleDwiType::New();
      Vector<double, 3> spacing;
      Point<double, 3> origin;
      for (unsigned int a = 0; a < 3; ++a)
      {
        spacing[a] = s.m_ImageSpacing[a];
        origin[a] = s.m_ImageOrigin[a];
      }
      image->SetSpacing(spacing);
      image->SetOrigin(origin);
      image->SetDirection(s.m_ImageDirection);
      image->SetRegions(s.m_CroppedRegion);
      image->SetVectorLength(length);
      image->Allocate();
      typename DoubleDwiType::PixelType zero(length);
      zero.Fill(0);
      // The zeros are needed: with several coils the loops below add to these buffers, and voxels
      // outside the acquired slice are not written at all.
      image->FillBuffer(zero);
      return image;
    };
    auto magnitudeImage = newImage(numVolumes);
    m_PhaseImage = newImage(numVolumes);
    // This image has one component per coil instead of one per volume, because it keeps the
    // k-space of volume 0 only.
    m_KspaceImage = newImage(numCoils);

    // 2. receive coils on a circle around the image centre, the first at -y
    std::vector<Vector<double, 3>> coilPositions;
    {
      const float a = static_cast<float>(s.m_ImageRegion.GetSize(0)) * s.m_ImageSpacing[0];
      const float b = static_cast<float>(s.m_ImageRegion.GetSize(1)) * s.m_ImageSpacing[1];
      const float c = static_cast<float>(s.m_ImageRegion.GetSize(2)) * s.m_ImageSpacing[2];
      // The in-plane diagonal of the uncropped image is the circle's diameter, divided by 1000.
      // For 100 x 100 voxels of spacing 2, a and b are 200, d is about 0.283 and the first coil
      // sits at y = -0.141.
      const float d = std::sqrt(a * a + b * b) / 1000;
      Vector<double, 3> p;
      p[0] = 0;
      p[1] = -d / 2;
      p[2] = 0;
      // Distance from the centre of the first voxel, which is where the origin lies, to the centre
      // of the image. With 100 voxels of spacing 2 it is 100 - 1 = 99.
      const float offset[3] = {a / 2 - s.m_ImageSpacing[0] / 2, b / 2 - s.m_ImageSpacing[1] / 2,
                               c / 2 - s.m_ImageSpacing[2] / 2};
      m_CoilPointset = vorn::PointSet::New();
      for (unsigned int j = 0; j < numCoils; ++j)
      {
        // The position is stored before it is rotated, so coil 0 keeps the starting point.
        coilPositions.push_back(p);
        vorn::Point3D point;
        for (unsigned int i = 0; i < 3; ++i)
          point[i] = p[i] * 1000 + s.m_ImageOrigin[i] + offset[i];
        // The point set is for output in image coordinates, hence the factor 1000 and the shift to
        // the image centre. The acquisition uses the unscaled, centred positions in coilPositions.
        m_CoilPointset->InsertPoint(j, point);
        // One even step around the circle. With 4 coils it is 90 degrees, and a start at (0, -r)
        // leads to (r, 0), (0, r) and (-r, 0).
        const double angle = 360.0 / numCoils * 3.141592653589793 / 180;
        // Both coordinates are computed from the old p before either is stored; writing p[0] at
        // once would spoil y.
        const double x = std::cos(angle) * p[0] - std::sin(angle) * p[1];
        const double y = std::sin(angle) * p[0] + std::cos(angle) * p[1];
        p[0] = x;
        p[1] = y;
      }
    }

    // 3. spikes, drawn before any thread starts: (coil, slice, volume)
    struct Spike
    {
      unsigned int coil, slice, volume;
    };
    std::list<Spike> spikes;
    // The tests for zero counts protect the modulo operations below from a division by zero.
    if (misc.m_DoAddSpikes && s.m_SpikesNum != 0 && numCoils > 0 && numSlices > 0 && numVolumes > 0)
      for (unsigned int i = 0; i < s.m_SpikesNum; ++i)
      {
        Spike spike;
        // The draws happen in a fixed order on one thread, so a given generator state yields the
        // same spikes however the volumes are scheduled. The same triple may come up twice and
        // then counts as two spikes.
        spike.coil = m_RandGen->GetIntegerVariate() % numCoils;
        spike.slice = m_RandGen->GetIntegerVariate() % numSlices;
        spike.volume = m_RandGen->GetIntegerVariate() % numVolumes;
        spikes.push_back(spike);
      }

    // The echo time is checked and raised once here, before the slice jobs
    // read it; their own check then finds it long enough.
    vorn::AcquisitionType::New(&m_Parameters)->AdjustEchoTime();

    // 4. thread split between volumes and the work units of a slice job
    const int threads = std::max(1, omp_get_max_threads());
    // The threads are split roughly evenly between the two levels: 8 threads give 3 volumes with 2
    // threads each. Rounding up here can exceed the thread count slightly, as 10 threads give 4
    // times 3.
    int parallelVolumes = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(threads))));
    int threadsPerSlice = static_cast<int>(std::floor(std::sqrt(static_cast<double>(threads))));
    // With few volumes the spare threads move into the slices: 16 threads and 2 volumes give 2
    // times 8 instead of 4 times 4. The quotient is at least 1, because the volume count is below
    // the thread count here.
    if (numVolumes > 0 && static_cast<int>(numVolumes) < parallelVolumes)
    {
      parallelVolumes = static_cast<int>(numVolumes);
      threadsPerSlice = threads / static_cast<int>(numVolumes);
    }
    PrintToLog("Parallel volumes: " + Str(parallelVolumes), false, true, true);
    PrintToLog("Threads per slice: " + Str(threadsPerSlice), false, true, true);

    // 5. progress
    PrintToLog("0%   10   20   30   40   50   60   70   80   90   100%", false, true, false);
    // The scale is 51 characters wide. One star is printed here, and the loop adds the other 50.
    PrintToLog("|----|----|----|----|----|----|----|----|----|----|\n*", false, false, false);
    const unsigned long steps = static_cast<unsigned long>(numVolumes) * numSlices;
    boost::timer::progress_display progress(steps, std::cout, "\n", "", "");
    unsigned long stepsDone = 0, lastTick = 0;
    bool storeTiming = misc.m_OutputVolumeFractions;
    const std::size_t numFiberCompartments = m_Parameters.m_FiberModelList.size();

    // Slice grid: the compartment images' in-plane size
    ImageRegion<2> sliceRegion;
    sliceRegion.SetSize(0, compartmentSize[0]);
    sliceRegion.SetSize(1, compartmentSize[1]);
    Vector<double, 2> sliceSpacing;
    sliceSpacing[0] = m_WorkingSpacing[0];
    sliceSpacing[1] = m_WorkingSpacing[1];

    const auto outputSize = s.m_CroppedRegion.GetSize();
    // An exception must not leave an OpenMP parallel region, so the first one is kept here and
    // rethrown after the loop.
    std::exception_ptr firstError;
    // Atomic because the other threads read it without a lock.
    std::atomic<bool> failed{false};

    // 6. volumes in parallel
#pragma omp parallel for num_threads(std::max(1, parallelVolumes)) schedule(static)
    for (int gi = 0; gi < static_cast<int>(numVolumes); ++gi)
    {
      // An OpenMP loop cannot be left with break, so after a failure or an abort the remaining
      // volumes are skipped one by one.
      if (failed || this->GetAbortGenerateData())
        continue;
      const unsigned int g = static_cast<unsigned int>(gi);
      try
      {
        std::vector<std::pair<unsigned int, unsigned int>> volumeSpikes; // (coil, slice)
#pragma omp critical
        for (const auto &spike : spikes)
          if (spike.volume == g)
            volumeSpikes.emplace_back(spike.coil, spike.slice);

        const auto gradient = m_Parameters.m_SignalGen.GetGradientDirection(g);
        Vector<double, 3> scaledGradient;
        // The b-value enters as a factor relative to 1000: at 1000 the direction keeps its length,
        // at 2000 it doubles.
        for (unsigned int a = 0; a < 3; ++a)
          scaledGradient[a] = gradient[a] * m_Parameters.m_SignalGen.GetBvalue() / 1000;
        const VectorType translation = m_Translations.at(g);
        const MatrixType rotation = m_KspaceRotations.at(g);

        // A failure in another volume ends this one at its next slice.
        for (unsigned int z = 0; z < numSlices && !failed; ++z)
        {
          std::vector<SliceFilter::InputImageType::Pointer> slices;
          std::vector<float> t2Values, t1Values;
          for (std::size_t i = 0; i < images.size(); ++i)
          {
            // The model stays null for an image beyond both model lists, which is accepted only
            // while relaxation is not simulated.
            vorn::DiffusionSignalModel<double> *model = nullptr;
            if (i < numFiberCompartments)
              model = m_Parameters.m_FiberModelList.at(i).get();
            else if (i - numFiberCompartments < m_Parameters.m_NonFiberModelList.size())
              model = m_Parameters.m_NonFiberModelList[i - numFiberCompartments].get();
            else if (s.m_DoSimulateRelaxation)
              throw std::out_of_range("No signal model for compartment image " + Str(i) + ".");
            auto slice = SliceFilter::InputImageType::New();
            slice->SetRegions(sliceRegion);
            slice->SetSpacing(sliceSpacing);
            slice->Allocate();
            slice->FillBuffer(0);
            const auto &image = images[i];
            // The copy below indexes the raw buffer without bounds checks, so an image with
            // another volume count or region has to be refused first.
            if (image->GetVectorLength() != numVolumes || image->GetLargestPossibleRegion() != images[0]->GetLargestPossibleRegion())
              throw std::invalid_argument("Compartment image " + Str(i) + " does not share the grid of the first.");
            // The components of a voxel lie next to each other, so the volume is the fastest
            // index. In a 4 x 3 slice with 10 volumes, voxel (1, 2) of slice 0 and volume 5 is at
            // (2 * 4 + 1) * 10 + 5 = 95.
            const double *buffer = image->GetBufferPointer();
            float *out = slice->GetBufferPointer();
            for (std::size_t y = 0; y < compartmentSize[1]; ++y)
              for (std::size_t x = 0; x < compartmentSize[0]; ++x)
                out[y * compartmentSize[0] + x] = static_cast<float>(
                  buffer[((z * compartmentSize[1] + y) * compartmentSize[0] + x) * numVolumes + g]);
            slices.push_back(slice);
            // The fallback values 1 and 0 merely keep the lists as long as the slice list; they
            // are reached only with relaxation switched off.
            t2Values.push_back(model ? static_cast<float>(model->GetT2()) : 1.0f);
            t1Values.push_back(model ? static_cast<float>(model->GetT1()) : 0.0f);
          }
          if (this->GetAbortGenerateData())
            continue;

          for (unsigned int c = 0; c < numCoils; ++c)
          {
            unsigned int spikeCount = 0;
            for (const auto &spike : volumeSpikes)
              if (spike.first == c && spike.second == z)
                ++spikeCount;
            // Each coil and slice gets a new filter. With a constant seed the seed differs for
            // each coil, slice and volume until the arithmetic wraps: with 10 volumes and 5
            // slices, coil 1, slice 2 and volume 3 give 50 + 20 + 3 = 73.
            auto kspace = SliceFilter::New();
            kspace->SetCompartmentImages(slices);
            kspace->SetT2Values(t2Values);
            kspace->SetT1Values(t1Values);
            // 32-bit unsigned arithmetic; kept non-negative, as a negative seed would mean a clock seed
            if (m_UseConstantRandSeed)
              kspace->SetRandomSeed(static_cast<int>((numVolumes * c * numSlices + z * numVolumes + g) & 0x7fffffffu));
            kspace->SetParameters(&m_Parameters);
            // Slice position relative to the middle, in slices. 5 slices run from -2 to 2, and 4
            // slices run from -2 to 1, so one slice is at 0 in both cases.
            kspace->SetSlicePosition(static_cast<double>(static_cast<float>(z)) -
                                     static_cast<double>(static_cast<float>(numSlices - numSlices % 2)) * 0.5);
            kspace->SetSliceIndex(static_cast<int>(z));
            VectorType coil;
            for (unsigned int a = 0; a < 3; ++a)
              coil[a] = static_cast<float>(coilPositions.at(c)[a]);
            kspace->SetCoilPosition(coil);
            kspace->SetFiberBundle(m_FiberBundle);
            kspace->SetMotionTranslation(translation);
            kspace->SetMotionRotation(rotation);
            kspace->SetDiffusionGradient(scaledGradient);
            kspace->SetNumberOfSpikes(spikeCount);
            kspace->SetNumberOfWorkUnits(static_cast<ThreadIdType>(std::max(1, threadsPerSlice)));
            kspace->SetUseFft(m_KspaceUseFft);
#pragma omp critical
            // Test and reset share one critical section, so at most one filter of the run is asked
            // for timing images.
            if (storeTiming)
            {
              kspace->SetStoreTimingImages(true);
              storeTiming = false;
            }
            kspace->Update();
            if (spikeCount != 0)
            {
#pragma omp critical
              m_SpikeLog += "Volume " + Str(g) + " Coil " + Str(c) + "\n" + kspace->GetSpikeLog();
            }
            auto kspaceSlice = kspace->GetOutput();
            if (kspace->GetTickImage())
              m_TickImage = kspace->GetTickImage();
            if (kspace->GetRfImage())
              m_RfImage = kspace->GetRfImage();

            // Brings the acquired k-space slice back to image space as complex values.
            auto dft = DftImageFilter<float>::New();
            dft->SetInput(kspaceSlice);
            dft->SetNumberOfWorkUnits(static_cast<ThreadIdType>(std::max(1, threadsPerSlice)));
            dft->SetUseFft(m_KspaceUseFft);
            dft->Update();
            const auto *pixels = dft->GetOutput()->GetBufferPointer();
            const auto *kspaceMagnitude = kspace->GetKspaceMagnitudeImage()->GetBufferPointer();
            const auto sliceSize = dft->GetOutput()->GetLargestPossibleRegion().GetSize();
            double *magnitudes = magnitudeImage->GetBufferPointer();
            double *phases = m_PhaseImage->GetBufferPointer();
            // These buffers are shared by all volumes, but each volume writes only its own
            // component g, so the writes need no lock.
            double *real = m_CoilImagesReal.at(c)->GetBufferPointer();
            double *imaginary = m_CoilImagesImag.at(c)->GetBufferPointer();
            double *kspaceOut = m_KspaceImage->GetBufferPointer();
            // Both sizes bound the loops, so neither the slice nor the output is indexed past its
            // end if they differ.
            for (std::size_t y = 0; y < sliceSize[1] && y < outputSize[1]; ++y)
              for (std::size_t x = 0; x < sliceSize[0] && x < outputSize[0]; ++x)
              {
                const std::complex<float> value = pixels[y * sliceSize[0] + x];
                const float re = value.real(), im = value.imag();
                const double magnitude = static_cast<double>(std::sqrt(re * re + im * im));
                const double phase = re != 0 ? static_cast<double>(std::atan(im / re)) : 0.0;
                const std::size_t voxel = (z * outputSize[1] + y) * outputSize[0] + x;
                real[voxel * numVolumes + g] = re;
                imaginary[voxel * numVolumes + g] = im;
                // With several coils only squares are summed here; the root follows once the last
                // coil is in. A single coil is stored directly.
                if (numCoils > 1)
                {
                  magnitudes[voxel * numVolumes + g] += magnitude * magnitude;
                  phases[voxel * numVolumes + g] += phase * phase;
                }
                else
                {
                  magnitudes[voxel * numVolumes + g] = magnitude;
                  phases[voxel * numVolumes + g] = phase;
                }
                // Restricting this to volume 0 also keeps parallel volumes from writing the same
                // element.
                if (g == 0)
                  kspaceOut[voxel * numCoils + c] = static_cast<double>(kspaceMagnitude[y * sliceSize[0] + x]);
              }
          }

          // Must stay after the coil loop, as it turns the finished sums into root mean squares.
          // Magnitudes 3 and 4 from two coils give sqrt(25 / 2), about 3.54.
          if (numCoils > 1)
          {
            double *magnitudes = magnitudeImage->GetBufferPointer();
            double *phases = m_PhaseImage->GetBufferPointer();
            for (std::size_t y = 0; y < outputSize[1]; ++y)
              for (std::size_t x = 0; x < outputSize[0]; ++x)
              {
                const std::size_t at = ((z * outputSize[1] + y) * outputSize[0] + x) * numVolumes + g;
                magnitudes[at] = std::sqrt(magnitudes[at] / numCoils);
                phases[at] = std::sqrt(phases[at] / numCoils);
              }
          }

#pragma omp critical
          {
            ++progress;
            ++stepsDone;
            // Integer division: with 200 steps every fourth one adds a star. With 20 steps a
            // single one is worth two or three stars, hence the loop.
            const unsigned long tick = 50 * stepsDone / steps;
            for (; lastTick < tick; ++lastTick)
              PrintToLog("*", false, false, false);
          }
        }
      }
      catch (...)
      {
#pragma omp critical
        // Later exceptions are dropped in favour of the first one stored.
        if (!firstError)
          firstError = std::current_exception();
        failed = true;
      }
    }
    if (firstError)
      std::rethrow_exception(firstError);

    PrintToLog("\n", false, true, true);
    return magnitudeImage;
  }

} // namespace itk

#endif
