#include "vornUIDHelper.h"

#include "vornBaseData.h"
#include "vornException.h"
#include "vornStringProperty.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <mutex>

std::string vorn::EnsureUID(BaseData *data)
{
  if (data == nullptr)
    vornThrow() << "EnsureUID: no data object given.";
  // One lock for all objects: two threads asking for the UID of the same new
  // object must agree on one.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  if (const auto *existing = dynamic_cast<const StringProperty *>(data->GetProperty(DataUIDPropertyName).GetPointer()))
    if (!existing->GetValue().empty())
      return existing->GetValue();
  static boost::uuids::random_generator generator;
  const std::string uid = boost::uuids::to_string(generator());
  data->SetProperty(DataUIDPropertyName, StringProperty::New(uid));
  return uid;
}
