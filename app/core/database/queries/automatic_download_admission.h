#pragma once

// Admission of discovered items of followed sources as downloads: an item is admitted at most
// once, and an admission cut short by the end of the process is found again at the next start.

#include "core/database/app_database.h"
#include "core/database/schema_tables.h"

#include <QDateTime>
#include <QFuture>

#include <optional>
#include <utility>
#include <vector>

namespace tarvo::db {

using PendingAutoDownloadItems = std::vector<std::pair<SubscriptionDiscoveredItem, SubscribedChannel>>;

// True when this call moved the item from "notRequested" or "failed" to "admitting".
bool tryBeginSubscriptionAdmission(SqliteConnection& connection, qint64 itemId);
QFuture<bool> tryBeginSubscriptionAdmission(AppDatabase& database, qint64 itemId);

void completeSubscriptionAdmission(SqliteConnection& connection, qint64 downloadId, qint64 itemId);
QFuture<void> completeSubscriptionAdmission(AppDatabase& database, qint64 downloadId, qint64 itemId);

void failSubscriptionAdmission(SqliteConnection& connection, const std::optional<QString>& errorCode, qint64 itemId);
QFuture<void> failSubscriptionAdmission(AppDatabase& database, const std::optional<QString>& errorCode,
                                        qint64 itemId);

// Back to "notRequested", only from "admitting".
void resetSubscriptionAdmission(SqliteConnection& connection, qint64 itemId);
QFuture<void> resetSubscriptionAdmission(AppDatabase& database, qint64 itemId);

// Every item still "admitting" is admitted with the download of its page made since its
// admission began (claimed by no other item), else becomes "failed" with "interrupted"; returns how
// many it touched.
qint64 recoverInterruptedSubscriptionAdmissions(SqliteConnection& connection);
QFuture<qint64> recoverInterruptedSubscriptionAdmissions(AppDatabase& database);

// Up to 20 items of the source waiting for automatic download, oldest discovery first.
// Channel ids of the sources with an item failed as "interrupted", in id order.
QStringList interruptedSubscriptionAdmissionSources(SqliteConnection& connection);
QFuture<QStringList> interruptedSubscriptionAdmissionSources(AppDatabase& database);

PendingAutoDownloadItems getPendingSubscriptionAutoDownloadItems(SqliteConnection& connection,
                                                                 const QDateTime& earliestPublishedAt,
                                                                 const QDateTime& earliestDiscoveredAt,
                                                                 const QDateTime& now, qint64 subscriptionId);
QFuture<PendingAutoDownloadItems> getPendingSubscriptionAutoDownloadItems(AppDatabase& database,
                                                                          const QDateTime& earliestPublishedAt,
                                                                          const QDateTime& earliestDiscoveredAt,
                                                                          const QDateTime& now,
                                                                          qint64 subscriptionId);

} // namespace tarvo::db
