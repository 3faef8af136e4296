#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <chrono>

namespace tarvo {

// Text forms of durations, transfer rates, dates and times shown across the screens.
class Formatters {
public:
    // "1h 0m 5s", "2m 3s", "59s".
    static QString formatDuration(std::chrono::milliseconds duration);
    // "1023 B/s", "1.00 KB/s", "3.50 MB/s", "1.00 GB/s".
    static QString formatSpeed(qint64 bytesPerSecond);
    // Year, abbreviated month and day in the locale's order ("Dec 17, 2026").
    static QString formatDate(const QDateTime& dateTime, const QLocale& locale = QLocale());
    // Hour and minute in the locale's 12- or 24-hour convention.
    static QString formatTime(const QDateTime& dateTime, const QLocale& locale = QLocale());
    static QString formatDateTime(const QDateTime& dateTime, const QLocale& locale = QLocale());
    // "HH:mm" in local time of an ISO 8601 text; the text unchanged when it is not one.
    static QString formatTimestampTime(const QString& isoText);
};

} // namespace tarvo
