/*
 * Decides whether an error is reported and prepares what goes with it. safeCaptureException asks
 * the process-wide deduper first, which compares fingerprints made of type, text and top stack
 * frames, and only then calls the reporter. The two attribute helpers work in sequence: values are
 * scrubbed first, then merged with the operation name into the metadata.
 */
#include "core/errors/instrumentation.h"

#include "core/utils/pii_scrubber.h"

#include <QStringList>

#include <algorithm>

namespace tarvo {

QString CrashDeduper::fingerprint(const Exception& error, const QString& stackTrace)
{
    QString text = errorText(error);
    // Only the first 80 characters count, so two errors of one type that differ later in their
    // text share a fingerprint.
    if (text.size() > 80)
        text = text.left(80);
    QString fp = errorTypeName(error) + QStringLiteral("::") + text;
    if (!stackTrace.isEmpty()) {
        QStringList frames;
        // Takes the first three lines that are not blank; deeper frames do not tell crashes apart.
        for (const QString& line : stackTrace.split(QLatin1Char('\n'))) {
            if (line.trimmed().isEmpty())
                continue;
            frames << line;
            if (frames.size() == 3)
                break;
        }
        fp += QStringLiteral("::") + frames.join(QLatin1Char('|'));
    }
    return fp;
}

bool CrashDeduper::shouldReport(const Exception& error, const QString& stackTrace)
{
    const QDateTime now = m_clock();
    // Expired entries go first, so that they neither block a report nor take up room. An entry
    // exactly 300000 ms old still blocks; at 300001 ms it is gone.
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&now](const auto& e) { return e.second.msecsTo(now) > kWindowMs; }),
                    m_entries.end());
    const QString fp = fingerprint(error, stackTrace);
    // A duplicate does not renew the stored time, so a crash that keeps repeating is let through
    // again once the window of its last report has passed.
    if (std::any_of(m_entries.begin(), m_entries.end(), [&fp](const auto& e) { return e.first == fp; }))
        return false;
    // Entries are appended in order, so the front is the oldest. Once evicted, its fingerprint can
    // be reported again even inside the window.
    if (m_entries.size() >= static_cast<size_t>(kMaxEntries))
        m_entries.erase(m_entries.begin());
    m_entries.emplace_back(fp, now);
    return true;
}

namespace {
std::unique_ptr<CrashDeduper>& deduperSlot()
{
    static std::unique_ptr<CrashDeduper> deduper = std::make_unique<CrashDeduper>();
    return deduper;
}
} // namespace

CrashDeduper& CrashDeduper::instance() { return *deduperSlot(); }

// Replaces the whole object, so a reference obtained earlier from instance() must not be used
// afterwards.
void CrashDeduper::reset(TimeSource clock) { deduperSlot() = std::make_unique<CrashDeduper>(std::move(clock)); }

QCoro::Task<void> safeCaptureException(std::shared_ptr<ErrorReporter> reporter,
                                       std::shared_ptr<const Exception> error, QString stackTrace,
                                       std::optional<ReportScope> scope, QVariantMap backendMetadata)
{
    try {
        // Crash reports come from handlers that run with no container.
        if (!reporter || !error || !CrashDeduper::instance().shouldReport(*error, stackTrace))
            co_return;
        // The fingerprint is recorded by now, so a capture that fails here is not tried again
        // within the window.
        if (!scope)
            co_await reporter->captureException(error, stackTrace);
        else
            co_await reporter->captureExceptionWithScope(error, *scope, backendMetadata, stackTrace);
    } catch (...) {
    }
}

std::optional<QVariantMap> scrubAttributes(const QVariantMap& attributes)
{
    if (attributes.isEmpty())
        return std::nullopt;
    QVariantMap out;
    for (auto it = attributes.constBegin(); it != attributes.constEnd(); ++it)
        out.insert(it.key(), it.value().typeId() == QMetaType::QString ? QVariant(scrubString(it.value().toString()))
                                                                        : it.value());
    return out;
}

QVariantMap instrumentationMetadata(const QString& operation, const std::optional<QVariantMap>& scrubbed)
{
    QVariantMap metadata;
    metadata.insert(QStringLiteral("op"), operation);
    // Inserted after "op", so an attribute of that name would replace the operation.
    if (scrubbed)
        for (auto it = scrubbed->constBegin(); it != scrubbed->constEnd(); ++it)
            metadata.insert(it.key(), it.value());
    return metadata;
}

} // namespace tarvo
