#include "vornDICOMImageReader.h"

#include "vornDICOMFileStructure.h"
#include "vornDICOMReadPreconditions.h"

#include <gdcmMediaStorage.h>

bool vorn::DICOMImageReader::ReadChecked(const std::string &path, std::string &refusal)
{
  refusal.clear();
  std::string reason;
  if (!DICOMFileStructure::IsSound(path, reason))
  {
    refusal = path + " is damaged or cut short (" + reason + ")";
    return false;
  }
  this->SetFileName(path.c_str());
  if (!gdcm::Reader::Read())
    return false;
  refusal = DICOMReadPreconditions::Check(path, this->GetFile());
  if (!refusal.empty())
    return false;
  // Objects of no image storage (and ACR-NEMA files, which GDCM's whole
  // reading takes apart) are not read here.
  gdcm::MediaStorage storage;
  storage.SetFromFile(this->GetFile());
  if (storage == gdcm::MediaStorage::MS_END || !gdcm::MediaStorage::IsImage(storage))
    return false;
  return this->ReadImage(storage);
}
