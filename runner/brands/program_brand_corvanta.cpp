/*
 * Sets the program's brand constant to corvanta, and nothing else.
 */
#include "program_brand.h"

namespace tarvo {

const Brand kProgramBrand = Brand::corvanta;

} // namespace tarvo
