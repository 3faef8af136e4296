#pragma once

#include "core/config/brand_config.h"

namespace tarvo {

// The brand this executable serves. Each brand's program links its own definition (runner/brands/),
// so that one build of the library serves a program for every brand.
extern const Brand kProgramBrand;

} // namespace tarvo
