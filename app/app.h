#pragma once

#include <QStringList>

#include <functional>

class QWidget;

namespace tarvo {

// What the runner hangs on the application's run.
struct RunnerHooks {
    // The application object and the brand exist; start-up has not run and no window shows yet.
    std::function<void()> applicationReady;
    // The main window exists (it may not show yet).
    std::function<void(QWidget* window)> mainWindowReady;
    // A secondary window's top-level widget exists, hidden, before its entry sets it up; windowId
    // scopes the window's platform channels.
    std::function<void(QWidget* window, qint64 windowId)> secondaryWindowReady;
    // The event loop has ended; the application object still exists.
    std::function<void()> eventLoopFinished;
};

// What the process needs around the creation of its application object: the media engine reads
// numbers with the C locale's decimal point, which the object's creation resets from the
// environment. (OpenGL contexts are not shared from the start: that would load the OpenGL driver
// at start-up; the web engine's loader makes the shared context when it is first opened.)
// runApplication calls both; a program that makes its own application object calls them around it.
void prepareProcessBeforeApplication();
void prepareProcessAfterApplication();

// The application library's entry point, called by the runner with the program's arguments.
// Returns the process exit code: the event loop's, so a failure to start is not reported as 0.
int runApplication(int argc, char** argv, const RunnerHooks& hooks = {});

} // namespace tarvo
