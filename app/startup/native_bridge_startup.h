#pragma once

#include <QCoroTask>
#include <QString>

namespace tarvo {

// Opens the native library at libraryPath (the file beside the executable unless given), starts
// its runtime, native telemetry and the download manager (at most 10 downloads at once). A second
// start in one process ("already initialized") is not a failure. Fails with the reason otherwise.
QCoro::Task<> initNativeBridge(bool optionalTelemetryEnabled, QString libraryPath = {});

// Starts mapping the native library (and what it links) on a worker, so that the bridge's own
// load finds it in place; a library that cannot load is left for that load to report.
void preloadNativeLibrary(QString libraryPath = {});

// Points native crash telemetry at the panic folder; never fails.
QCoro::Task<> configureNativeTelemetry(bool optionalTelemetryEnabled);

// Whether a failure text is the library's "already initialised" answer.
bool isAlreadyInitializedError(const QString& text);

} // namespace tarvo
