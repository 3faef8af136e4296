#pragma once

#include "core/providers/provider_container.h"
#include "core/conversion/conversion_config.h"
#include "core/conversion/conversion_job.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvo {

// The conversion queue and the shared conversion settings as other features meet them (the
// player's quick edit): they queue work and follow the jobs without reaching the converter's
// presentation. The composition root binds it over the queue and the settings holder.
class ConversionAccess : public QObject {
    Q_OBJECT
public:
    struct QueueOptions {
        std::optional<QString> presetName;
        std::optional<QString> customName;
        std::optional<QString> outputDir;
        std::optional<QString> suffix;
    };

    using QObject::QObject;

    virtual ConversionConfig config() const = 0;
    // Replaces the shared settings whole.
    virtual void setConfig(ConversionConfig config) = 0;
    // The queued job; throws what the queue throws (a closed work gate, an unusable target).
    virtual QCoro::Task<ConversionJob> addToQueue(ConversionConfig config, QString inputPath,
                                                  QueueOptions options) = 0;
    virtual QList<ConversionJob> jobs() const = 0;

Q_SIGNALS:
    void configChanged();
    void jobsChanged();
};

// Unbound until the composition root sets it: a build without the converter has no queue.
inline const Provider<ConversionAccess> conversionAccessProvider{
    [](ProviderRef&) -> std::shared_ptr<ConversionAccess> {
        throw std::logic_error("conversionAccessProvider is bound by the composition root");
    },
    "conversionAccessProvider"};

} // namespace tarvo
