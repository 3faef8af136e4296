#pragma once

#include "core/errors/result.h"
#include "features/downloads/domain/entities/download_call_context.h"
#include "features/downloads/domain/entities/video_info.h"
#include "features/library/domain/repositories/library_repository.h"
#include "features/library/domain/entities/library_organization_context.h"
#include "features/source_analysis/domain/entities/tiktok_download_options.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// Files the several outputs of one TikTok post into one library collection named after the post:
// an existing one of that name under the destination, else a provisional one that the first
// filed download creates and that is dropped again when nothing was filed into it.
class TikTokPostLibraryOrganizer {
public:
    struct Arguments {
        // Whether post collections may be made at all (the brand keeps a library).
        bool libraryAvailable = false;
        // Where the library keeps its folders, for dropping an unused provisional collection.
        QString libraryRoot;
        TikTokDownloadOptions options;
        // How many formats are about to be downloaded for this post.
        int outputCount = 0;
        // The collection new downloads are filed under; none: the library's top level.
        std::optional<QString> destinationCollectionId;
        std::shared_ptr<LibraryRepository> repository;
        VideoInfo info;
        // The caller's context: an organisation already bound there (an execution's collection)
        // has chosen the collection before this.
        DownloadCallContext context;
    };

    // Runs the action in the post's collection when the options ask for one, the post has more
    // than one output, the library is available and nothing chose a collection yet; else as it
    // is, in the caller's context. Reading the collections or a name the library refuses fails
    // before the action starts. The action's result is the result, its failure raised again
    // after the provisional collection was offered for dropping.
    template <class T>
    static QCoro::Task<T> run(std::function<QCoro::Task<T>(DownloadCallContext)> action, Arguments arguments);

    // "TikTok - @<handle> - <post id>" from the post's address, else "TikTok - <title>", made a
    // safe folder name the library accepts.
    static QString collectionName(const VideoInfo& info);
    static QString normalizeName(const QString& name);

private:
    static bool organizes(const Arguments& arguments);
    // The scope of the post's collection: the existing one, else a provisional one.
    static QCoro::Task<std::shared_ptr<LibraryOrganizationScope>> scopeFor(Arguments arguments);
    static QCoro::Task<> discard(Arguments arguments, std::shared_ptr<LibraryOrganizationScope> scope);
};

template <class T>
QCoro::Task<T> TikTokPostLibraryOrganizer::run(std::function<QCoro::Task<T>(DownloadCallContext)> action,
                                               Arguments arguments)
{
    if (!organizes(arguments)) {
        QCoro::Task<T> plain = action(arguments.context);
        co_return co_await std::move(plain);
    }
    QCoro::Task<std::shared_ptr<LibraryOrganizationScope>> scoping = scopeFor(arguments);
    const std::shared_ptr<LibraryOrganizationScope> scope = co_await std::move(scoping);
    const DownloadCallContext organized = LibraryOrganizationContext::runWithScope(arguments.context, scope);
    // The provisional collection is offered for dropping also after a failed action (no
    // co_await inside a handler).
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        QCoro::Task<T> organizedAction = action(organized);
        result = co_await std::move(organizedAction);
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<> discarding = discard(arguments, scope);
    co_await std::move(discarding);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

} // namespace tarvo
