/*
 * Defines just the image mapper's constructor and destructor, both defaulted.
 */
#include "vornCopyImageMapper2D.h"

vorn::CopyImageMapper2D::CopyImageMapper2D() = default;

vorn::CopyImageMapper2D::~CopyImageMapper2D() = default;
