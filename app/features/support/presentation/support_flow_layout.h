#pragma once

#include "core/widgets/flow_layout.h"

namespace tarvo {

// The support screens' chips and buttons wrap as every other row of buttons does.
using SupportFlowLayout = FlowLayout;

} // namespace tarvo
