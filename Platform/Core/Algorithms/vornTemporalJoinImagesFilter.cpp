/*
 * Stacks single-step images into one image over time. The setters keep the inputs and time bounds,
 * and GenerateData makes two passes over them: the first checks the inputs and builds the time
 * geometry, the second copies voxels channel by channel. Keeping the passes apart is what lets a
 * failed check leave the output as it was.
 */
#include "vornTemporalJoinImagesFilter.h"

#include "vornArbitraryTimeGeometry.h"
#include "vornImageReadAccessor.h"

vorn::TemporalJoinImagesFilter::TemporalJoinImagesFilter()
{
  this->SetNumberOfRequiredOutputs(1);
  this->SetNthOutput(0, this->MakeOutput(0));
}

vorn::TemporalJoinImagesFilter::~TemporalJoinImagesFilter() = default;

void vorn::TemporalJoinImagesFilter::SetInput(unsigned int index, const Image *image)
{
  this->SetNthInput(index, const_cast<Image *>(image));
}

const vorn::Image *vorn::TemporalJoinImagesFilter::GetInput(unsigned int index) const
{
  return dynamic_cast<const Image *>(this->itk::ProcessObject::GetInput(index));
}

void vorn::TemporalJoinImagesFilter::SetFirstMinTimeBound(double bound)
{
  // An equal bound leaves the modification time alone, so setting it again does not make the
  // filter out of date.
  if (m_FirstMinTimeBound == bound)
    return;
  m_FirstMinTimeBound = bound;
  this->Modified();
}

void vorn::TemporalJoinImagesFilter::SetMaxTimeBounds(const TimeBoundsVectorType &bounds)
{
  if (m_MaxTimeBounds == bounds)
    return;
  m_MaxTimeBounds = bounds;
  this->Modified();
}

vorn::Image *vorn::TemporalJoinImagesFilter::GetOutput()
{
  return dynamic_cast<Image *>(this->itk::ProcessObject::GetOutput(0));
}

itk::DataObject::Pointer vorn::TemporalJoinImagesFilter::MakeOutput(DataObjectPointerArraySizeType)
{
  return Image::New().GetPointer();
}

void vorn::TemporalJoinImagesFilter::GenerateData()
{
  // Counts index slots, not images: setting just input 2 gives 3, and the loop below then reports
  // input 0 as missing.
  const unsigned int count = static_cast<unsigned int>(this->GetNumberOfIndexedInputs());
  if (count == 0)
    vornThrow() << "Cannot join images over time: no input image.";
  // One upper bound per input is enough, since a step starts where the one before it ends: a first
  // minimum of 0 with the bounds 2 and 5 gives the spans 0 to 2 and 2 to 5.
  if (m_MaxTimeBounds.size() != count)
    vornThrow() << "Cannot join " << count << " images over time with " << m_MaxTimeBounds.size()
                << " maximum time bounds.";

  // May still be null here. The loop tests input 0 for null in its first round, before this
  // pointer is used.
  const Image *first = this->GetInput(0);
  auto timeGeometry = ArbitraryTimeGeometry::New();
  for (unsigned int i = 0; i < count; ++i)
  {
    const Image *input = this->GetInput(i);
    if (input == nullptr || !input->IsInitialized())
      vornThrow() << "Cannot join images over time: input " << i << " is missing.";
    if (input->GetTimeSteps() != 1)
      vornThrow() << "Cannot join images over time: input " << i << " has " << input->GetTimeSteps()
                  << " time steps instead of one.";
    if (input->GetPixelType() != first->GetPixelType() || input->GetNumberOfChannels() != first->GetNumberOfChannels())
      vornThrow() << "Cannot join images over time: input " << i << " differs from input 0 in pixel type or channels.";
    for (unsigned int axis = 0; axis < 3; ++axis)
      if (input->GetDimension(axis) != first->GetDimension(axis))
        vornThrow() << "Cannot join images over time: input " << i << " differs from input 0 in its extents.";
    // Tested for each channel, because the second pass reads them all and must not find one
    // without data after the output has been changed.
    for (unsigned int channel = 0; channel < first->GetNumberOfChannels(); ++channel)
      if (input->GetVolumeData(0, static_cast<int>(channel))->GetData() == nullptr)
        vornThrow() << "Cannot join images over time: input " << i << " has no voxels.";
    // Throws for bounds that do not rise.
    timeGeometry->AppendNewTimeStep(input->GetGeometry(0), m_FirstMinTimeBound, m_MaxTimeBounds[i]);
  }

  // Everything checked: only now is the output changed.
  const unsigned int dimensions[4] = {first->GetDimension(0), first->GetDimension(1), first->GetDimension(2), count};
  Image *output = this->GetOutput();
  output->Initialize(first->GetPixelType(), 4, dimensions, first->GetNumberOfChannels());
  for (unsigned int i = 0; i < count; ++i)
  {
    const Image *input = this->GetInput(i);
    for (unsigned int channel = 0; channel < first->GetNumberOfChannels(); ++channel)
    {
      // Read access is held across the SetVolume call and given up before the next volume is
      // opened.
      ImageReadAccessor access(input, input->GetVolumeData(0, static_cast<int>(channel)));
      output->SetVolume(access.GetData(), static_cast<int>(i), static_cast<int>(channel));
    }
  }
  // Follows Initialize(), which was told the number of steps but not their bounds; those and the
  // geometry of each input come with this object.
  output->SetTimeGeometry(timeGeometry);
}
