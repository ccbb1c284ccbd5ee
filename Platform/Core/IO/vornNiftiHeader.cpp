#include "vornNiftiHeader.h"

#include <zlib.h>

#include <cstring>
#include <memory>
#include <type_traits>

vorn::NiftiHeaderBytes vorn::ReadNiftiHeader(const std::string &path)
{
  NiftiHeaderBytes result;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr)
    return result;
  std::unique_ptr<std::remove_pointer<gzFile>::type, int (*)(gzFile)> closer(file, gzclose);
  const int got = gzread(file, result.bytes, sizeof(result.bytes));
  if (got < 348)
    return result;
  const unsigned char *bytes = result.bytes;
  if (std::memcmp(bytes + 344, "n+1", 4) == 0 || std::memcmp(bytes + 344, "ni1", 4) == 0)
    result.fields = &Nifti1;
  else if (got >= 540 && (std::memcmp(bytes + 4, "n+2", 4) == 0 || std::memcmp(bytes + 4, "ni2", 4) == 0))
    result.fields = &Nifti2;
  if (result.fields != nullptr)
  {
    const long long dims = NiftiHeader(bytes, *result.fields, false).Dim(0);
    result.swap = dims < 1 || dims > 7;
  }
  return result;
}
