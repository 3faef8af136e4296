#include "features/downloads/domain/repositories/download_list_watch.h"
