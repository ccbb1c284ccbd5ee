#ifndef itkTractsToDWIImageFilter_hxx
#define itkTractsToDWIImageFilter_hxx

#include "itkTractsToDWIImageFilter.h"

#include "itkDftImageFilter.h"
#include "itkKspaceImageFilter.h"
#include "itkResampleDwiImageFilter.h"
#include "itkTractDensityImageFilter.h"
#include "vornAstroStickModel.h"
#include "vornDiffusionImageHelperFunctions.h"
#include "vornException.h"
#include "vornFiberBundle.h"
#include "vornLog.h"
#include "vornRawShModel.h"

#include <itkAddImageFilter.h>
#include <itkCastImageFilter.h>
#include <itkImageDuplicator.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkImageRegionIteratorWithIndex.h>
#include <itkInvertIntensityImageFilter.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkRescaleIntensityImageFilter.h>

#include <boost/lexical_cast.hpp>
#include <boost/timer/progress_display.hpp>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>

#include <omp.h>

#include <algorithm>
#include <exception>
#include <list>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>
#include <unistd.h>

namespace itk
{
  namespace TractsToDwiDetail
  {
    inline std::string Format(double value, int precision)
    {
      if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
      if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
      char buffer[64];
      std::snprintf(buffer, sizeof(buffer), "%.*g", precision, value);
      return buffer;
    }

    template <class T>
    std::string Str(const T &value)
    {
      return boost::lexical_cast<std::string>(value);
    }

    /** Fixed notation with two decimals, whatever the global locale. */
    inline std::string Fixed2(double value)
    {
      std::ostringstream text;
      text.imbue(std::locale::classic());
      text << std::fixed << std::setprecision(2) << value;
      return text.str();
    }

    inline double RoundHalfAway(double x) { return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

    /** Resamples an image nearest-neighbour onto the given grid. */
    template <class ImageType>
    typename ImageType::Pointer ResampleNearest(ImageType *image, const ImageRegion<3> &region,
                                                const Vector<double, 3> &spacing, const Point<double, 3> &origin,
                                                const typename ImageType::DirectionType &direction)
    {
      auto resampler = ResampleImageFilter<ImageType, ImageType>::New();
      resampler->SetInput(image);
      resampler->SetInterpolator(NearestNeighborInterpolateImageFunction<ImageType, double>::New());
      resampler->SetSize(region.GetSize());
      resampler->SetOutputStartIndex(region.GetIndex());
      resampler->SetOutputSpacing(spacing);
      resampler->SetOutputOrigin(origin);
      resampler->SetOutputDirection(direction);
      resampler->Update();
      return resampler->GetOutput();
    }
  } // namespace TractsToDwiDetail

  template <class TPixelType>
  TractsToDWIImageFilter<TPixelType>::TractsToDWIImageFilter()
    : m_DoubleInterpolator(DoubleInterpolatorType::New())
    , m_RandGen(Statistics::MersenneTwisterRandomVariateGenerator::New())
  {
    m_NullDir.Fill(0);
    m_FiberCenter.Fill(0);
    m_RandGen->SetSeed();
  }

  template <class TPixelType>
  TractsToDWIImageFilter<TPixelType>::~TractsToDWIImageFilter()
  {
    if (m_Logfile.is_open())
      m_Logfile.close();
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::SetFiberBundle(vorn::FiberBundle *fibers)
  {
    m_FiberBundle = fibers;
    this->Modified();
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::SetInputImage(InputDwiType *image)
  {
    m_InputImage = image;
    this->Modified();
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::SetUseConstantRandSeed(bool constant)
  {
    m_UseConstantRandSeed = constant;
    this->Modified();
  }

  template <class TPixelType>
  std::string TractsToDWIImageFilter<TPixelType>::GetStatusText()
  {
    std::lock_guard<std::mutex> lock(m_StatusMutex);
    return m_StatusText;
  }

  template <class TPixelType>
  std::string TractsToDWIImageFilter<TPixelType>::GetTime()
  {
    m_TimeProbe.Stop();
    const double total = TractsToDwiDetail::RoundHalfAway(m_TimeProbe.GetTotal());
    const auto t = static_cast<unsigned long>(total);
    m_TimeProbe.Start();
    return std::to_string(t / 3600) + ":" + std::to_string((t % 3600) / 60) + ":" + std::to_string(t % 60);
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::PrintToLog(const std::string &message, bool addTime, bool linebreak,
                                                      bool stdOut)
  {
    std::string text = addTime ? GetTime() + " > " : std::string();
    text += message;
    if (linebreak)
      text += "\n";
    if (m_Logfile.is_open())
    {
      m_Logfile << text;
      m_Logfile.flush();
    }
    {
      std::lock_guard<std::mutex> lock(m_StatusMutex);
      m_StatusText += text;
    }
    if (stdOut)
      std::cout << text << std::flush;
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::ThrowError(const std::string &text) const
  {
    std::ostringstream description;
    description << "ITK ERROR: " << this->GetNameOfClass() << "(" << static_cast<const void *>(this) << "): " << text;
    throw ExceptionObject(__FILE__, __LINE__, description.str(), "unknown");
  }

  template <class TPixelType>
  bool TractsToDWIImageFilter<TPixelType>::PrepareLogFile()
  {
    if (m_Logfile.is_open())
      m_Logfile.close();
    const std::string &outputPath = m_Parameters.m_Misc.m_OutputPath;
    if (outputPath.empty())
      return false;

    std::string directory = outputPath;
    if (directory.back() != '/')
      directory += "/";
    std::string name;
    if (m_Parameters.m_Misc.m_ResultNode.IsNotNull())
      m_Parameters.m_Misc.m_ResultNode->GetStringProperty("name", name);
    // The node name is user text: it names a file inside the directory, never another directory.
    for (char &c : name)
      if (c == '/')
        c = '_';
    if (!m_Parameters.m_Misc.m_OutputPrefix.empty())
      name = m_Parameters.m_Misc.m_OutputPrefix + name;
    const std::string path = directory + name + ".log";

    try
    {
      // A symbolic link planted at the log path (the default lies in /tmp) is not followed.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0)
      {
        if (errno == ELOOP)
          VORN_WARN << "Not writing the simulation log: " << path << " is a symbolic link";
        return false;
      }
      m_Logfile.open("/proc/self/fd/" + std::to_string(fd), std::ios::out | std::ios::trunc);
      ::close(fd);
    }
    catch (const std::ios_base::failure &e)
    {
      VORN_ERROR << "itkTractsToDWIImageFilter: Exception " << e.what() << " while trying to open file" << path;
      return false;
    }
    if (!m_Logfile.is_open())
      return false;
    PrintToLog("Logfile: " + path, false, true, true);
    return true;
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::CheckInputs()
  {
    using TractsToDwiDetail::Str;
    auto &s = m_Parameters.m_SignalGen;
    if (m_FiberBundle.IsNull() && m_InputImage.IsNull())
      ThrowError("Input fiber bundle and input diffusion-weighted image is nullptr!");
    if (m_FiberBundle.IsNotNull() && m_InputImage.IsNotNull())
      ThrowError("Both an input fiber bundle and an input diffusion-weighted image are set; set exactly one.");
    if (m_InputImage.IsNull() && m_Parameters.m_FiberModelList.empty())
      ThrowError("No diffusion model for fiber compartments defined and input diffusion-weighted image is nullptr! At "
                 "least one fiber compartment is necessary to simulate diffusion.");
    if (m_InputImage.IsNull() && m_Parameters.m_NonFiberModelList.empty())
      ThrowError("No diffusion model for non-fiber compartments defined and input diffusion-weighted image is "
                 "nullptr! At least one non-fiber compartment is necessary to simulate diffusion.");

    const char *axes[3] = {"x", "y", "z"};
    for (unsigned int a = 0; a < 3; ++a)
    {
      if (s.m_ImageRegion.GetSize(a) == 0)
        ThrowError(std::string("Image size along ") + axes[a] + " is 0.");
      if (!std::isfinite(s.m_ImageSpacing[a]) || s.m_ImageSpacing[a] <= 0)
        ThrowError(std::string("Image spacing along ") + axes[a] + " is " + Str(s.m_ImageSpacing[a]) +
                   "; it must be a positive number.");
    }
    const unsigned int n = s.GetNumVolumes();
    if (n == 0)
      ThrowError("No gradient directions defined.");
    if (m_InputImage.IsNull())
    {
      for (const auto *list : {&m_Parameters.m_FiberModelList, &m_Parameters.m_NonFiberModelList})
        for (std::size_t i = 0; i < list->size(); ++i)
        {
          const std::string which =
            (list == &m_Parameters.m_FiberModelList ? "Fiber" : "Non-fiber") + std::string(" model ") + Str(i);
          if (!(*list)[i])
            ThrowError(which + " is null.");
          auto *prototype = dynamic_cast<vorn::RawShModel<double> *>((*list)[i].get());
          if (prototype && prototype->GetNumberOfPrototypes() == 0)
            ThrowError(which + " is a prototype model without prototypes.");
        }
    }
    if (s.m_SimulateKspace)
    {
      if (s.m_NumberOfCoils == 0)
        ThrowError("The number of receive coils m_NumberOfCoils is 0; k-space simulation needs at least one coil.");
      // the acquisition matrix is the output grid the set-up derives
      vorn::NerosimParameters acquired(m_Parameters);
      acquired.m_SignalGen.m_CroppedRegion = s.m_ImageRegion;
      if (m_Parameters.m_Misc.m_DoAddAliasing)
        acquired.m_SignalGen.m_CroppedRegion.SetSize(
          1, static_cast<SizeValueType>(static_cast<float>(s.m_ImageRegion.GetSize(1)) * s.m_AliasingFactor));
      const std::string problem = KspaceImageFilter<float>::CheckParameters(acquired);
      if (!problem.empty())
        ThrowError(problem);
      if (s.m_DoSimulateRelaxation && m_InputImage.IsNull())
        for (const auto *list : {&m_Parameters.m_FiberModelList, &m_Parameters.m_NonFiberModelList})
          for (std::size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] && !((*list)[i]->GetT2() > 0))
              ThrowError(std::string(list == &m_Parameters.m_FiberModelList ? "Fiber" : "Non-fiber") + " model " +
                         Str(i) + " has T2 " + Str((*list)[i]->GetT2()) + "; it must be positive with relaxation.");
    }
    if (m_Parameters.m_Misc.m_DoAddAliasing &&
        !(s.m_AliasingFactor > 0 && s.m_AliasingFactor <= 1))
      ThrowError("Aliasing factor " + Str(s.m_AliasingFactor) + " lies outside (0, 1].");
    if (m_InputImage.IsNotNull() && m_FiberBundle.IsNull())
    {
      const auto size = m_InputImage->GetLargestPossibleRegion().GetSize();
      if (size != s.m_ImageRegion.GetSize())
      {
        std::ostringstream text;
        text << "The input diffusion-weighted image has size " << size << " but the parameters give "
             << s.m_ImageRegion.GetSize() << ".";
        ThrowError(text.str());
      }
      if (m_InputImage->GetNumberOfComponentsPerPixel() != n)
        ThrowError("The input diffusion-weighted image has " + Str(m_InputImage->GetNumberOfComponentsPerPixel()) +
                   " volumes but the parameters give " + Str(n) + " gradient directions.");
    }
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::PrintAbort()
  {
    PrintToLog("\n", false, false, true);
    PrintToLog("Simulation aborted", true, true, true);
  }

  template <class TPixelType>
  typename TractsToDWIImageFilter<TPixelType>::DoubleDwiType::Pointer
  TractsToDWIImageFilter<TPixelType>::AcquireKspace(std::vector<typename DoubleDwiType::Pointer> &images)
  {
    using TractsToDwiDetail::Str;
    using SliceFilter = KspaceImageFilter<float>;
    auto &s = m_Parameters.m_SignalGen;
    const auto &misc = m_Parameters.m_Misc;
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
      image->FillBuffer(zero);
      return image;
    };
    auto magnitudeImage = newImage(numVolumes);
    m_PhaseImage = newImage(numVolumes);
    m_KspaceImage = newImage(numCoils);

    // 2. receive coils on a circle around the image centre, the first at -y
    std::vector<Vector<double, 3>> coilPositions;
    {
      const float a = static_cast<float>(s.m_ImageRegion.GetSize(0)) * s.m_ImageSpacing[0];
      const float b = static_cast<float>(s.m_ImageRegion.GetSize(1)) * s.m_ImageSpacing[1];
      const float c = static_cast<float>(s.m_ImageRegion.GetSize(2)) * s.m_ImageSpacing[2];
      const float d = std::sqrt(a * a + b * b) / 1000;
      Vector<double, 3> p;
      p[0] = 0;
      p[1] = -d / 2;
      p[2] = 0;
      const float offset[3] = {a / 2 - s.m_ImageSpacing[0] / 2, b / 2 - s.m_ImageSpacing[1] / 2,
                               c / 2 - s.m_ImageSpacing[2] / 2};
      m_CoilPointset = vorn::PointSet::New();
      for (unsigned int j = 0; j < numCoils; ++j)
      {
        coilPositions.push_back(p);
        vorn::Point3D point;
        for (unsigned int i = 0; i < 3; ++i)
          point[i] = p[i] * 1000 + s.m_ImageOrigin[i] + offset[i];
        m_CoilPointset->InsertPoint(j, point);
        const double angle = 360.0 / numCoils * 3.141592653589793 / 180;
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
    if (misc.m_DoAddSpikes && s.m_SpikesNum != 0 && numCoils > 0 && numSlices > 0 && numVolumes > 0)
      for (unsigned int i = 0; i < s.m_SpikesNum; ++i)
      {
        Spike spike;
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
    int parallelVolumes = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(threads))));
    int threadsPerSlice = static_cast<int>(std::floor(std::sqrt(static_cast<double>(threads))));
    if (numVolumes > 0 && static_cast<int>(numVolumes) < parallelVolumes)
    {
      parallelVolumes = static_cast<int>(numVolumes);
      threadsPerSlice = threads / static_cast<int>(numVolumes);
    }
    PrintToLog("Parallel volumes: " + Str(parallelVolumes), false, true, true);
    PrintToLog("Threads per slice: " + Str(threadsPerSlice), false, true, true);

    // 5. progress
    PrintToLog("0%   10   20   30   40   50   60   70   80   90   100%", false, true, false);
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
    std::exception_ptr firstError;
    std::atomic<bool> failed{false};

    // 6. volumes in parallel
#pragma omp parallel for num_threads(std::max(1, parallelVolumes)) schedule(static)
    for (int gi = 0; gi < static_cast<int>(numVolumes); ++gi)
    {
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
        for (unsigned int a = 0; a < 3; ++a)
          scaledGradient[a] = gradient[a] * m_Parameters.m_SignalGen.GetBvalue() / 1000;
        const VectorType translation = m_Translations.at(g);
        const MatrixType rotation = m_KspaceRotations.at(g);

        for (unsigned int z = 0; z < numSlices && !failed; ++z)
        {
          std::vector<SliceFilter::InputImageType::Pointer> slices;
          std::vector<float> t2Values, t1Values;
          for (std::size_t i = 0; i < images.size(); ++i)
          {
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
            if (image->GetVectorLength() != numVolumes || image->GetLargestPossibleRegion() != images[0]->GetLargestPossibleRegion())
              throw std::invalid_argument("Compartment image " + Str(i) + " does not share the grid of the first.");
            const double *buffer = image->GetBufferPointer();
            float *out = slice->GetBufferPointer();
            for (std::size_t y = 0; y < compartmentSize[1]; ++y)
              for (std::size_t x = 0; x < compartmentSize[0]; ++x)
                out[y * compartmentSize[0] + x] = static_cast<float>(
                  buffer[((z * compartmentSize[1] + y) * compartmentSize[0] + x) * numVolumes + g]);
            slices.push_back(slice);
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
            auto kspace = SliceFilter::New();
            kspace->SetCompartmentImages(slices);
            kspace->SetT2Values(t2Values);
            kspace->SetT1Values(t1Values);
            // 32-bit unsigned arithmetic; kept non-negative, as a negative seed would mean a clock seed
            if (m_UseConstantRandSeed)
              kspace->SetRandomSeed(static_cast<int>((numVolumes * c * numSlices + z * numVolumes + g) & 0x7fffffffu));
            kspace->SetParameters(&m_Parameters);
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
            double *real = m_CoilImagesReal.at(c)->GetBufferPointer();
            double *imaginary = m_CoilImagesImag.at(c)->GetBufferPointer();
            double *kspaceOut = m_KspaceImage->GetBufferPointer();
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
                if (g == 0)
                  kspaceOut[voxel * numCoils + c] = static_cast<double>(kspaceMagnitude[y * sliceSize[0] + x]);
              }
          }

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
            const unsigned long tick = 50 * stepsDone / steps;
            for (; lastTick < tick; ++lastTick)
              PrintToLog("*", false, false, false);
          }
        }
      }
      catch (...)
      {
#pragma omp critical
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

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::SetUpSimulation()
  {
    using TractsToDwiDetail::Format;
    using TractsToDwiDetail::Str;
    auto &s = m_Parameters.m_SignalGen;
    const unsigned int n = s.GetNumVolumes();

    m_Rotations.clear();
    m_KspaceRotations.clear();
    m_Translations.clear();
    m_MotionLog = "";
    m_SpikeLog = "";
    m_TickImage = nullptr;
    m_RfImage = nullptr;

    // output grid
    s.m_CroppedRegion = s.m_ImageRegion;
    if (m_Parameters.m_Misc.m_DoAddAliasing)
    {
      const float cropped = static_cast<float>(s.m_ImageRegion.GetSize(1)) * s.m_AliasingFactor;
      s.m_CroppedRegion.SetSize(1, static_cast<SizeValueType>(cropped));
    }
    typename OutputImageType::PointType outputOrigin;
    typename OutputImageType::SpacingType outputSpacing;
    for (unsigned int a = 0; a < 3; ++a)
    {
      outputOrigin[a] = s.m_ImageOrigin[a];
      outputSpacing[a] = s.m_ImageSpacing[a];
    }
    const float removed = static_cast<float>(s.m_ImageRegion.GetSize(1)) - static_cast<float>(s.m_CroppedRegion.GetSize(1));
    outputOrigin[1] += static_cast<double>(removed * s.m_ImageSpacing[1] * 0.5f);

    m_OutputImage = OutputImageType::New();
    m_OutputImage->SetSpacing(outputSpacing);
    m_OutputImage->SetOrigin(outputOrigin);
    m_OutputImage->SetDirection(s.m_ImageDirection);
    m_OutputImage->SetRegions(s.m_CroppedRegion);
    m_OutputImage->SetVectorLength(n);
    m_OutputImage->Allocate();
    typename OutputImageType::PixelType zeroShort(n);
    zeroShort.Fill(0);
    m_OutputImage->FillBuffer(zeroShort);

    PrintToLog("Output image spacing: [" + Format(s.m_ImageSpacing[0], 9) + "," + Format(s.m_ImageSpacing[1], 9) +
                 "," + Format(s.m_ImageSpacing[2], 9) + "]",
               false, true, true);
    PrintToLog("Output image size: [" + Str(s.m_CroppedRegion.GetSize(0)) + "," + Str(s.m_CroppedRegion.GetSize(1)) +
                 "," + Str(s.m_CroppedRegion.GetSize(2)) + "]",
               false, true, true);

    typename DoubleDwiType::PixelType zero(n);
    zero.Fill(0);
    auto newDwi = [&](const ImageRegionType &region, const Vector<double, 3> &spacing, const Point<double, 3> &origin) {
      auto image = DoubleDwiType::New();
      image->SetSpacing(spacing);
      image->SetOrigin(origin);
      image->SetDirection(s.m_ImageDirection);
      image->SetRegions(region);
      image->SetVectorLength(n);
      image->Allocate();
      image->FillBuffer(zero);
      return image;
    };

    m_CoilImagesReal.clear();
    m_CoilImagesImag.clear();
    for (unsigned int c = 0; c < s.m_NumberOfCoils; ++c)
    {
      m_CoilImagesReal.push_back(newDwi(s.m_CroppedRegion, outputSpacing, outputOrigin));
      m_CoilImagesImag.push_back(newDwi(s.m_CroppedRegion, outputSpacing, outputOrigin));
    }

    // working grid, twice as fine in-plane when ringing is simulated by cropping
    const double f = (s.m_AddRinging && s.m_ZeroRinging == 0) ? 2.0 : 1.0;
    m_WorkingRegion.SetIndex(s.m_ImageRegion.GetIndex());
    for (unsigned int a = 0; a < 3; ++a)
    {
      const double factor = a < 2 ? f : 1.0;
      m_WorkingSpacing[a] = static_cast<double>(s.m_ImageSpacing[a]) / factor;
      m_WorkingRegion.SetSize(a, static_cast<SizeValueType>(s.m_ImageRegion.GetSize(a) * factor));
      m_WorkingOrigin[a] = s.m_ImageOrigin[a] - static_cast<double>(0.5f * s.m_ImageSpacing[a]) + 0.5 * m_WorkingSpacing[a];
    }
    m_VoxelVolume = m_WorkingSpacing[0] * m_WorkingSpacing[1] * m_WorkingSpacing[2];
    PrintToLog("Working image spacing: [" + Format(m_WorkingSpacing[0], 17) + "," + Format(m_WorkingSpacing[1], 17) +
                 "," + Format(m_WorkingSpacing[2], 17) + "]",
               false, true, true);
    PrintToLog("Working image size: [" + Str(m_WorkingRegion.GetSize(0)) + "," + Str(m_WorkingRegion.GetSize(1)) + "," +
                 Str(m_WorkingRegion.GetSize(2)) + "]",
               false, true, true);

    m_CompartmentImages.clear();
    const std::size_t numCompartments = m_Parameters.m_FiberModelList.size() + m_Parameters.m_NonFiberModelList.size();
    for (std::size_t i = 0; i < numCompartments; ++i)
      m_CompartmentImages.push_back(newDwi(m_WorkingRegion, m_WorkingSpacing, m_WorkingOrigin));

    if (m_FiberBundle.IsNull() && m_InputImage.IsNotNull())
    {
      m_CompartmentImages.clear();
      s.m_DoSimulateRelaxation = false;
      s.m_DoAddMotion = false;
      PrintToLog("Simulating acquisition for input diffusion-weighted image.", false, true, true);
      auto caster = CastImageFilter<InputDwiType, DoubleDwiType>::New();
      caster->SetInput(m_InputImage);
      caster->Update();
      if (!s.m_AddRinging || s.m_ZeroRinging != 0)
        m_CompartmentImages.push_back(caster->GetOutput());
      else
      {
        PrintToLog("Upsampling input diffusion-weighted image for Gibbs ringing simulation.", false, true, true);
        auto resampler = ResampleDwiImageFilter<double>::New();
        resampler->SetInput(caster->GetOutput());
        auto spacing = caster->GetOutput()->GetSpacing();
        auto region = caster->GetOutput()->GetLargestPossibleRegion();
        for (unsigned int a = 0; a < 2; ++a)
        {
          spacing[a] /= 2.0;
          region.SetSize(a, static_cast<SizeValueType>(static_cast<double>(region.GetSize(a)) * 2.0));
        }
        resampler->SetOutputSpacing(spacing);
        resampler->SetOutputRegion(region);
        resampler->SetInterpolation(ResampleDwiImageFilter<double>::WindowedSinc);
        resampler->Update();
        // Compartment images hold signal times volume: the four in-plane
        // voxels of a coarse voxel share its signal, so the acquisition of the
        // upsampled image keeps the input's intensity (not four times it).
        typename DoubleDwiType::Pointer upsampled = resampler->GetOutput();
        double *values = upsampled->GetBufferPointer();
        const std::size_t count =
          upsampled->GetBufferedRegion().GetNumberOfPixels() * upsampled->GetNumberOfComponentsPerPixel();
        for (std::size_t i = 0; i < count; ++i)
          values[i] *= 0.25;
        m_CompartmentImages.push_back(upsampled);
      }
      MatrixType identity;
      identity.SetIdentity();
      VectorType zeroVector;
      zeroVector.Fill(0);
      for (unsigned int v = 0; v < n; ++v)
      {
        m_Rotations.push_back(identity);
        m_KspaceRotations.push_back(identity);
        m_Translations.push_back(zeroVector);
      }
    }

    if (s.m_MaskImage.IsNotNull() && s.m_MaskImage->GetLargestPossibleRegion() != m_WorkingRegion)
    {
      PrintToLog("Resampling tissue mask", false, true, true);
      auto rescaler = RescaleIntensityImageFilter<ItkUcharImgType, ItkUcharImgType>::New();
      rescaler->SetInput(s.m_MaskImage);
      rescaler->SetOutputMinimum(0);
      rescaler->SetOutputMaximum(100);
      rescaler->Update();
      s.m_MaskImage = TractsToDwiDetail::ResampleNearest<ItkUcharImgType>(
        rescaler->GetOutput(), m_WorkingRegion, m_WorkingSpacing, m_WorkingOrigin, s.m_ImageDirection);
    }
    if (s.m_FrequencyMap.IsNotNull() && s.m_FrequencyMap->GetLargestPossibleRegion() != m_WorkingRegion)
    {
      PrintToLog("Resampling frequency map", false, true, true);
      s.m_FrequencyMap = TractsToDwiDetail::ResampleNearest<FloatImageType>(
        s.m_FrequencyMap, m_WorkingRegion, m_WorkingSpacing, m_WorkingOrigin, s.m_ImageDirection);
    }

    m_UseTissueMask = true;
    if (s.m_MaskImage.IsNull())
    {
      PrintToLog("No tissue mask set", false, true, true);
      auto mask = ItkUcharImgType::New();
      mask->SetSpacing(m_WorkingSpacing);
      mask->SetOrigin(m_WorkingOrigin);
      mask->SetDirection(s.m_ImageDirection);
      mask->SetRegions(m_WorkingRegion);
      mask->Allocate();
      mask->FillBuffer(100);
      s.m_MaskImage = mask;
      m_UseTissueMask = false;
    }
    else
      PrintToLog("Using tissue mask", false, true, true);

    if (s.m_DoAddMotion)
    {
      auto vec = [](const VectorType &v) {
        return "[" + Format(v[0], 6) + ", " + Format(v[1], 6) + ", " + Format(v[2], 6) + "]";
      };
      if (s.m_RandomMotion)
      {
        PrintToLog("Random motion artifacts:", false, true, true);
        PrintToLog("Maximum rotation: +/-" + vec(s.m_Rotation) + "°", false, true, true);
        PrintToLog("Maximum translation: +/-" + vec(s.m_Translation) + "mm", false, true, true);
      }
      else
      {
        PrintToLog("Linear motion artifacts:", false, true, true);
        PrintToLog("Maximum rotation: " + vec(s.m_Rotation) + "°", false, true, true);
        PrintToLog("Maximum translation: " + vec(s.m_Translation) + "mm", false, true, true);
      }
    }

    if (s.m_MotionVolumes.empty())
    {
      s.m_MotionVolumes.push_back(false);
      while (s.m_MotionVolumes.size() < n)
        s.m_MotionVolumes.push_back(true);
    }
    while (s.m_MotionVolumes.size() < n)
      s.m_MotionVolumes.push_back(false);
    m_NumMotionVolumes = 0;
    for (unsigned int v = 0; v < n; ++v)
      if (s.m_MotionVolumes[v])
        ++m_NumMotionVolumes;
    m_MotionCounter = 0;

    auto duplicator = ImageDuplicator<ItkUcharImgType>::New();
    duplicator->SetInputImage(s.m_MaskImage);
    duplicator->Update();
    m_MovedMaskImage = duplicator->GetOutput();

    // fine mask: the working grid's extent with four times as many voxels per axis
    ImageRegionType fineRegion;
    fineRegion.SetIndex(s.m_MaskImage->GetLargestPossibleRegion().GetIndex());
    Vector<double, 3> fineSpacing;
    Point<double, 3> fineOrigin;
    for (unsigned int a = 0; a < 3; ++a)
    {
      const float fine = static_cast<float>(m_WorkingSpacing[a]) * 0.25f;
      fineSpacing[a] = fine;
      fineRegion.SetSize(a, 4 * m_WorkingRegion.GetSize(a));
      fineOrigin[a] = m_WorkingOrigin[a] - 0.5 * m_WorkingSpacing[a] + static_cast<double>(0.5f * fine);
    }
    m_FineMaskImage = TractsToDwiDetail::ResampleNearest<ItkUcharImgType>(s.m_MaskImage, fineRegion, fineSpacing,
                                                                          fineOrigin, s.m_MaskImage->GetDirection());
  }


  template <class TPixelType>
  typename TractsToDWIImageFilter<TPixelType>::MatrixType
  TractsToDWIImageFilter<TPixelType>::MakeRotationMatrix(float a, float b, float c)
  {
    auto elementary = [](float degrees, float &sine, float &cosine) {
      const float radians = static_cast<float>(static_cast<double>(degrees) * M_PI / 180.0);
      sine = static_cast<float>(std::sin(static_cast<double>(radians)));
      cosine = static_cast<float>(std::cos(static_cast<double>(radians)));
    };
    float sa, ca, sb, cb, sc, cc;
    elementary(a, sa, ca);
    elementary(b, sb, cb);
    elementary(c, sc, cc);
    MatrixType rx, ry, rz;
    rx.SetIdentity();
    ry.SetIdentity();
    rz.SetIdentity();
    rx[1][1] = ca;
    rx[1][2] = -sa;
    rx[2][1] = sa;
    rx[2][2] = ca;
    ry[0][0] = cb;
    ry[0][2] = sb;
    ry[2][0] = -sb;
    ry[2][2] = cb;
    rz[0][0] = cc;
    rz[0][1] = -sc;
    rz[1][0] = sc;
    rz[1][1] = cc;
    return rz * ry * rx;
  }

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

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::PrepareFiberData()
  {
    using TractsToDwiDetail::Fixed2;
    using TractsToDwiDetail::Str;
    m_FiberRadiusMm = m_Parameters.m_SignalGen.m_AxonRadius / 1000;

    auto caster = CastImageFilter<ItkUcharImgType, DoubleImageType>::New();
    caster->SetInput(m_MovedMaskImage);
    caster->Update();

    // Weights of mean 1, written into the caller's tractogram.
    const unsigned int numFibers = m_FiberBundle->GetNumFibers();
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

    m_FiberBundleTransformed = m_FiberBundle->GetDeepCopy();
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::WarnNoFiberVolume()
  {
    if (m_WarnedNoFiberVolume)
      return;
    m_WarnedNoFiberVolume = true;
    VORN_WARN << "No fiber lies inside the simulated region; the fiber compartments stay empty.";
  }

  template <class TPixelType>
  bool TractsToDWIImageFilter<TPixelType>::IsStatefulModel(vorn::DiffusionSignalModel<double> *model)
  {
    if (dynamic_cast<vorn::RawShModel<double> *>(model))
      return true;
    auto *astro = dynamic_cast<vorn::AstroStickModel<double> *>(model);
    return astro && astro->GetRandomizeSticks();
  }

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
    const double area = 3.141592653589793 * m_FiberRadiusMm * m_FiberRadiusMm;

    // What one fiber deposits: per segment its direction, the compartment
    // signals times the cross-section, and the masked-in voxels it crosses
    // (buffer offset, length inside). Fibers are walked in parallel; their
    // deposits are then added fiber by fiber in bundle order, so the sums do
    // not depend on the thread count. Models that draw random numbers are
    // evaluated in that ordered pass too, one evaluation after the other.
    struct FiberDeposit
    {
      bool counted = false;
      double area = 0;
      std::vector<Vector<double, 3>> directions;
      std::vector<double> values;
      std::vector<std::size_t> pieceEnds;
      std::vector<std::pair<OffsetValueType, double>> pieces;
    };
    std::vector<FiberDeposit> batch;
    // The sums of volume g per voxel: the fiber compartments, then the fiber
    // volume, side by side. The compartment images interleave all volumes,
    // so adding into them piece by piece would touch a cache line per
    // compartment and piece.
    const std::size_t numVoxels = region.GetNumberOfPixels();
    const std::size_t stride = numModels + 1;
    std::vector<double> sums(numVoxels * stride, 0.0);
    const bool anyStateful = std::find(stateful.begin(), stateful.end(), 1) != stateful.end();
    const std::size_t maxBatchPoints = 1 << 18, maxBatchFibers = 4096;

    double maxVolume = 0;
    for (unsigned int first = 0; first < numFibers;)
    {
      if (this->GetAbortGenerateData())
        break;
      unsigned int last = first;
      for (std::size_t points = 0; last < numFibers && last - first < maxBatchFibers && points < maxBatchPoints; ++last)
        points += static_cast<std::size_t>(lines->GetCellSize(last));
      if (batch.size() < last - first)
        batch.resize(last - first);

      // Small batches are not worth waking every thread for.
      const int threads = std::max(1, std::min(omp_get_max_threads(), static_cast<int>((last - first) / 16)));
#pragma omp parallel num_threads(threads)
      {
        auto ids = vtkSmartPointer<vtkIdList>::New();
        std::vector<std::pair<Index<3>, double>> crossed;
#pragma omp for schedule(dynamic, 16)
        for (long i = static_cast<long>(first); i < static_cast<long>(last); ++i)
        {
          FiberDeposit &deposit = batch[i - first];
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
            std::copy(p1, p1 + 3, p0);
            polyData->GetPoint(ids->GetId(j + 1), p1);
            Vector<double, 3> direction;
            for (unsigned int a = 0; a < 3; ++a)
              direction[a] = p1[a] - p0[a];
            const double squared = direction.GetSquaredNorm();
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
            for (std::size_t k = 0; k < numModels; ++k)
              deposit.values.push_back(stateful[k] ? 0.0 : models[k]->SimulateMeasurement(g, direction) * deposit.area);
            for (const auto &piece : crossed)
            {
              if (!region.IsInside(piece.first))
                continue;
              const OffsetValueType offset = mask->ComputeOffset(piece.first);
              if (maskBuffer[offset] != 0)
                deposit.pieces.emplace_back(offset, piece.second);
            }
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
              if (piece.first < low || piece.first >= high)
                continue;
              double *voxel = sums.data() + static_cast<std::size_t>(piece.first) * stride;
              for (std::size_t k = 0; k < numModels; ++k)
                voxel[k] += values[k] * piece.second;
              double &volume = voxel[numModels];
              volume += piece.second * deposit.area;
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
      for (std::size_t k = 0; k < numModels; ++k)
        buffers[k][static_cast<std::size_t>(v) * numVolumes + g] += voxel[k];
      intraAxonalVolume[v] += voxel[numModels];
    }
    return maxVolume;
  }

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
      if (g == 0)
        m_VolumeFractions.at(numFiber + chosen)->SetPixel(index, 1.0);
      return;
    }

    if (g == 0)
      m_VolumeFractions.at(0)->SetPixel(index, intraAxonalVolume / voxelVolume);
    double extraAxonal = voxelVolume - intraAxonalVolume;
    if (extraAxonal < 0)
    {
      if (extraAxonal < -0.001)
        VORN_ERROR << "Corrupted intra-axonal signal voxel detected. Fiber volume larger voxel volume! " << voxelVolume
                   << "<" << intraAxonalVolume;
      extraAxonal = 0;
    }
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
        if (m_NonFiberFractionsRelative)
          volume = (remaining / voxelVolume) * volume;
      }
      component(numFiber + i) += nonFiberModels[i]->SimulateMeasurement(g, m_NullDir) * volume;
      total += volume;
      fractions.push_back(volume / voxelVolume);
      if (g == 0)
        m_VolumeFractions.at(numFiber + i)->SetPixel(index, volume / voxelVolume);
    }

    if (total / voxelVolume > 1.05)
    {
      VORN_ERROR << "Compartments do not sum to 1 in voxel " << index << " (" << total / voxelVolume << ")";
      for (double fraction : fractions)
        VORN_ERROR << fraction;
    }
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::SimulateFiberStage()
  {
    using TractsToDwiDetail::Str;
    auto &s = m_Parameters.m_SignalGen;
    ValidateVolumeFractionMaps();
    PrepareFiberData();

    const std::size_t numFiberModels = m_Parameters.m_FiberModelList.size();
    const std::size_t numCompartments = numFiberModels + m_Parameters.m_NonFiberModelList.size();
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
    if (m_FiberBundle->GetMeanFiberLength() < 5.0f)
      omp_set_num_threads(2);
    PrintToLog("0%   10   20   30   40   50   60   70   80   90   100%", false, true, false);
    PrintToLog("|----|----|----|----|----|----|----|----|----|----|\n*", false, false, false);
    m_StarsPrinted = 0;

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
      if (this->GetAbortGenerateData())
        continue;

      double maxVolume = 0;
      if (numFiberModels > 0)
        maxVolume = DepositFiberSignal(g, intraAxonal->GetBufferPointer(), progress);
      double densityCorrection = 1.0;
      if (automaticRadius)
      {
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
          if (a <= 0.0001)
          {
            buffers[0][component] = 0;
            SimulateExtraAxonalSignal(index, point, 0, g);
          }
          else
          {
            buffers[0][component] *= voxelVolume / a;
            if (g == 0)
              m_VolumeFractions.at(0)->SetPixel(index, 1.0);
          }
          continue;
        }

        if (!automaticRadius && a > voxelVolume)
        {
          for (std::size_t k = 0; k < numFiberModels; ++k)
            buffers[k][component] *= voxelVolume / a;
          a = voxelVolume;
        }
        double factor = densityCorrection;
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
        for (std::size_t k = 1; k < numFiberModels; ++k)
          buffers[k][component] = a > 0.0001 ? buffers[k][component] / a : 0;
        SimulateExtraAxonalSignal(index, point, a * factor, g);
      }
    }
    PrintToLog("\n", false, true, true);
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::GenerateData()
  {
    using TractsToDwiDetail::Str;
    auto &s = m_Parameters.m_SignalGen;
    auto &misc = m_Parameters.m_Misc;
    // The fiber stage may limit OpenMP for the rest of the run; the caller
    // gets its own thread count back afterwards.
    struct OpenMpThreadsGuard
    {
      int threads = omp_get_max_threads();
      ~OpenMpThreadsGuard() { omp_set_num_threads(threads); }
    } openMpThreads;
    m_WarnedNoFiberVolume = false;

    PrintToLog("\n**********************************************", false, true, true);
    PrepareLogFile();
    PrintToLog("Starting Nerosim dMRI simulation", true, true, true);
    m_TimeProbe.Start();

    CheckInputs();

    if (s.m_DoDisablePartialVolume && m_Parameters.m_FiberModelList.size() > 1)
      m_Parameters.m_FiberModelList.resize(1);
    if (!s.m_SimulateKspace)
    {
      // Ringing and aliasing exist only as k-space artifacts.
      s.m_AddRinging = false;
      misc.m_DoAddAliasing = false;
    }

    if (m_UseConstantRandSeed)
      m_RandGen->SetSeed(0);
    else
      m_RandGen->SetSeed();

    SetUpSimulation();

    if (m_FiberBundle.IsNotNull())
      SimulateFiberStage();

    if (this->GetAbortGenerateData())
      return PrintAbort();

    double scale = s.m_SignalScale;
    typename DoubleDwiType::Pointer image;
    if (s.m_SimulateKspace)
    {
      PrintToLog("\n", false, false, true);
      PrintToLog("Simulating k-space acquisition using " + Str(s.m_NumberOfCoils) + " coil(s)", true, true, true);
      if (s.m_AcquisitionType == vorn::SignalGenerationParameters::SpinEchoConventional)
        PrintToLog("Acquisition type: conventional spin echo (one RF pulse per line) with cartesian k-space trajectory",
                   false, true, true);
      else if (s.m_AcquisitionType == vorn::SignalGenerationParameters::SpinEchoFast)
        PrintToLog("Acquisition type: fast spin echo (one RF pulse per ETL lines) with cartesian k-space trajectory "
                   "(ETL: " + Str(s.m_EchoTrainLength) + ")",
                   false, true, true);
      else
        PrintToLog("Acquisition type: single shot EPI", false, true, true);
      if (s.m_tInv > 0)
        PrintToLog("Using inversion pulse with TI " + Str(s.m_tInv) + "ms", false, true, true);
      if (s.m_DoSimulateRelaxation)
        PrintToLog("Simulating signal relaxation", false, true, true);
      if (s.m_NoiseVariance > 0 && misc.m_DoAddNoise)
        PrintToLog("Simulating complex Gaussian noise: " + Str(s.m_NoiseVariance), false, true, true);
      if (s.m_FrequencyMap.IsNotNull() && misc.m_DoAddDistortions)
        PrintToLog("Simulating distortions", false, true, true);
      if (s.m_AddRinging && s.m_ZeroRinging < 1)
        PrintToLog("Simulating ringing artifacts by cropping high resolution inputs during k-space simulation", false,
                   true, true);
      if (s.m_AddRinging && s.m_ZeroRinging >= 1)
        PrintToLog("Simulating ringing artifacts by zeroing " + Str(s.m_ZeroRinging) + "% of k-space frequencies",
                   false, true, true);
      if (misc.m_DoAddEddyCurrents && s.m_EddyStrength > 0)
        PrintToLog("Simulating eddy currents: " + Str(s.m_EddyStrength), false, true, true);
      if (misc.m_DoAddSpikes && s.m_SpikesNum != 0)
        PrintToLog("Simulating spikes: " + Str(s.m_SpikesNum), false, true, true);
      if (misc.m_DoAddAliasing && s.m_AliasingFactor < 1.0f)
        PrintToLog("Simulating aliasing: " + Str(s.m_AliasingFactor), false, true, true);
      if (misc.m_DoAddGhosts && s.m_KspaceLineOffset > 0)
        PrintToLog("Simulating ghosts: " + Str(s.m_KspaceLineOffset), false, true, true);
      image = AcquireKspace(m_CompartmentImages);
      scale = 1.0;
    }
    else
    {
      PrintToLog("Summing compartments", true, true, true);
      image = m_CompartmentImages.at(0);
      for (std::size_t i = 1; i < m_CompartmentImages.size(); ++i)
      {
        auto adder = AddImageFilter<DoubleDwiType, DoubleDwiType, DoubleDwiType>::New();
        adder->SetInput1(image);
        adder->SetInput2(m_CompartmentImages[i]);
        adder->Update();
        image = adder->GetOutput();
      }
    }
    if (this->GetAbortGenerateData())
      return PrintAbort();

    PrintToLog("Finalizing image", true, true, true);
    if (s.m_DoAddDrift && s.m_Drift > 0)
      PrintToLog("Adding signal drift: " + Str(s.m_Drift), false, true, true);
    if (scale > 1)
      PrintToLog("Scaling signal", false, true, true);
    if (m_Parameters.m_NoiseModel)
    {
      PrintToLog("Adding noise: " + Str(s.m_NoiseVariance), false, true, true);
      // Drawn after every other draw of the run, so a constant seed repeats the noise too.
      if (m_UseConstantRandSeed)
        m_Parameters.m_NoiseModel->SetSeed(static_cast<int>(m_RandGen->GetIntegerVariate() & 0x7fffffffu));
    }

    const ImageRegionType region = m_OutputImage->GetLargestPossibleRegion();
    const unsigned long voxels = region.GetNumberOfPixels();
    boost::timer::progress_display display(voxels, std::cout, "\n", "", "");
    PrintToLog("0%   10   20   30   40   50   60   70   80   90   100%", false, true, false);
    PrintToLog("|----|----|----|----|----|----|----|----|----|----|\n*", false, false, false);

    const unsigned int n = image->GetNumberOfComponentsPerPixel();
    const float drift = -s.m_Drift / static_cast<float>(static_cast<uint32_t>(n) * static_cast<uint32_t>(n));
    unsigned long done = 0, stars = 0, clipped = 0;
    typename OutputImageType::PixelType out(n);
    ImageRegionIterator<OutputImageType> it(m_OutputImage, region);
    for (it.GoToBegin(); !it.IsAtEnd(); ++it)
    {
      if (this->GetAbortGenerateData())
        return PrintAbort();
      ++display;
      ++done;
      const unsigned long k = done * 50 / voxels;
      for (; stars < k; ++stars)
        PrintToLog("*", false, false, false);

      const typename DoubleDwiType::PixelType pixel = image->GetPixel(it.GetIndex());
      typename DoubleDwiType::PixelType v(n); // own memory: the image to finalize stays untouched
      for (unsigned int i = 0; i < n; ++i)
        v[i] = pixel[i] * scale;
      if (s.m_DoAddDrift)
        for (unsigned int i = 0; i < n; ++i)
          v[i] = v[i] + v[i] * static_cast<double>(drift) * static_cast<double>(i) * static_cast<double>(i);
      if (m_Parameters.m_NoiseModel)
        m_Parameters.m_NoiseModel->AddNoise(v);
      for (unsigned int i = 0; i < n; ++i)
      {
        double r = TractsToDwiDetail::RoundHalfAway(v[i]);
        // NaN and values beyond 16 bits are saturated rather than wrapped.
        if (!(r >= -32768.0))
        {
          r = -32768.0;
          ++clipped;
        }
        else if (r > 32767.0)
        {
          r = 32767.0;
          ++clipped;
        }
        out[i] = static_cast<TPixelType>(r);
      }
      it.Set(out);
    }
    if (clipped > 0)
      VORN_WARN << clipped << " simulated values lay outside the 16-bit range and were clipped to [-32768, 32767]";

    this->SetNthOutput(0, m_OutputImage);
    PrintToLog("\n", false, true, true);
    PrintToLog("Finished simulation", true, true, true);
    m_TimeProbe.Stop();

    if (s.m_DoAddMotion)
    {
      PrintToLog("\nHead motion log:", false, true, true);
      PrintToLog(m_MotionLog, false, false, true);
    }
    if (misc.m_DoAddSpikes && s.m_SpikesNum != 0)
    {
      PrintToLog("\nSpike log:", false, true, true);
      PrintToLog(m_SpikeLog, false, false, true);
    }
    if (m_Logfile.is_open())
      m_Logfile.close();
  }
} // namespace itk

#endif
