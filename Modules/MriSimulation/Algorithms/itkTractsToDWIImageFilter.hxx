/*
 * Runs one simulation from start to end and holds the helpers for text, rounding, resampling,
 * logging and input checks. GenerateData opens the log, refuses bad settings, seeds the generator,
 * calls the set-up and, when a tractogram is given, the fiber stage. The compartment images then
 * go either through the k-space acquisition or into a plain voxel-wise sum, and a last loop
 * scales, drifts, adds noise and rounds into the output image. All stages share m_Parameters,
 * which the run adjusts in place, so the order of the calls matters. The abort flag is polled
 * between stages and in the last loop, and an aborted run returns before the output is set. The
 * headers included at the end supply the stages and rely on the helpers defined before them.
 */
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
    // The precision counts significant digits, not decimals: Format(1234.5, 3) gives "1.23e+03"
    // and Format(0.5, 3) gives "0.5".
    inline std::string Format(double value, int precision)
    {
      // Handled by hand because the C library may spell NaN differently from one platform to
      // another; the sign bit has to be asked for, since NaN compares false with 0.
      if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
      if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
      char buffer[64];
      std::snprintf(buffer, sizeof(buffer), "%.*g", precision, value);
      return buffer;
    }

    // Writes floating-point values with enough digits to read the same value back, so a float of
    // 0.1 appears as 0.100000001 in messages.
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

    // Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3. NaN fails the comparison,
    // goes through ceil and comes out as NaN, which the clipping in GenerateData relies on.
    inline double RoundHalfAway(double x) { return x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

    /** Resamples an image nearest-neighbour onto the given grid. */
    template <class ImageType>
    typename ImageType::Pointer ResampleNearest(ImageType *image, const ImageRegion<3> &region,
                                                const Vector<double, 3> &spacing, const Point<double, 3> &origin,
                                                const typename ImageType::DirectionType &direction)
    {
      // Nearest-neighbour lookup never blends voxels, so a mask keeps its label values. Grid
      // points outside the input receive the resampler's default pixel value, zero.
      auto resampler = ResampleImageFilter<ImageType, ImageType>::New();
      resampler->SetInput(image);
      resampler->SetInterpolator(NearestNeighborInterpolateImageFunction<ImageType, double>::New());
      resampler->SetSize(region.GetSize());
      // The region's own start index is carried over, so the result can be addressed with the
      // indices of the target grid. The origin belongs to index 0, not to the first voxel of the
      // region.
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
    // The filter owns this generator instead of using ITK's global one, so draws made elsewhere do
    // not shift its sequence. The seed set here is replaced at the start of each run.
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
    // The smart pointer keeps the tractogram alive for the filter, and Modified makes the next
    // Update run again.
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
    // The text is copied while the lock is held, because PrintToLog may be appending to the same
    // string from the running thread.
    std::lock_guard<std::mutex> lock(m_StatusMutex);
    return m_StatusText;
  }

  template <class TPixelType>
  std::string TractsToDWIImageFilter<TPixelType>::GetTime()
  {
    // The probe adds an interval to its total only when it is stopped, so it is stopped for the
    // reading and started again at once. A total of 3725.4 s rounds to 3725 and gives "1:2:5".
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
    // The time stamp is fetched before the status lock is taken. Asking for one also restarts the
    // time probe, which matters at the end of a run.
    std::string text = addTime ? GetTime() + " > " : std::string();
    text += message;
    if (linebreak)
      text += "\n";
    if (m_Logfile.is_open())
    {
      m_Logfile << text;
      // Flushing after each message keeps the file complete up to the last message if the process
      // dies.
      m_Logfile.flush();
    }
    {
      // The block limits the lock to the append, so a polling thread does not wait for file or
      // console output.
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
    // A log still open from an earlier run, for example one that was aborted, is closed before the
    // stream is reused.
    if (m_Logfile.is_open())
      m_Logfile.close();
    const std::string &outputPath = m_Parameters.m_Misc.m_OutputPath;
    if (outputPath.empty())
      return false;

    std::string directory = outputPath;
    if (directory.back() != '/')
      directory += "/";
    // Stays empty when there is no result node. With path "/tmp/out", prefix "p_" and node name
    // "a/b" the log becomes "/tmp/out/p_a_b.log".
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
        // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symbolic link.
        // Other failures return false without a message, and the run goes on without a log.
        if (errno == ELOOP)
          VORN_WARN << "Not writing the simulation log: " << path << " is a symbolic link";
        return false;
      }
      // A standard stream cannot adopt a descriptor, so the file already opened is opened again
      // through its /proc entry rather than by its path. The descriptor must stay open until then;
      // afterwards the stream has its own.
      m_Logfile.open("/proc/self/fd/" + std::to_string(fd), std::ios::out | std::ios::trunc);
      ::close(fd);
    }
    catch (const std::ios_base::failure &e)
    {
      VORN_ERROR << "itkTractsToDWIImageFilter: Exception " << e.what() << " while trying to open file" << path;
      return false;
    }
    // By default a stream reports a failed open through its state and does not throw, so this test
    // is needed besides the handler above.
    if (!m_Logfile.is_open())
      return false;
    PrintToLog("Logfile: " + path, false, true, true);
    return true;
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::CheckInputs()
  {
    using TractsToDwiDetail::Str;
    // The checks stop at the first problem. The tests for missing inputs come first because the
    // later ones choose their branch by which input is set.
    auto &s = m_Parameters.m_SignalGen;
    if (m_FiberBundle.IsNull() && m_InputImage.IsNull())
      ThrowError("Input fiber bundle and input diffusion-weighted image is nullptr!");
    if (m_FiberBundle.IsNotNull() && m_InputImage.IsNotNull())
      ThrowError("Both an input fiber bundle and an input diffusion-weighted image are set; set exactly one.");
    // Models are demanded only for a tractogram; an input image already carries its signal.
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
      // The finiteness test is needed because NaN and infinity would both pass a plain "<= 0"
      // comparison.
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
          // The cast gives null for other kinds of model, so only prototype models are asked for
          // their number of prototypes.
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
      // The check works on a copy, so m_Parameters keeps its own cropped region. With aliasing the
      // y size is scaled and cut to a whole number: 99 lines at factor 0.5 give 49.
      acquired.m_SignalGen.m_CroppedRegion = s.m_ImageRegion;
      if (m_Parameters.m_Misc.m_DoAddAliasing)
        acquired.m_SignalGen.m_CroppedRegion.SetSize(
          1, static_cast<SizeValueType>(static_cast<float>(s.m_ImageRegion.GetSize(1)) * s.m_AliasingFactor));
      const std::string problem = KspaceImageFilter<float>::CheckParameters(acquired);
      if (!problem.empty())
        ThrowError(problem);
      // T2 matters only when relaxation is simulated from the models. Writing the test as !(T2 >
      // 0) refuses NaN as well as zero and negative values.
      if (s.m_DoSimulateRelaxation && m_InputImage.IsNull())
        for (const auto *list : {&m_Parameters.m_FiberModelList, &m_Parameters.m_NonFiberModelList})
          for (std::size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] && !((*list)[i]->GetT2() > 0))
              ThrowError(std::string(list == &m_Parameters.m_FiberModelList ? "Fiber" : "Non-fiber") + " model " +
                         Str(i) + " has T2 " + Str((*list)[i]->GetT2()) + "; it must be positive with relaxation.");
    }
    // The negated range test also refuses NaN. A factor of exactly 1 is allowed and leaves the
    // field of view uncropped.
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
      // The image needs one component per volume of the gradient scheme, since component i is
      // taken as volume i.
      if (m_InputImage->GetNumberOfComponentsPerPixel() != n)
        ThrowError("The input diffusion-weighted image has " + Str(m_InputImage->GetNumberOfComponentsPerPixel()) +
                   " volumes but the parameters give " + Str(n) + " gradient directions.");
    }
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::PrintAbort()
  {
    // Ends the line of progress stars before the message is written. The log stays open until the
    // next PrepareLogFile or the destructor closes it.
    PrintToLog("\n", false, false, true);
    PrintToLog("Simulation aborted", true, true, true);
  }

  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::GenerateData()
  {
    using TractsToDwiDetail::Str;
    // These are references, so the changes made below reach the later stages and are what
    // GetParameters returns after the run.
    auto &s = m_Parameters.m_SignalGen;
    auto &misc = m_Parameters.m_Misc;
    // The fiber stage may limit OpenMP for the rest of the run; the caller
    // gets its own thread count back afterwards.
    struct OpenMpThreadsGuard
    {
      // The count is read when the guard is created and restored in its destructor, which covers
      // early returns and exceptions too.
      int threads = omp_get_max_threads();
      ~OpenMpThreadsGuard() { omp_set_num_threads(threads); }
    } openMpThreads;
    m_WarnedNoFiberVolume = false;

    // Written before the new log is opened, so this line reaches the console and the status text
    // but not the new file.
    PrintToLog("\n**********************************************", false, true, true);
    PrepareLogFile();
    PrintToLog("Starting Nerosim dMRI simulation", true, true, true);
    m_TimeProbe.Start();

    CheckInputs();

    // Without partial volumes only the first fiber compartment is kept. This follows CheckInputs,
    // so a null model further down the list is still refused.
    if (s.m_DoDisablePartialVolume && m_Parameters.m_FiberModelList.size() > 1)
      m_Parameters.m_FiberModelList.resize(1);
    if (!s.m_SimulateKspace)
    {
      // Ringing and aliasing exist only as k-space artifacts.
      s.m_AddRinging = false;
      misc.m_DoAddAliasing = false;
    }

    // Seeding on each run makes a repeated run with the constant seed start from the same point of
    // the sequence; otherwise the seed changes from run to run.
    if (m_UseConstantRandSeed)
      m_RandGen->SetSeed(0);
    else
      m_RandGen->SetSeed();

    SetUpSimulation();

    if (m_FiberBundle.IsNotNull())
      SimulateFiberStage();

    // Leaves before compartment images that may be only partly filled are used.
    if (this->GetAbortGenerateData())
      return PrintAbort();

    // Applies to the plain sum only; the k-space branch sets it to 1.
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
      // Below 1, m_ZeroRinging selects ringing by cropping a finer input; from 1 on it is the
      // percentage of k-space frequencies set to zero. These lines only report the settings.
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
      // The acquired magnitude goes into the last loop as it is, without a further scaling.
      scale = 1.0;
    }
    else
    {
      PrintToLog("Summing compartments", true, true, true);
      // With a single compartment this is that compartment's image itself, not a copy, so the last
      // loop must not write to it. An empty list makes at() throw.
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
    // The noise model is optional. Masking the drawn seed to 31 bits keeps it non-negative when it
    // is converted to int.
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
    // The scale and its stars go to the log and the status text only, because the progress display
    // draws its own bar on the console.
    PrintToLog("0%   10   20   30   40   50   60   70   80   90   100%", false, true, false);
    PrintToLog("|----|----|----|----|----|----|----|----|----|----|\n*", false, false, false);

    const unsigned int n = image->GetNumberOfComponentsPerPixel();
    // Volume i is multiplied by 1 - drift * i² / n². With drift 0.06 and n = 100, volume 0 is
    // unchanged and volume 50 loses 0.06 * 2500 / 10000 = 1.5%. The square of n is taken in 32
    // bits and is exact up to n = 65535.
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
      // Integer arithmetic gives 50 stars at the end, which with the one printed under the scale
      // fill its 51 characters. For 1000 voxels a star falls due every 20; for 10 voxels the loop
      // prints five at a time.
      const unsigned long k = done * 50 / voxels;
      for (; stars < k; ++stars)
        PrintToLog("*", false, false, false);

      // Looked up by index, so the simulated image must cover the output region with the same
      // indices. The returned vector refers to the image's buffer.
      const typename DoubleDwiType::PixelType pixel = image->GetPixel(it.GetIndex());
      typename DoubleDwiType::PixelType v(n); // own memory: the image to finalize stays untouched
      for (unsigned int i = 0; i < n; ++i)
        v[i] = pixel[i] * scale;
      // Drift follows scaling and comes before noise, so the noise is not weakened along the
      // series.
      if (s.m_DoAddDrift)
        for (unsigned int i = 0; i < n; ++i)
          v[i] = v[i] + v[i] * static_cast<double>(drift) * static_cast<double>(i) * static_cast<double>(i);
      if (m_Parameters.m_NoiseModel)
        m_Parameters.m_NoiseModel->AddNoise(v);
      for (unsigned int i = 0; i < n; ++i)
      {
        // The limits are tested after rounding: -32768.4 becomes -32768 and is not counted as
        // clipped, while 32767.5 becomes 32768 and is. NaN fails the first comparison and ends as
        // -32768.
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

    // The image becomes the filter's output only here, after the last abort check.
    this->SetNthOutput(0, m_OutputImage);
    PrintToLog("\n", false, true, true);
    PrintToLog("Finished simulation", true, true, true);
    // Must follow the last message with a time stamp, since each stamp starts the probe again. The
    // logs below are therefore printed without one.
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
    // Closed here so the file is complete once the update returns.
    if (m_Logfile.is_open())
      m_Logfile.close();
  }
} // namespace itk

// The stages, in the order a run takes them.
#include "itkTractsToDWIImageFilterSetUp.hxx"
#include "itkTractsToDWIImageFilterFiberStage.hxx"
#include "itkTractsToDWIImageFilterKspace.hxx"

#endif
