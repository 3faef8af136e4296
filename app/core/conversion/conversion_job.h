#pragma once

#include "core/database/schema_tables.h"
#include "core/conversion/conversion_config.h"
#include "core/conversion/conversion_status.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace tarvo {

struct ConversionJobChanges;

// One accepted conversion: what goes in, where the result goes, its settings and where it stands.
// Jobs are equal when their ids are.
struct ConversionJob {
    QString id;
    QString inputPath;
    // For a split job, the output folder.
    QString outputPath;
    QString inputFilename;
    QString outputFilename;
    ConversionStatus status = ConversionStatus::queued;
    double progress = 0.0;
    // Of the latest progress event; never stored.
    std::optional<QString> speed;
    std::optional<std::chrono::milliseconds> eta;
    qint64 inputSize = 0;
    std::optional<qint64> outputSize;
    std::optional<std::chrono::milliseconds> duration;
    std::optional<QString> presetName;
    ConversionConfig config;
    std::optional<qint64> downloadId;
    std::optional<QString> errorMessage;
    QDateTime createdAt;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> completedAt;

    // A clear flag wins over a value given for the same field.
    ConversionJob copyWith(const ConversionJobChanges& changes) const;

    QString toString() const;
    QString outputSizeLabel() const;
    QString inputSizeLabel() const;
    bool isSameSize() const;
    QString spaceSaved() const;
    QString etaLabel() const;
    QString progressPercent() const;

    // The row read back; FormatException when its settings text does not read.
    static ConversionJob fromRow(const db::ConversionJob& row);
    // The insert of a newly queued job: no output size, error or times beyond its creation.
    db::ConversionJobsCompanion toInsert() const;

    bool operator==(const ConversionJob& other) const { return id == other.id; }
};

struct ConversionJobChanges {
    std::optional<ConversionStatus> status;
    std::optional<double> progress;
    std::optional<QString> speed;
    std::optional<std::chrono::milliseconds> eta;
    std::optional<qint64> outputSize;
    std::optional<QString> outputPath;
    std::optional<QString> outputFilename;
    std::optional<QString> errorMessage;
    std::optional<QDateTime> startedAt;
    std::optional<QDateTime> completedAt;
    bool clearSpeed = false;
    bool clearEta = false;
    bool clearErrorMessage = false;
    bool clearStartedAt = false;
    bool clearCompletedAt = false;
};

size_t qHash(const ConversionJob& job, size_t seed = 0);

} // namespace tarvo
