#include "cvnMetaPropertyBase.h"

namespace cvn
{
  namespace core
  {
    MetaPropertyBase::MetaPropertyBase() = default;
    MetaPropertyBase::~MetaPropertyBase() = default;
  } // namespace core
} // namespace cvn
