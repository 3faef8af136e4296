#pragma once

namespace tarvo {

class ApplicationStartup;

// TARVO_SMOKE_OPEN=<download id>: a second after start-up has settled, the download opens as the
// home list's Open does; when its video's first frame is on screen the program writes "video first
// frame <ms since the open>" to standard output and quits. The open-to-picture benchmark reads it;
// without the variable nothing is connected.
void openDownloadForTimingWhenAsked(ApplicationStartup& startup);

} // namespace tarvo
