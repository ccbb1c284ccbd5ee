/*
 * Finds the data set that carries the b-value, then turns it and the elements near it into one
 * diffusion record. The search goes from the top level to the file's own diffusion sequence and
 * then to the functional groups, and stops at the first b-value. Sequences are entered through
 * FirstItem, which hands out copies that stay valid after the call. The record is built in a local
 * and assigned to the caller's only on success.
 */
#include "vornDiffusionHeaderStandardTags.h"

#include "vornDiffusionHeaderDICOMFileReader.h"
#include "vornDiffusionHeaderHelpers.h"
#include "vornLog.h"

#include <gdcmSequenceOfItems.h>

#include <cmath>
#include <limits>

namespace
{
  using vorn::diffusionheader::FirstItem;

  const gdcm::Tag BValueTag(0x0018, 0x9087);
  const gdcm::Tag OrientationTag(0x0018, 0x9089);
  const gdcm::Tag DirectionalityTag(0x0018, 0x9075);
  const gdcm::Tag DiffusionSequenceTag(0x0018, 0x9117);
  const gdcm::Tag GradientDirectionSequenceTag(0x0018, 0x9076);
  const gdcm::Tag PerFrameGroupsTag(0x5200, 0x9230);
  const gdcm::Tag SharedGroupsTag(0x5200, 0x9229);

  /** The data set that holds the b-value: the file itself, its MR Diffusion
   *  Sequence, or that of the first frame's functional groups. */
  bool DiffusionDataSet(const gdcm::DataSet &dataset, gdcm::DataSet &found)
  {
    if (dataset.FindDataElement(BValueTag))
    {
      found = dataset;
      return true;
    }
    gdcm::DataSet item;
    if (FirstItem(dataset, DiffusionSequenceTag, item) && item.FindDataElement(BValueTag))
    {
      found = item;
      return true;
    }
    // Only the first item of each group sequence is looked at, so the first frame speaks for the
    // whole file. Per-frame values win over shared ones.
    for (const gdcm::Tag &groups : {PerFrameGroupsTag, SharedGroupsTag})
    {
      gdcm::DataSet frame;
      if (FirstItem(dataset, groups, frame) && FirstItem(frame, DiffusionSequenceTag, item) &&
          item.FindDataElement(BValueTag))
      {
        found = item;
        return true;
      }
    }
    return false;
  }

  std::string Trimmed(std::string text)
  {
    // The explicit length 2 keeps the NUL in the search set; without it the literal would end
    // there and only spaces would go. DICOM pads text to even length, so the nine letters of
    // "ISOTROPIC" are stored as ten characters and would fail the comparison untrimmed.
    const std::size_t end = text.find_last_not_of(std::string(" \0", 2));
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
  }
} // namespace

bool vorn::diffusionheader::FirstItem(const gdcm::DataSet &dataset, const gdcm::Tag &tag, gdcm::DataSet &item)
{
  if (!dataset.FindDataElement(tag))
    return false;
  // The pointer is null when the element cannot be read as a sequence.
  const gdcm::SmartPointer<gdcm::SequenceOfItems> sequence = dataset.GetDataElement(tag).GetValueAsSQ();
  if (!sequence || sequence->GetNumberOfItems() == 0)
    return false;
  // GDCM numbers sequence items from 1, not 0.
  item = sequence->GetItem(1).GetNestedDataSet();
  return true;
}

bool vorn::diffusionheader::ReadStandardDiffusionTags(const gdcm::DataSet &dataset,
                                                      const std::string &filename,
                                                      DiffusionImageDICOMHeaderInformation &record,
                                                      bool roundUp)
{
  gdcm::DataSet found;
  if (!DiffusionDataSet(dataset, found))
    return false;
  const gdcm::DataSet *item = &found;

  double b = 0;
  if (!RevealBinaryTagC(BValueTag, *item, reinterpret_cast<char *>(&b), sizeof(b)))
    return false;
  DiffusionImageDICOMHeaderInformation read;
  // A b-value of 999.4 becomes 999 here, or 1000 with roundUp.
  if (!ToUnsigned(roundUp ? std::ceil(b) : std::round(b), read.bValue))
  {
    VORN_ERROR << "Unreadable diffusion b-value " << b << " in " << filename;
    return false;
  }
  read.diffusionInformationFound = true;

  std::string directionality;
  RevealBinaryTag(DirectionalityTag, *item, directionality);
  directionality = Trimmed(directionality);

  // Tested after rounding: 0.4 rounds to 0 and is a baseline, but with roundUp it becomes 1 and is
  // not. Directionality NONE makes a baseline whatever the b-value, which is then reset to 0.
  read.isBaseline = read.bValue == 0 || directionality == "NONE";
  if (read.isBaseline)
  {
    read.bValue = 0;
    record = read;
    return true;
  }

  // The orientation stands beside the b-value or in its Diffusion Gradient
  // Direction Sequence.
  double direction[3] = {0, 0, 0};
  bool oriented =
      RevealBinaryTagC(OrientationTag, *item, reinterpret_cast<char *>(direction), sizeof(direction));
  gdcm::DataSet gradient;
  if (!oriented && FirstItem(*item, GradientDirectionSequenceTag, gradient))
    oriented = RevealBinaryTagC(OrientationTag, gradient, reinterpret_cast<char *>(direction), sizeof(direction));
  read.gradientDirection.copy_in(direction);
  // The finite check is needed beside the norm, because a NaN norm compares false with epsilon and
  // would pass as a direction.
  if (directionality == "ISOTROPIC" || !oriented || !read.gradientDirection.is_finite() ||
      read.gradientDirection.two_norm() < std::numeric_limits<double>::epsilon())
  {
    read.isIsotropic = true;
    read.gradientDirection.fill(0);
  }
  record = read;
  return true;
}
