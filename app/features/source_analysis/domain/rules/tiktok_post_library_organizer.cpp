/*
 * Names the collection of one TikTok post and looks it up or prepares a provisional one. The
 * header's run() drives the order: organizes() decides, scopeFor() chooses the collection, the
 * action runs within that scope, and discard() follows whether or not the action failed. The scope
 * carries the choice between these steps.
 */
#include "features/source_analysis/domain/rules/tiktok_post_library_organizer.h"

#include "core/logging/app_logger.h"
#include "core/utils/file_utils.h"
#include "features/library/domain/rules/collection_name_policy.h"

#include <QRegularExpression>
#include <QUrl>

namespace tarvo {

QString TikTokPostLibraryOrganizer::collectionName(const VideoInfo& info)
{
    // Takes the handle up to the next slash and the numeric post id, so "/@ann/video/123" gives
    // "TikTok - @ann - 123". Percent escapes in the handle are decoded before the name is cleaned.
    static const QRegularExpression post(QStringLiteral("/@([^/]+)/(?:video|photo)/(\\d+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = post.match(info.url);
    if (match.hasMatch())
        return normalizeName(QStringLiteral("TikTok - @") + QUrl::fromPercentEncoding(match.captured(1).toUtf8()) +
                             QStringLiteral(" - ") + match.captured(2));
    return normalizeName(QStringLiteral("TikTok - ") + info.title);
}

QString TikTokPostLibraryOrganizer::normalizeName(const QString& name)
{
    QString safe = FileUtils::sanitizeFilename(name);
    // The limit counts code points, not UTF-16 units: an emoji stored as two units counts once and
    // is never cut in half.
    const QList<uint> codePoints = safe.toUcs4();
    if (codePoints.size() > CollectionNamePolicy::kMaxCodePoints)
        safe = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), CollectionNamePolicy::kMaxCodePoints);
    // The cut can end the name in a dot or a space, which the library refuses as a folder's end:
    // cleaned again as the safe-name rules clean a name's end.
    while (!safe.isEmpty() && (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' '))))
        safe.chop(1);
    return CollectionNamePolicy().normalize(safe).name;
}

bool TikTokPostLibraryOrganizer::organizes(const Arguments& arguments)
{
    // A single output needs no collection of its own, and a scope already bound in the context
    // takes precedence. The repository check also protects scopeFor() and discard(), which use the
    // pointer without testing it.
    return arguments.options.createLibraryFolder && arguments.outputCount > 1 && arguments.libraryAvailable &&
           arguments.repository && !LibraryOrganizationContext::hasScope(arguments.context);
}

// The arguments are taken by value so that the coroutine owns its copy while it is suspended.
QCoro::Task<std::shared_ptr<LibraryOrganizationScope>> TikTokPostLibraryOrganizer::scopeFor(Arguments arguments)
{
    const CollectionNamePolicy policy;
    const NormalizedCollectionName name = policy.normalize(collectionName(arguments.info));
    QCoro::Task<Result<QList<LibraryCollection>>> reading = arguments.repository->getCollections();
    const Result<QList<LibraryCollection>> collections = co_await std::move(reading);
    auto scope = std::make_shared<LibraryOrganizationScope>();
    // A failed reading throws here, before run() has started the action. Name key and parent must
    // both match: a collection of the same name under another parent is not reused.
    for (const LibraryCollection& collection : collections.dataOrThrow())
        if (collection.parentId == arguments.destinationCollectionId && collection.nameKey == name.key) {
            scope->m_collectionId = collection.id;
            co_return scope;
        }
    // Only the scope knows this collection so far. Its presence is also what tells discard() that
    // the collection was not there before.
    scope->m_newCollection =
        LibraryProvisionalCollection{LibraryProvisionalCollection::newId(), name.name, arguments.destinationCollectionId};
    co_return scope;
}

QCoro::Task<> TikTokPostLibraryOrganizer::discard(Arguments arguments, std::shared_ptr<LibraryOrganizationScope> scope)
{
    // An existing collection was found, so there is nothing to drop.
    if (!scope->newCollection())
        co_return;
    QCoro::Task<Result<void>> discarding =
        arguments.repository->discardProvisionalCollection(scope->newCollection()->id, arguments.libraryRoot);
    const Result<void> discarded = co_await std::move(discarding);
    // A failed drop is only logged; throwing would hide the action's own result or failure from
    // the caller of run().
    if (const Exception* failure = discarded.exceptionOrNull())
        appLogger().warning(QStringLiteral("[TikTok] The post's new collection stays: ") + failure->message());
}

} // namespace tarvo
