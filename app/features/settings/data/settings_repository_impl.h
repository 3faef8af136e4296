#pragma once

#include "features/settings/data/settings_local_datasource.h"
#include "features/settings/domain/settings_repository.h"

#include <memory>

namespace tarvo {

class SettingsRepositoryImpl : public SettingsRepository {
public:
    explicit SettingsRepositoryImpl(std::shared_ptr<SettingsLocalDatasource> datasource)
        : m_datasource(std::move(datasource))
    {
    }

    QCoro::Task<std::optional<SettingsState>> loadSettings() override;
    QCoro::Task<bool> clearSettings() override { return m_datasource->clearAll(); }

#define TARVO_FORWARD_SAVER(name, Type)                                                            \
    QCoro::Task<bool> name(Type value) override { return m_datasource->name(std::move(value)); }
    TARVO_SETTINGS_SAVERS(TARVO_FORWARD_SAVER)
#undef TARVO_FORWARD_SAVER

private:
    std::shared_ptr<SettingsLocalDatasource> m_datasource;
};

} // namespace tarvo
