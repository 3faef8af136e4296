#include "clipboard_monitor_plugin.h"

#include "core/platform/platform_channels.h"
#include "core/platform/platform_exception.h"

#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdio>

namespace tarvo {

namespace {

const QString kMethods = QStringLiteral("tarvo.clipboard_monitor/methods");
const QString kEvents = QStringLiteral("tarvo.clipboard_monitor/events");

// Only a GUI application has a clipboard; asking a plain core application for one would hand back
// an object that cannot work.
QClipboard* desktopClipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

ClipboardMonitorPlugin::ClipboardMonitorPlugin(QObject* parent) : QObject(parent)
{
    QPointer<ClipboardMonitorPlugin> self(this);
    MethodChannel(kMethods, ChannelSide::platform)
        .setMethodCallHandler([self](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
            if (method == QLatin1String("start")) {
                // A start that cannot watch answers an error the application tells apart from an
                // answer; the plug-in stays stopped, so a later start tries again from the beginning.
                if (!self || !self->start())
                    throw PlatformException(QStringLiteral("CLIPBOARD_START_FAILED"),
                                            QStringLiteral("The clipboard cannot be watched on this desktop"));
                co_return true;
            }
            if (method == QLatin1String("stop")) {
                if (self)
                    self->stop();
                co_return true;
            }
            if (method == QLatin1String("readText"))
                co_return readText();
            co_return MethodChannel::notImplemented();
        });
}

ClipboardMonitorPlugin::~ClipboardMonitorPlugin()
{
    stop();
    MethodChannel(kMethods, ChannelSide::platform).setMethodCallHandler({});
}

bool ClipboardMonitorPlugin::start()
{
    if (m_started)
        return true;
    QClipboard* clipboard = desktopClipboard();
    if (!clipboard) {
        std::fputs("[ClipboardMonitor] no clipboard to watch: the program runs without a display\n", stderr);
        return false;
    }
    connect(clipboard, &QClipboard::dataChanged, this, &ClipboardMonitorPlugin::onChanged);
    m_started = true;
    return true;
}

void ClipboardMonitorPlugin::stop()
{
    if (!m_started)
        return;
    if (QClipboard* clipboard = desktopClipboard())
        disconnect(clipboard, &QClipboard::dataChanged, this, &ClipboardMonitorPlugin::onChanged);
    m_started = false;
}

QVariant ClipboardMonitorPlugin::readText()
{
    QClipboard* clipboard = desktopClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText())
        return {};
    // The text ends at its first NUL, as a text copied by a program written in C does.
    QString text = data->text();
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        text.truncate(nul);
    if (text.isEmpty())
        return {};
    return text;
}

void ClipboardMonitorPlugin::onChanged()
{
    const QVariant text = readText();
    if (!text.isNull())
        EventChannel(kEvents).send(text);
}

} // namespace tarvo
