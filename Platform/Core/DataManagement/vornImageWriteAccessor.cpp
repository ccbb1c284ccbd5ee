/*
 * Opens image memory through the base class, allocating a missing channel 0 unless an item is
 * given.
 */
#include "vornImageWriteAccessor.h"

vorn::ImageWriteAccessor::ImageWriteAccessor(itk::SmartPointer<Image> image, const ImageDataItem *item, int options)
    : ImageAccessorBase(itk::SmartPointer<const Image>(image.GetPointer()), item, options, true)
{
}

vorn::ImageWriteAccessor::~ImageWriteAccessor() = default;
