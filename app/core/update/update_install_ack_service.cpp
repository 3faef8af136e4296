/*
 * Carries the outcome of an update across a restart and defines the record of work paused for one.
 * markHandoffStarted stores a JSON marker under one preferences key; at the next start
 * reconcileOnStartup compares its target with the running version, reports the result and removes
 * the marker once the report is flushed. postNotAppliedNotice turns such a reported event into a
 * notice for the user. UpdateInstallWorkPause stands apart: it merges sets of ids and converts
 * them to and from text, and leaves storing that text to its caller.
 */
#include "core/update/update_install_ack_service.h"

#include "core/l10n/localization.h"
#include "core/services/notification_center_service.h"

#include "core/storage/preferences_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace tarvo {

// There is one key, so a new hand-off replaces the marker of an earlier one.
void UpdateInstallAckService::markHandoffStarted(PreferencesStore& preferences, const QString& previousVersion,
                                                 const QString& source, const QString& targetVersion)
{
    const QString target = targetVersion.trimmed();
    if (target.isEmpty())
        return;
    QJsonObject marker;
    marker.insert(QStringLiteral("target_version"), target);
    marker.insert(QStringLiteral("previous_version"), previousVersion);
    marker.insert(QStringLiteral("source"), source);
    marker.insert(QStringLiteral("started_at"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    preferences.setString(QString::fromLatin1(kPendingInstallKey),
                          QString::fromUtf8(QJsonDocument(marker).toJson(QJsonDocument::Compact)));
}

// A non-empty marker, readable or not, leads to exactly one track call and then a flush. The
// arguments are taken by value because the coroutine may still need them after the caller has
// moved on.
QCoro::Task<void> UpdateInstallAckService::reconcileOnStartup(std::shared_ptr<PreferencesStore> preferences, QString currentVersion,
                                                              std::function<QCoro::Task<bool>()> flush,
                                                              std::function<void(const QString&, const QVariantMap&)> track)
{
    const QString key = QString::fromLatin1(kPendingInstallKey);
    const std::optional<QString> raw = preferences->getString(key);
    // Without a marker there was no hand-off, so nothing is reported or flushed.
    if (!raw || raw->isEmpty())
        co_return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(raw->toUtf8(), &error);
    // A broken marker is reported too and then takes the same way out, so that it does not stay in
    // the preferences for good.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        track(QStringLiteral("update_install_not_applied"),
              {{QStringLiteral("current_version"), currentVersion}, {QStringLiteral("error_code"), QStringLiteral("corrupt_pending_marker")}});
    } else {
        const QJsonObject marker = document.object();
        const QString target = marker.value(QStringLiteral("target_version")).toString();
        if (target.isEmpty()) {
            track(QStringLiteral("update_install_not_applied"),
                  {{QStringLiteral("current_version"), currentVersion},
                   {QStringLiteral("error_code"), QStringLiteral("missing_target_version")}});
        } else {
            QVariantMap properties{{QStringLiteral("target_version"), target}, {QStringLiteral("current_version"), currentVersion}};
            // These are extras: one that is missing or not a string is left out of the report
            // instead of being sent empty.
            for (const char* name : {"previous_version", "source", "started_at"}) {
                const QJsonValue value = marker.value(QLatin1String(name));
                if (value.isString())
                    properties.insert(QLatin1String(name), value.toString());
            }
            // Only a running version below the target counts as not applied. With target 1.2.0,
            // running 1.1.9 is not applied, while 1.2.0 and 1.3.0 are completed.
            track(compareVersions(currentVersion, target) < 0 ? QStringLiteral("update_install_not_applied")
                                                              : QStringLiteral("update_install_completed"),
                  properties);
        }
    }
    bool flushed = false;
    // A flush that throws counts as one that returned false, so the marker stays.
    try {
        QCoro::Task<bool> flushing = flush();
        flushed = co_await flushing;
    } catch (...) {
        flushed = false;
    }
    // Unflushed, the same report is made at the next start.
    if (flushed)
        preferences->remove(key);
}

// Whatever is not a digit only separates parts: "v2.10" gives [2, 10], and text without digits
// gives an empty list.
QList<qint64> UpdateInstallAckService::parseVersion(const QString& text)
{
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]+"));
    QList<qint64> parts;
    for (const QString& piece : text.split(nonDigits, Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 value = piece.toLongLong(&ok);
        // A run of digits too long for 64 bits becomes 0 instead of being skipped, so the parts
        // after it keep their positions.
        parts.append(ok ? value : 0);
    }
    return parts;
}

// The first differing part decides, compared as a number: 1.10 is above 1.9 because 10 > 9.
int UpdateInstallAckService::compareVersions(const QString& a, const QString& b)
{
    const QList<qint64> left = parseVersion(a);
    const QList<qint64> right = parseVersion(b);
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        // The shorter list is padded with zeros, so "1.2" equals "1.2.0" but is below "1.2.0+1".
        const qint64 x = left.value(i, 0);
        const qint64 y = right.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString UpdateInstallWorkPause::prefsKey(const QString& brandWord)
{
    return QStringLiteral("app_update_install_paused_work_") + brandWord + QStringLiteral("_v1");
}

// Leaves both records as they are. Download ids {1, 2} merged with {2, 3} give {1, 2, 3}; nullopt
// gives a plain copy.
UpdateInstallWorkPause UpdateInstallWorkPause::merge(const std::optional<UpdateInstallWorkPause>& other) const
{
    UpdateInstallWorkPause merged = *this;
    if (other) {
        merged.executionIds.unite(other->executionIds);
        merged.downloadIds.unite(other->downloadIds);
    }
    return merged;
}

void UpdateInstallAckService::postNotAppliedNotice(NotificationCenterService& center, const QString& event,
                                                   const QVariantMap& properties)
{
    const QString target = properties.value(QStringLiteral("target_version")).toString();
    // Reports on a corrupt marker or a missing target carry no target version, so they post no
    // notice.
    if (event != QLatin1String("update_install_not_applied") || target.isEmpty())
        return;
    center.add(AppNotificationType::appUpdateNotApplied, l10n(QStringLiteral("autoUpdate.notAppliedTitle")),
               l10n(QStringLiteral("autoUpdate.notAppliedBody"), {{QStringLiteral("version"), target}}),
               QStringLiteral("app-update-not-applied"));
}

// A QSet has no fixed order; sorting makes equal records encode to equal text.
QString UpdateInstallWorkPause::encode() const
{
    QJsonArray executions;
    QStringList sortedExecutions(executionIds.begin(), executionIds.end());
    sortedExecutions.sort();
    for (const QString& id : sortedExecutions)
        executions.append(id);
    QList<qint64> sortedDownloads(downloadIds.begin(), downloadIds.end());
    std::sort(sortedDownloads.begin(), sortedDownloads.end());
    QJsonArray downloads;
    for (qint64 id : sortedDownloads)
        downloads.append(id);
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("execution_ids"), executions},
                                                       {QStringLiteral("download_ids"), downloads}})
                                 .toJson(QJsonDocument::Compact));
}

// Blank text, broken JSON or anything but an object gives nullopt. A valid object without the two
// lists gives an empty record instead, so callers must keep "no record" and "nothing in it" apart.
std::optional<UpdateInstallWorkPause> UpdateInstallWorkPause::decode(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    UpdateInstallWorkPause pause;
    // A bad entry is dropped by itself and the rest of the list is kept.
    for (const QJsonValue& value : object.value(QStringLiteral("execution_ids")).toArray())
        if (value.isString() && !value.toString().isEmpty())
            pause.executionIds.insert(value.toString());
    for (const QJsonValue& value : object.value(QStringLiteral("download_ids")).toArray()) {
        // Whole numbers only; a fraction or a string is dropped.
        const double number = value.toDouble(0.5);
        // 42.0 equals its whole part 42 and is kept; 42.5 is cut to 42, differs and is dropped.
        if (value.isDouble() && number == double(qint64(number)))
            pause.downloadIds.insert(qint64(number));
    }
    return pause;
}

} // namespace tarvo
