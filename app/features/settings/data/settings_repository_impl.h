/*
 * Hands saves and the clearing of settings straight to one shared datasource and returns its task
 * unchanged, so the result a caller awaits is the one the datasource reports.
 */
#pragma once

#include "core/config/brand_config.h"
#include "features/settings/data/settings_local_datasource.h"
#include "features/settings/domain/repositories/settings_repository.h"

#include <memory>

namespace tarvo {

class SettingsRepositoryImpl : public SettingsRepository {
public:
    // The brand decides whether geo bypass is offered; the build's brand unless a test names one.
    explicit SettingsRepositoryImpl(std::shared_ptr<SettingsLocalDatasource> datasource,
                                    const BrandConfig& brand = BrandConfig::current())
        : m_datasource(std::move(datasource)), m_brand(brand)
    {
    }

    QCoro::Task<std::optional<SettingsState>> loadSettings() override;
    QCoro::Task<bool> clearSettings() override { return m_datasource->clearAll(); }

// Each entry of the saver list becomes one override that moves its value into the datasource
// method of the same name, so a new entry needs that method there too.
#define TARVO_FORWARD_SAVER(name, Type)                                                            \
    QCoro::Task<bool> name(Type value) override { return m_datasource->name(std::move(value)); }
    TARVO_SETTINGS_SAVERS(TARVO_FORWARD_SAVER)
#undef TARVO_FORWARD_SAVER

private:
    std::shared_ptr<SettingsLocalDatasource> m_datasource;
    // Kept as a reference, not a copy: a brand passed in must outlive the repository.
    const BrandConfig& m_brand;
};

} // namespace tarvo
