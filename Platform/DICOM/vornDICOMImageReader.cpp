#include "vornDICOMImageReader.h"

#include "vornDICOMFileBytes.h"
#include "vornDICOMFileStructure.h"
#include "vornDICOMReadPreconditions.h"

#include <gdcmMediaStorage.h>

bool vorn::DICOMImageReader::ReadChecked(const std::string &path, std::string &refusal)
{
  refusal.clear();
  std::string reason;
  // One read of the file: the library parses the very bytes that were
  // walked (the file may not change in between), from memory.
  DICOMFileBytes bytes;
  if (!DICOMFileStructure::IsSound(path, bytes, reason))
  {
    refusal = path + " is damaged or cut short (" + reason + ")";
    return false;
  }
  DICOMMemoryStream stream(bytes.data(), bytes.size());
  this->SetStream(stream);
  // The data set takes its own copy of every value; the image below is
  // made from the data set: nothing reads from the stream after this call.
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
