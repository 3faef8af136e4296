#pragma once

#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"
#include "features/settings/domain/entities/settings_section.h"
#include "features/settings/domain/entities/settings_state.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace tarvo {

class SettingsNotifier;
class SettingsDesktop;
struct SettingsExtensions;
class SettingsFolderBinding;

// What every section reads: the providers, the settings holder and the brand.
struct SettingsContext {
    ProviderContainer* container = nullptr;
    std::shared_ptr<SettingsNotifier> notifier;
    Brand brand = Brand::tarvo;

    static SettingsContext from(ProviderContainer& container, Brand brand = BrandConfig::current().brand());
    SettingsDesktop& desktop() const;
    const SettingsExtensions& extensions() const;
};

// One section's body. It is rebuilt from the settings state after every change of the state, so
// what it shows always matches the record.
class SettingsSectionView : public QWidget {
    Q_OBJECT
public:
    SettingsSectionView(SettingsContext context, SettingsSection section, QWidget* parent = nullptr);
    SettingsSection section() const { return m_section; }
    void rebuild();

private:
    void buildGeneral(QVBoxLayout* column);
    void buildDownloads(QVBoxLayout* column);
    void buildFiles(QVBoxLayout* column);
    void buildPlayer(QVBoxLayout* column);
    void buildBrowser(QVBoxLayout* column);
    void buildAdvanced(QVBoxLayout* column);
    void buildNetwork(QVBoxLayout* column);
    void buildPlatforms(QVBoxLayout* column);
    void buildBackup(QVBoxLayout* column);

    void pickDownloadFolder();
    void pickStudioFolder(std::shared_ptr<SettingsFolderBinding> studio, const QString& current);
    void exportSettings();
    void importSettings();
    void showResetDialog();

    SettingsContext m_context;
    SettingsSection m_section;
    QWidget* m_body = nullptr;
};

} // namespace tarvo
