#pragma once

#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tarvo::test {

// A test that reads widgets through AT-SPI, as assistive technology does, runs itself again inside
// an X display (xvfb-run) and a session bus (dbus-run-session) of its own, so that the widgets have
// an accessibility bus that a separate reader can query; with `ownNetwork`, inside a network
// namespace too (unshare -rn) whose only link is the loopback, so that the real program and the
// test's servers on 127.0.0.1 meet there and nothing else is reached.
struct InnerSession {
    bool ownNetwork = true;
    QString screen = QStringLiteral("1400x900x24");
    // Set in the inner run's environment.
    QList<QPair<QString, QString>> environment;
    // Programs the test starts itself, besides those of the session.
    QStringList tools;
};

// Why this machine cannot give such a run (a missing tool, no AT-SPI for Python, no network
// namespace); empty when it can. Meant for the outer run's SetUp.
QString innerSessionUnavailable(const InnerSession& session);

// True in the inner run.
bool insideInnerSession();

// In the outer run: runs the current test again inside the session, expects it to pass (its output
// is the failure message) and answers true, so that the outer test returns at once. In the inner
// run: false.
bool runCurrentTestInside(const InnerSession& session);

// The inner run's session bus: the one the accessibility bus is found through.
QString innerSessionBus();

// The real program's environment in the inner run (see programEnvironment): a home of its own,
// this run's display and session bus, and the accessibility bridge on.
QProcessEnvironment programEnvironmentInside(const QString& home);

// The AT-SPI reader (see tests/support/atspi_driver.py for its commands): its exit code (-1 when it
// did not answer within limitMs, or died) and what it printed. The caller's event loop keeps running
// meanwhile, so the reader may read this very process's widgets. One reader process serves the
// commands of this process for each bus and display, and is started again after it failed.
struct DriverRun {
    int exitCode = -1;
    QString output;
};
DriverRun runAtspiDriver(const QStringList& arguments, const QProcessEnvironment& environment, int limitMs = 180000);

} // namespace tarvo::test
