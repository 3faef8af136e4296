/*
 * Copies the packaged voice model out of the program's resources into a real file on the first
 * request and remembers the outcome, so later calls answer from memory without touching the disk.
 */
#include "features/converter/data/services/rnnoise_model.h"

#include "core/logging/app_logger.h"
#include "core/storage/app_paths.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace tarvo {

std::optional<QString> RnnoiseModel::path()
{
    if (m_resolved)
        return m_path;
    // Set before the work, so that a failure counts as the answer too: m_path stays empty and
    // later calls do not try again.
    m_resolved = true;
    const QString folder = QDir(AppPaths::applicationSupportDir()).filePath(QStringLiteral("models"));
    const QString file = QDir(folder).filePath(QStringLiteral("rnnoise.rnnn"));
    // A file already in place is used as it is, without comparing it with the asset.
    if (!QFile::exists(file)) {
        QFile asset(QStringLiteral(":/assets/models/rnnoise.rnnn"));
        // Written whole or not at all: a half-written model would be read as a model.
        QSaveFile out(file);
        if (!QDir().mkpath(folder) || !asset.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) ||
            out.write(asset.readAll()) != asset.size() || !out.commit()) {
            appLogger().warning(QStringLiteral("[ConversionDS] Could not write the voice model to ") + file + QStringLiteral(": ") +
                                out.errorString());
            return m_path;
        }
    }
    m_path = file;
    return m_path;
}

const Provider<RnnoiseModel> rnnoiseModelPathProvider{[](ProviderRef&) { return std::make_shared<RnnoiseModel>(); },
                                                      "rnnoiseModelPathProvider"};

} // namespace tarvo
