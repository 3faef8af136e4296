#pragma once

// The status table is core's: the database's own queries list statuses from it as this feature does.
#include "core/database/download_statuses.h"
