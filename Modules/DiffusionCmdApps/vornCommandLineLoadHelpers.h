#ifndef vornCommandLineLoadHelpers_h
#define vornCommandLineLoadHelpers_h

// Typed loading for the command-line apps: the first object IOUtil::Load reads
// from a file, as the type the app expects.

#include "vornIOUtil.h"

#include <iostream>
#include <stdexcept>
#include <string>

namespace vorn
{
  class FiberBundle;
}

/** The first object read from path as T, or null when it is null or of
 *  another type; the other objects are dropped. Nothing read:
 *  std::out_of_range (nothing printed). IOUtil::Load's exceptions pass. */
template <class T>
typename T::Pointer LoadAs(const std::string &path, const vorn::IOUtil::ReaderOptionsFunctorBase *functor)
{
  return vorn::IOUtil::Load<T>(path, functor);
}

/** LoadAs for tractograms, without reader preference; when nothing is read
 *  it first prints "File <path> could not be read!" (no line end). */
template <class TFiberBundle = vorn::FiberBundle>
typename TFiberBundle::Pointer LoadTractogram(const std::string &path)
{
  const std::vector<vorn::BaseData::Pointer> data = vorn::IOUtil::Load(path, nullptr);
  if (data.empty())
    std::cout << "File " << path << " could not be read!";
  return typename TFiberBundle::Pointer(dynamic_cast<TFiberBundle *>(data.at(0).GetPointer()));
}

/** A loaded object that must be a tractogram: returned as it is, or, when
 *  null, std::invalid_argument naming the file. */
template <class TPointer>
TPointer RequireTractogram(TPointer bundle, const std::string &path)
{
  if (bundle.IsNull())
    throw std::invalid_argument("File " + path + " does not hold a tractogram.");
  return bundle;
}

#endif
