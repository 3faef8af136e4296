#include "features/library/data/services/library_root_service.h"

#include "core/database/queries/library_queries.h"
#include "core/database/queries/settings_queries.h"
#include "features/library/data/services/library_file_operations.h"
#include "features/library/domain/services/library_path_policy.h"

namespace tarvo {

LibraryRootService::LibraryRootService(std::shared_ptr<LibraryLocalDatasource> datasource)
    : m_datasource(std::move(datasource))
{
}

QString LibraryRootService::identity(const QString& path) { return LibraryPathPolicy::resolve(path.trimmed()); }

QCoro::Task<std::optional<QString>> LibraryRootService::confirmedRoot()
{
    QCoro::Task<std::optional<QString>> read = m_datasource->run<std::optional<QString>>(
        [](db::SqliteConnection& c) { return db::getSetting(c, kConfirmedRootSetting); });
    co_return co_await read;
}

QCoro::Task<bool> LibraryRootService::isConfirmed(QString path)
{
    struct State {
        bool pending = false;
        std::vector<db::PhysicalAssetRow> detached;
        std::optional<QString> confirmed;
    };
    QCoro::Task<State> read = m_datasource->run<State>([](db::SqliteConnection& c) {
        State state;
        state.pending = !db::getSetting(c, kRootOperationSetting).value_or(QString()).trimmed().isEmpty();
        if (state.pending)
            return state;
        for (const db::PhysicalAssetRow& asset : db::selectAllPhysicalAssets(c))
            if (asset.availability == QLatin1String("detached"))
                state.detached.push_back(asset);
        state.confirmed = db::getSetting(c, kConfirmedRootSetting);
        return state;
    });
    const State state = co_await read;
    if (state.pending)
        co_return false;
    if (!state.detached.empty()) {
        std::vector<std::pair<QString, QString>> availability;
        for (const db::PhysicalAssetRow& asset : state.detached)
            availability.emplace_back(asset.id, LibraryFileOperations::isFile(LibraryPathPolicy::join(asset.path, asset.filename))
                                                    ? QStringLiteral("available")
                                                    : QStringLiteral("missing"));
        QCoro::Task<void> write = m_datasource->transactionVoid([availability](db::SqliteConnection& c) {
            for (const auto& [id, value] : availability)
                c.execute(QStringLiteral("UPDATE physical_assets SET availability = ? WHERE id = ?"), {value, id});
        });
        co_await write;
    }
    co_return state.confirmed && *state.confirmed == identity(path);
}

} // namespace tarvo
