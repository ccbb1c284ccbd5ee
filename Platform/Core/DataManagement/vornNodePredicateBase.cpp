/*
 * Supplies the out-of-line constructor and destructor of the abstract node test.
 */
#include "vornNodePredicateBase.h"

vorn::NodePredicateBase::NodePredicateBase() = default;

vorn::NodePredicateBase::~NodePredicateBase() = default;
