#pragma once

#include "features/settings/domain/entities/format_preset_extended.h"

#include <QCoroTask>
#include <QObject>

namespace tarvo {

// The active preset as a view sees it: which preset, its working configuration, manual mode.
struct ActivePresetView {
    QString presetId;
    FormatPresetExtended config;
    bool useManualMode = false;
    bool operator==(const ActivePresetView&) const = default;
};

// A view's way to the holder of an active preset: the application's, or a transient one that a
// dialog edits a private copy with. Edits change the working configuration only.
class ActivePresetAccess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual ActivePresetView view() const = 0;
    virtual QCoro::Task<bool> updateConfig(FormatPresetExtended config) = 0;
    virtual QCoro::Task<bool> setMediaType(bool audioOnly) = 0;
    virtual QCoro::Task<bool> setContainerFormat(QString format) = 0;
    virtual QCoro::Task<bool> setPlaybackTarget(PlaybackPlatformTarget target) = 0;
    // Manual mode: new downloads ask for their quality instead of taking the configuration's.
    virtual QCoro::Task<bool> setManualMode(bool manual) = 0;
    virtual void clearMediaTypeSnapshots() = 0;

Q_SIGNALS:
    void changed();
};

} // namespace tarvo
