#pragma once

#include "core/errors/app_exception.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace tarvo {

// Raised by MethodChannel::invokeMethod when nothing handles the channel on the other side.
class MissingPluginException : public Exception {
public:
    MissingPluginException(QString channel, QString method);
    const QString& channel() const { return m_channel; }
    const QString& method() const { return m_method; }
    std::shared_ptr<const Exception> clone() const override { return std::make_shared<MissingPluginException>(*this); }
    [[noreturn]] void raise() const override { throw *this; }

private:
    QString m_channel;
    QString m_method;
};

// The answer of a handler that was asked for a method it does not know; invokeMethod raises it as
// MissingPluginException, as an unregistered channel does.
struct MethodNotImplemented {};

// Which end of a channel a MethodChannel object speaks for: the application library or the
// runner program's plug-ins (the platform) on a platform channel; the main window or a secondary
// window on an inter-window channel.
enum class ChannelSide { application, platform, mainWindow, secondaryWindow };

// The process-wide table of channels between the runner and the application. Both sides live in
// one process, so a call is a direct call on the event loop; values travel as QVariant (texts,
// numbers, booleans, lists and maps) with the names, methods and shapes of the platform channels.
// A channel has one handler on each side: a call made from one side runs the other side's handler.
// Each window has its own set of platform channels (the runner's plug-ins serve each window on its
// own): `window` names it, 0 for the main window. An inter-window channel joins the main window and
// a secondary window under one name; its calls run from the event loop, never inside the caller's
// stack, as two windows that share no memory would exchange them.
class MethodChannel {
public:
    using Handler = std::function<QCoro::Task<QVariant>(const QString& method, const QVariant& arguments)>;

    explicit MethodChannel(QString name, ChannelSide side = ChannelSide::application, qint64 window = 0)
        : m_name(std::move(name)), m_side(side), m_window(window)
    {
    }
    const QString& name() const { return m_name; }
    ChannelSide side() const { return m_side; }
    qint64 window() const { return m_window; }

    // Installs this side's handler for calls that arrive from the other side (replacing an earlier
    // one); an empty handler removes it.
    void setMethodCallHandler(Handler handler) const;
    bool hasHandler() const;

    // Calls the other side's handler. MissingPluginException when no handler is installed or the
    // handler answers notImplemented(); a handler's own failure is passed on.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

    // What a handler returns for a method it does not know.
    static QVariant notImplemented();

    // Drops every handler (tests).
    static void resetAll();

private:
    QString key() const;

    QString m_name;
    ChannelSide m_side;
    qint64 m_window;
};

// A named broadcast of events from the platform side: listeners connect to the hub's signal and
// filter by name; the platform side calls send().
class EventChannelHub : public QObject {
    Q_OBJECT
public:
    static EventChannelHub& instance();

Q_SIGNALS:
    void event(const QString& channel, const QVariant& value);
};

class EventChannel {
public:
    explicit EventChannel(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }

    void send(const QVariant& value) const;
    // Calls listener with every event of this channel while context lives.
    QMetaObject::Connection listen(QObject* context, std::function<void(const QVariant&)> listener) const;

private:
    QString m_name;
};

} // namespace tarvo
