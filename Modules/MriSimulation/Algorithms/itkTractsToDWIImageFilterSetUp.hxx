/*
 * Prepares what the acquisition reads: the output and working grids, the coil and compartment
 * images, the masks and the motion lists. It either creates empty compartment images on the
 * working grid or, without a fibre bundle, takes the input diffusion-weighted image as the only
 * compartment. Results go to members and also back into the parameter set, where the cropped
 * region, mask, frequency map, motion volumes and some switches are overwritten. The rotation
 * helper at the end depends on none of this state.
 */
#ifndef itkTractsToDWIImageFilterSetUp_hxx
#define itkTractsToDWIImageFilterSetUp_hxx

// The simulation's set-up: the grids, the gradients, the compartments' images and the motion.
// Included by itkTractsToDWIImageFilter.hxx; not compiled on its own.
#include "itkTractsToDWIImageFilter.hxx"

namespace itk
{
  // The order of the steps matters: the cropped region comes before the output and coil images,
  // the working grid before the compartments and the resampled maps, and the final mask before its
  // moved and fine copies.
  template <class TPixelType>
  void TractsToDWIImageFilter<TPixelType>::SetUpSimulation()
  {
    using TractsToDwiDetail::Format;
    using TractsToDwiDetail::Str;
    auto &s = m_Parameters.m_SignalGen;
    const unsigned int n = s.GetNumVolumes();

    // The motion lists are filled by appending and indexed by volume, so entries of an earlier run
    // would shift the new ones.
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
      // Aliasing shortens the y axis only, and the cast rounds down: 101 lines with a factor of
      // 0.5 give 50.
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
    // Half of the removed extent is added to the y origin. Going from 100 to 50 lines at spacing 2
    // shifts it by 50 * 2 * 0.5 = 50; without aliasing the shift is 0.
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
    // Creates a zeroed image with one component per volume on the given grid. It uses the
    // n-component zero pixel from above, so that must be sized first.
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
    // One real and one imaginary image per coil, on the cropped grid. AcquireKspace looks them up
    // by coil number and fills them.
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
      // Moves from the centre of the first image voxel to its edge, then half a working voxel
      // inwards, so both grids cover the same extent. With origin 0, spacing 2 and factor 2 the
      // working origin is 0 - 1 + 0.5 = -0.5; with factor 1 it does not move.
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
    // Fibre compartments come first and non-fibre ones follow, the order in which AcquireKspace
    // matches images to models.
    const std::size_t numCompartments = m_Parameters.m_FiberModelList.size() + m_Parameters.m_NonFiberModelList.size();
    for (std::size_t i = 0; i < numCompartments; ++i)
      m_CompartmentImages.push_back(newDwi(m_WorkingRegion, m_WorkingSpacing, m_WorkingOrigin));

    // The input image counts only when there is no fibre bundle, and it then replaces the empty
    // compartments made above.
    if (m_FiberBundle.IsNull() && m_InputImage.IsNotNull())
    {
      m_CompartmentImages.clear();
      // The image has no signal model of its own, and AcquireKspace throws for a compartment
      // without a model while relaxation is on.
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
        // Only x and y are refined, matching the working grid: spacing is halved and size doubled,
        // while z stays as it is.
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
      // AcquireKspace reads a translation and a rotation for each volume even without motion, so
      // neutral entries are needed. With a fibre bundle the lists are still empty when this method
      // ends.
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
      // Stretches the mask's own value range to 0 to 100, so its maximum equals the value used to
      // fill the default mask below.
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
      // A full mask stands in for the absent one, so later steps need no null check; the flag
      // records that it is not a real tissue mask.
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

    // By default volume 0 stays still and all later ones move: for 4 volumes the list becomes
    // false, true, true, true.
    if (s.m_MotionVolumes.empty())
    {
      s.m_MotionVolumes.push_back(false);
      while (s.m_MotionVolumes.size() < n)
        s.m_MotionVolumes.push_back(true);
    }
    // A list that is too short is padded with volumes at rest, so {true} for 4 volumes means that
    // only the first one moves.
    while (s.m_MotionVolumes.size() < n)
      s.m_MotionVolumes.push_back(false);
    m_NumMotionVolumes = 0;
    // Counts the first n entries only, as a given list may be longer than the number of volumes.
    for (unsigned int v = 0; v < n; ++v)
      if (s.m_MotionVolumes[v])
        ++m_NumMotionVolumes;
    m_MotionCounter = 0;

    // A deep copy, so changes to the moved mask leave the mask in the parameter set as it is.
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
      // The same edge alignment as for the working grid: spacing 2 and origin 0 give fine voxels
      // of 0.5 with their origin at 0 - 1 + 0.25 = -0.75. Each working voxel holds 4 * 4 * 4 = 64
      // fine ones, so memory grows by that factor.
      const float fine = static_cast<float>(m_WorkingSpacing[a]) * 0.25f;
      fineSpacing[a] = fine;
      fineRegion.SetSize(a, 4 * m_WorkingRegion.GetSize(a));
      fineOrigin[a] = m_WorkingOrigin[a] - 0.5 * m_WorkingSpacing[a] + static_cast<double>(0.5f * fine);
    }
    m_FineMaskImage = TractsToDwiDetail::ResampleNearest<ItkUcharImgType>(s.m_MaskImage, fineRegion, fineSpacing,
                                                                          fineOrigin, s.m_MaskImage->GetDirection());
  }


  // Takes angles in degrees about x, y and z. The product rotates a column vector about x first,
  // then y, then z, and the order matters: (90, 0, 90) takes the y axis to z, while the reverse
  // order would take it to -x.
  template <class TPixelType>
  typename TractsToDWIImageFilter<TPixelType>::MatrixType
  TractsToDWIImageFilter<TPixelType>::MakeRotationMatrix(float a, float b, float c)
  {
    auto elementary = [](float degrees, float &sine, float &cosine) {
      // The angle is rounded to single precision before sine and cosine are taken, so 90 degrees
      // gives a cosine of about -4e-8 instead of 0.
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

} // namespace itk

#endif
