/*
 * Gives the abstract picker interface its destructor, which has nothing to release.
 */
#include "models/location_source.h"

LocationSource::~LocationSource() = default;
