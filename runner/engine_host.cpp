/*
 * Connects the runner with the application over named channels, most of them derived from the
 * application id. The constructor registers handlers for the link, theme, identity and artifact
 * channels, and close removes them again. Links take one of two paths: they wait in m_pending
 * until the application calls uriHandlerReady, and are forwarded at once after that. Links and
 * power events go out as calls whose result is ignored. The backdrop choice is kept for the whole
 * process and painted on whichever window was set.
 */
#include "engine_host.h"

#include "core/platform/platform_channels.h"
#include "core/platform/platform_exception.h"

#include <QCoroTask>
#include <QColor>

#include <cstdio>

namespace tarvo {

namespace {

// Shared by all hosts in the process and dark until the application says otherwise.
bool gBackdropIsDark = true;

const QColor kDarkBackdrop(10, 8, 9);
const QColor kLightBackdrop(252, 249, 247);

QString uriChannel(const QString& id) { return id + QStringLiteral("/uri_scheme"); }
QString themeChannel(const QString& id) { return id + QStringLiteral("/theme_events"); }
QString brandedIdentityChannel(const QString& id) { return id + QStringLiteral("/windows_identity"); }
const QString kStableIdentityChannel = QStringLiteral("brackwell/windows_identity");
const QString kArtifactChannel = QStringLiteral("brackwell/browser_artifact");

// Calls whose answer nobody waits for; a missing handler on the application's side loses the call.
void fireAndForget(const QString& channel, const QString& method, const QVariant& argument)
{
    // The coroutine may outlive this function. It therefore takes its arguments by value, which
    // keeps them in its own frame, and captures nothing, because the lambda object is gone once
    // the statement ends.
    [](QString channelName, QString methodName, QVariant value) -> QCoro::Task<> {
        try {
            MethodChannel channel(channelName, ChannelSide::platform);
            QCoro::Task<QVariant> call = channel.invokeMethod(methodName, value);
            co_await call;
        } catch (const std::exception&) {
        }
    }(channel, method, argument);
}

} // namespace

bool EngineHost::backdropIsDark() { return gBackdropIsDark; }

EngineHost::EngineHost(QString applicationId, ArtifactSigningKey signingKey, QObject* parent)
    : QObject(parent), m_applicationId(std::move(applicationId)), m_signingKey(std::move(signingKey))
{
    // Handlers may be called, or resumed, after the host is gone; the guarded pointer turns null
    // then.
    QPointer<EngineHost> self(this);
    MethodChannel(uriChannel(m_applicationId), ChannelSide::platform)
        .setMethodCallHandler([self](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
            if (method != QLatin1String("uriHandlerReady"))
                co_return MethodChannel::notImplemented();
            if (self) {
                // Ready is set and the queue emptied before the first link is forwarded, so a link
                // that arrives meanwhile goes straight out and does not change the list being
                // walked.
                self->m_ready = true;
                const QStringList waiting = std::exchange(self->m_pending, {});
                for (const QString& link : waiting)
                    self->forward(link);
            }
            co_return QVariant();
        });
    MethodChannel(themeChannel(m_applicationId), ChannelSide::platform)
        .setMethodCallHandler([self](const QString& method, const QVariant& argument) -> QCoro::Task<QVariant> {
            if (method != QLatin1String("setBackdropTheme"))
                co_return MethodChannel::notImplemented();
            // An argument that is not a string becomes an empty theme and ends in the same
            // invalid_theme error.
            const bool isString = argument.typeId() == QMetaType::QString;
            const QString theme = isString ? argument.toString() : QString();
            if (theme != QLatin1String("dark") && theme != QLatin1String("light"))
                throw PlatformException(QStringLiteral("invalid_theme"),
                                        QStringLiteral("Expected backdrop theme to be 'dark' or 'light'."));
            // The choice is stored even when the host is gone, since it belongs to the process.
            gBackdropIsDark = theme == QLatin1String("dark");
            if (self) {
                self->applyBackdrop();
                Q_EMIT self->backdropChanged(gBackdropIsDark);
            }
            co_return QVariant();
        });
    // The identity handlers capture a copy of the id rather than the host, so they do not depend
    // on its lifetime.
    const QString id = m_applicationId;
    const auto identity = [id](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
        if (method == QLatin1String("getAppUserModelId"))
            co_return id;
        // The desktop names the process by its application id already; nothing to apply again.
        if (method == QLatin1String("applyAppUserModelId"))
            co_return QVariant();
        co_return MethodChannel::notImplemented();
    };
    // The same handler answers under the fixed name and the name derived from the id.
    MethodChannel(kStableIdentityChannel, ChannelSide::platform).setMethodCallHandler(identity);
    MethodChannel(brandedIdentityChannel(m_applicationId), ChannelSide::platform).setMethodCallHandler(identity);
    const ArtifactSigningKey key = m_signingKey;
    MethodChannel(kArtifactChannel, ChannelSide::platform)
        .setMethodCallHandler([key](const QString& method, const QVariant& arguments) -> QCoro::Task<QVariant> {
            if (method != QLatin1String("verifyAuthenticode"))
                co_return MethodChannel::notImplemented();
            co_return handleVerifyArtifact(arguments, key);
        });
}

EngineHost::~EngineHost() { close(); }

// Closing is final, as nothing sets m_open again. The destructor calls this a second time after an
// explicit close; the early return then keeps it from removing handlers that another host may have
// registered under the same names.
void EngineHost::close()
{
    m_ready = false;
    m_pending.clear();
    if (!m_open)
        return;
    m_open = false;
    // This list has to match the channels registered in the constructor; one left out would keep
    // its handler.
    for (const QString& name : {uriChannel(m_applicationId), themeChannel(m_applicationId), kStableIdentityChannel,
                                brandedIdentityChannel(m_applicationId), kArtifactChannel})
        MethodChannel(name, ChannelSide::platform).setMethodCallHandler({});
}

// False means the link was not taken: the host is closed, or 64 links already wait and this would
// be the 65th.
bool EngineHost::acceptLink(const QString& link)
{
    if (!m_open)
        return false;
    if (m_ready) {
        forward(link);
        return true;
    }
    if (m_pending.size() >= 64)
        return false;
    m_pending.append(link);
    return true;
}

void EngineHost::forward(const QString& link) { fireAndForget(uriChannel(m_applicationId), QStringLiteral("handleUri"), link); }

// Unlike links, power events are not queued; they are sent whether or not the application has
// reported ready, and dropped after close.
void EngineHost::sendPowerEvent(const QString& event)
{
    if (!m_open)
        return;
    fireAndForget(m_applicationId + QStringLiteral("/power_events"), QStringLiteral("handlePowerEvent"), event);
}

// Applies the current theme at once, so a window set after a theme change still gets the right
// colour.
void EngineHost::setWindow(QWidget* window)
{
    m_window = window;
    applyBackdrop();
}

void EngineHost::applyBackdrop()
{
    if (!m_window)
        return;
    // Only the window's own background: the screens inside keep their theme.
    const QColor colour = gBackdropIsDark ? kDarkBackdrop : kLightBackdrop;
    // The selector uses the window's object name as it is now, so the name must be set before
    // setWindow. The dark colour is written as #0a0809, the light one as #fcf9f7.
    m_window->setStyleSheet(QStringLiteral("QMainWindow#%1 { background: %2; }").arg(m_window->objectName(), colour.name()));
}

} // namespace tarvo
