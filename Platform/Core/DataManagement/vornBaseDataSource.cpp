/*
 * Defines the defaulted constructor and destructor, which add no work.
 */
#include "vornBaseDataSource.h"

vorn::BaseDataSource::BaseDataSource() = default;

vorn::BaseDataSource::~BaseDataSource() = default;
