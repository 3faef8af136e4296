#pragma once

#include "core/platform/platform_exception.h"
#include "features/floating_capture/data/clipboard_monitor_service.h"

namespace tarvo::test {

// A clipboard the test copies to, in place of the runner's monitor; it can refuse to be watched.
class TestClipboardSource final : public ClipboardSource {
public:
    QString text;
    bool refuses = false;
    int starts = 0;
    int stops = 0;
    bool started = false;
    // The runner reports what the clipboard already holds while it starts.
    bool echoOnStart = false;

    QCoro::Task<> start(std::chrono::milliseconds) override
    {
        if (refuses)
            throw PlatformException(QStringLiteral("CLIPBOARD_START_FAILED"),
                                    QStringLiteral("AddClipboardFormatListener returned false"));
        ++starts;
        started = true;
        if (echoOnStart && !text.isEmpty())
            Q_EMIT changed(text);
        co_return;
    }
    QCoro::Task<> stop() override
    {
        if (started) {
            ++stops;
            started = false;
        }
        co_return;
    }
    QCoro::Task<std::optional<QString>> readText() override
    {
        if (text.isEmpty())
            co_return std::nullopt;
        co_return text;
    }
    void dispose() override { started = false; }

    // The user copies: the clipboard changes and, while watched, the change is reported.
    void copy(const QString& copied)
    {
        text = copied;
        if (started)
            Q_EMIT changed(copied);
    }
    // A report that arrives whether or not the clipboard is watched (a late echo).
    void report(const QString& reported) { Q_EMIT changed(reported); }
};

} // namespace tarvo::test
