#ifndef vornCommandLineLoadHelpers_h
#define vornCommandLineLoadHelpers_h

// Typed loading for the command-line apps: the first object IOUtil::Load reads
// from a file, as the type the app expects.

#include "vornCompanionLibrary.h"
#include "vornIOUtil.h"
#include "vornMimeTypeProvider.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

namespace vorn
{
  class FiberBundle;
}

/** The first object read from path, or std::out_of_range whose message names
 *  the file (nothing printed) when nothing was read. */
inline vorn::BaseData::Pointer FirstObjectOf(const std::string &path,
                                            const vorn::IOUtil::ReaderOptionsFunctorBase *functor)
{
  const std::vector<vorn::BaseData::Pointer> data = vorn::IOUtil::Load(path, functor);
  if (data.empty())
    throw std::out_of_range("File " + path + " could not be read!");
  return data.front();
}

/** The first object read from path as T, or null when it is null or of
 *  another type; the other objects are dropped. Nothing read:
 *  std::out_of_range naming the file. IOUtil::Load's exceptions pass. */
template <class T>
typename T::Pointer LoadAs(const std::string &path, const vorn::IOUtil::ReaderOptionsFunctorBase *functor)
{
  return typename T::Pointer(dynamic_cast<T *>(FirstObjectOf(path, functor).GetPointer()));
}

/** LoadAs for an app that reads images: the tractogram readers (and VTK
 *  with them) are loaded only for a file that no image reader takes, so that
 *  a tractogram given by mistake is read and refused as what it is while an
 *  image run does not load them. */
template <class T>
typename T::Pointer LoadImageInput(const std::string &path, const vorn::IOUtil::ReaderOptionsFunctorBase *functor)
{
  std::error_code error;
  if (std::filesystem::is_regular_file(path, error) && vorn::MimeTypeProvider::GetMimeTypesForFile(path).empty())
    vorn::LoadCompanionLibrary("VornFiberBundle");
  return LoadAs<T>(path, functor);
}

/** LoadAs for tractograms, without reader preference. */
template <class TFiberBundle = vorn::FiberBundle>
typename TFiberBundle::Pointer LoadTractogram(const std::string &path)
{
  return LoadAs<TFiberBundle>(path, nullptr);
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
