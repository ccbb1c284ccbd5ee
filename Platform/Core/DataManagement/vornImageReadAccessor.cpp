/*
 * Opens image memory through the base class without allocating, so the data may be null.
 */
#include "vornImageReadAccessor.h"

vorn::ImageReadAccessor::ImageReadAccessor(itk::SmartPointer<const Image> image, const ImageDataItem *item, int options)
    : ImageAccessorBase(image, item, options, false)
{
}

vorn::ImageReadAccessor::~ImageReadAccessor() = default;
