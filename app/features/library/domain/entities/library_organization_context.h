#pragma once

#include "features/downloads/domain/entities/download_call_context.h"

#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// A collection a batch asks for before it exists, under an id chosen ahead of time.
struct LibraryProvisionalCollection {
    QString id;
    QString name;
    std::optional<QString> parentId;
    bool operator==(const LibraryProvisionalCollection&) const = default;
    // "col_" and a fresh UUID.
    static QString newId();
};

// The organisation a batch of downloads is filed under, shared by every download started in it.
// Its collection id moves from none to the created collection at most once.
class LibraryOrganizationScope : public DownloadOrganizationScope {
public:
    std::optional<QString> collectionId() const override { return m_collectionId; }
    std::optional<QString> userPlaylistId() const override { return m_userPlaylistId; }
    std::optional<QString> newUserPlaylistId() const override { return m_newUserPlaylistId; }
    std::optional<QString> newUserPlaylistTitle() const override { return m_newUserPlaylistTitle; }
    const std::optional<LibraryProvisionalCollection>& newCollection() const { return m_newCollection; }

    using Create = std::function<QCoro::Task<QString>(LibraryProvisionalCollection)>;
    // The collection the downloads go into: the known one, else the new collection created through
    // `create` (once for every caller waiting meanwhile; a failure is passed on and the next call
    // tries again), else none (the root).
    QCoro::Task<std::optional<QString>> resolveCollectionId(Create create);

    std::optional<QString> m_collectionId;
    std::optional<LibraryProvisionalCollection> m_newCollection;
    std::optional<QString> m_userPlaylistId;
    std::optional<QString> m_newUserPlaylistId;
    std::optional<QString> m_newUserPlaylistTitle;

private:
    struct Creation {
        QFuture<void> done;
        std::optional<QString> id;
        std::exception_ptr error;
    };
    static QCoro::Task<> runCreation(Create create, LibraryProvisionalCollection collection,
                                     std::shared_ptr<Creation> creation, std::shared_ptr<QPromise<void>> promise);
    std::shared_ptr<Creation> m_pending;
};

// The scope rides the call context that a start hands down to the record layer, so two chains
// started from different scopes never see each other's.
class LibraryOrganizationContext {
public:
    static DownloadCallContext runWithScope(const DownloadCallContext& context,
                                            std::shared_ptr<LibraryOrganizationScope> scope)
    {
        return context.withOrganization(std::move(scope));
    }
    static DownloadCallContext run(const DownloadCallContext& context, std::optional<QString> collectionId,
                                   std::optional<LibraryProvisionalCollection> newCollection = std::nullopt,
                                   std::optional<QString> userPlaylistId = std::nullopt);
    static bool hasScope(const DownloadCallContext& context) { return currentScope(context) != nullptr; }
    static std::shared_ptr<LibraryOrganizationScope> currentScope(const DownloadCallContext& context)
    {
        return std::dynamic_pointer_cast<LibraryOrganizationScope>(context.organization);
    }
    static std::optional<QString> currentCollectionId(const DownloadCallContext& context)
    {
        const auto scope = currentScope(context);
        return scope ? scope->collectionId() : std::nullopt;
    }
};

} // namespace tarvo
