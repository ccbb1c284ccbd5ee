#ifndef itkTractsToDWIImageFilter_hxx
#define itkTractsToDWIImageFilter_hxx

#include "itkTractsToDWIImageFilter.h"

#include "vornFiberBundle.h"
#include "vornLog.h"
#include "vornRawShModel.h"

#include <itkAddImageFilter.h>
#include <itkCastImageFilter.h>
#include <itkImageDuplicator.h>
#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>
#include <itkRescaleIntensityImageFilter.h>

#include <boost/lexical_cast.hpp>
#include <boost/progress.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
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
    : m_RandGen(Statistics::MersenneTwisterRandomVariateGenerator::New())
  {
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
    if (m_FiberBundle.IsNotNull())
      ThrowError("Simulating the signal of a fiber bundle is not available in this build.");
    if (s.m_SimulateKspace)
      ThrowError("k-space simulation is not available in this build; switch m_SimulateKspace off.");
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
  TractsToDWIImageFilter<TPixelType>::AcquireKspace(std::vector<typename DoubleDwiType::Pointer> &)
  {
    ThrowError("k-space simulation is not available in this build; switch m_SimulateKspace off.");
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
      // Ringing exists only with k-space simulation, which this build refuses up front.
      m_CompartmentImages.push_back(caster->GetOutput());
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
  void TractsToDWIImageFilter<TPixelType>::GenerateData()
  {
    using TractsToDwiDetail::Str;
    auto &s = m_Parameters.m_SignalGen;
    auto &misc = m_Parameters.m_Misc;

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

    if (this->GetAbortGenerateData())
      return PrintAbort();

    double scale = s.m_SignalScale;
    typename DoubleDwiType::Pointer image;
    if (s.m_SimulateKspace)
    {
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
    boost::progress_display display(voxels, std::cout, "\n", "", "");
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
