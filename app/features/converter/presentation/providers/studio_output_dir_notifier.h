#pragma once

#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

class PreferencesStore;

// The folder studio jobs are written to, kept under "studio.output_dir"; none means next to the
// source. With nothing stored, the user's Downloads (else Documents) folder joined with
// "<brand> Studio" becomes it, after creation.
class StudioOutputDirNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString kKey = QStringLiteral("studio.output_dir");
    // The user's folders by kind; none when the platform has no answer.
    struct Folders {
        std::function<std::optional<QString>()> downloads;
        std::function<std::optional<QString>()> documents;
    };

    StudioOutputDirNotifier(std::shared_ptr<PreferencesStore> preferences, Brand brand, Folders folders = {});

    const std::optional<QString>& state() const { return m_dir; }
    void setDir(const QString& folder);

    static QString folderName(Brand brand);

Q_SIGNALS:
    void stateChanged();

private:
    void initDefault();

    std::shared_ptr<PreferencesStore> m_preferences;
    Brand m_brand;
    Folders m_folders;
    std::optional<QString> m_dir;
};

extern const Provider<StudioOutputDirNotifier> studioOutputDirProvider;

} // namespace tarvo
