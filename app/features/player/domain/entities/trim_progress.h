/*
 * Describes a trim run's reports as plain values, built by factories that fill in just the fields
 * their status needs.
 */
#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace tarvo {

enum class TrimMode { fast, precise };
QString trimModeName(TrimMode mode);

// The last three end a run; isFinal must list any further ending status, or a run would never
// finish on it.
enum class TrimStatus { starting, processing, completed, error, cancelled };

// One report of a trim run; a run ends after exactly one of completed, error or cancelled.
struct TrimProgress {
    // From 0 to 1 in the factories: completed gives 1.0, while error and cancelled go back to 0.0.
    double progress = 0.0;
    std::chrono::milliseconds currentTime{0};
    TrimStatus status = TrimStatus::starting;
    // Set by error() only, as outputPath is by completed().
    std::optional<QString> errorMessage;
    std::optional<QString> outputPath;

    bool operator==(const TrimProgress&) const = default;
    bool isFinal() const { return status == TrimStatus::completed || status == TrimStatus::error || status == TrimStatus::cancelled; }

    static TrimProgress completed(QString path) { return {1.0, std::chrono::milliseconds(0), TrimStatus::completed, std::nullopt, std::move(path)}; }
    static TrimProgress error(QString message) { return {0.0, std::chrono::milliseconds(0), TrimStatus::error, std::move(message), std::nullopt}; }
    static TrimProgress start() { return {}; }
    static TrimProgress cancelled() { return {0.0, std::chrono::milliseconds(0), TrimStatus::cancelled, std::nullopt, std::nullopt}; }
};

} // namespace tarvo
