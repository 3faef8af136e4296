#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

// Finds the speech-enhancement engine "deep-filter": in the managed tools' folder
// (<support>/bin), else on PATH. No build of it is published for this system, so nothing is
// downloaded: the user installs it.
class DeepFilterService {
public:
    using Progress = std::function<void(double)>;

    // Where the engine is looked for first; the folder is made when missing.
    QCoro::Task<QString> binPath() const;
    // The engine's path when one is there, else none.
    QCoro::Task<std::optional<QString>> existingPath() const;
    // The engine's path; none (and a logged reason) when it is not installed. The progress
    // callback is never called: there is no download.
    QCoro::Task<std::optional<QString>> ensure(Progress progress = {}) const;

    static QString engineName() { return QStringLiteral("deep-filter"); }
};

} // namespace tarvo
