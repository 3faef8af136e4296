/*
 * Supplies the help questions from a fixed table of ids sorted by category. The table becomes a
 * list once, on first use, and counting, filtering and searching all walk that list, so its order
 * is the order of the results. Entries hold ids and no texts: question and answer are looked up in
 * the translations at each call, with the brand name put in afterwards.
 */
#include "features/support/domain/support_faq.h"

#include "core/config/brand_config.h"
#include "core/l10n/localization.h"

namespace tarvo {

namespace {

QString withBrand(QString text)
{
    return text.replace(QStringLiteral("{app}"), BrandConfig::current().displayName());
}

} // namespace

QString faqCategoryName(FaqCategory category)
{
    // Indexed by the enum's numeric value, so the order must match FaqCategory, and a new category
    // needs a name here at the same position. The names are also the tail of the "faq.cat."
    // translation keys; changing one changes the key that is looked up.
    static const std::array<const char*, 10> names{"gettingStarted", "downloadProblems", "qualityFormats", "subtitles",
                                                   "playlists",      "browser",          "files",          "studio",
                                                   "network",        "appPrivacy"};
    return QString::fromLatin1(names[static_cast<size_t>(category)]);
}

// The id is the tail of the translation keys: "get4k" reads "faq.q.get4k" and "faq.a.get4k". A new
// id in the table therefore needs both texts.
QString FaqEntry::question() const { return withBrand(l10n(QStringLiteral("faq.q.") + id)); }
QString FaqEntry::answer() const { return withBrand(l10n(QStringLiteral("faq.a.") + id)); }
QString FaqEntry::haystack() const { return (question() + QLatin1Char(' ') + answer()).toLower(); }

const QList<FaqEntry>& supportFaqEntries()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and callers need no copy.
    static const QList<FaqEntry> entries = [] {
        const std::array<std::pair<FaqCategory, std::vector<const char*>>, 10> table{{
            {FaqCategory::gettingStarted,
             {"howToDownload", "supportedSites", "whereFilesGo", "defaultDownloadBehaviour", "whereIsHistory"}},
            {FaqCategory::downloadProblems,
             {"failsImmediately", "everythingFails", "slowDownload", "stuckAtZero", "formatUnavailable", "signInBot",
              "ageRestricted", "geoBlocked", "cookieDbLocked", "completedButMissing", "audioOnlyOffered", "privateVideo",
              "liveStream"}},
            {FaqCategory::qualityFormats,
             {"get4k", "bestQualityMissing", "bestAvailable", "mp4VsMkv", "audioVideoOutOfSync", "audioOnly", "audioLanguage"}},
            {FaqCategory::subtitles, {"subsWithVideo", "subsOnly", "autoSubs", "subsNotAppearing"}},
            {FaqCategory::playlists,
             {"wholePlaylist", "wholeChannel", "manyLinks", "skipAlreadyDownloaded", "partialPlaylist"}},
            {FaqCategory::browser, {"browserPurpose", "browserFoundNothing", "browserLogin", "browserData", "drmSites"}},
            {FaqCategory::files, {"openFolder", "diskFull", "orphanedFiles", "fileNaming", "deleteRemovesFile"}},
            {FaqCategory::studio,
             {"studioWhatIsIt", "convertFile", "compressVideo", "extractAudioExisting", "studioNeedsFfmpeg"}},
            {FaqCategory::network, {"limitBandwidth", "useProxy", "networkDrops"}},
            {FaqCategory::appPrivacy,
             {"dataSent", "updateEngine", "whatIsDeno", "updateApp", "resetSettings", "moveToAnotherPc", "antivirus",
              "legality"}},
        }};
        QList<FaqEntry> list;
        for (const auto& [category, ids] : table)
            for (const char* id : ids)
                list << FaqEntry{QString::fromLatin1(id), category};
        return list;
    }();
    return entries;
}

QString faqAllLabel() { return l10n(QStringLiteral("faq.all")); }
QString faqCategoryLabel(FaqCategory category) { return l10n(QStringLiteral("faq.cat.") + faqCategoryName(category)); }

int faqCategoryCount(FaqCategory category)
{
    // Counts the whole category, whatever query is being searched for.
    int count = 0;
    for (const FaqEntry& entry : supportFaqEntries())
        count += entry.category == category ? 1 : 0;
    return count;
}

bool faqIsSearching(const QString& query) { return !query.trimmed().isEmpty(); }

QList<FaqEntry> faqVisibleEntries(const QString& query, std::optional<FaqCategory> category)
{
    // Lower-cased to match haystack(), which is lower-cased too: " MP4 " searches for "mp4". A
    // blank query becomes empty and leaves the choice to the category.
    const QString needle = query.trimmed().toLower();
    QList<FaqEntry> shown;
    for (const FaqEntry& entry : supportFaqEntries()) {
        if (!needle.isEmpty()) {
            // A plain substring test, so several words must appear together in that order. The
            // haystack spans the question and the answer and is rebuilt for each entry at each
            // search.
            if (entry.haystack().contains(needle))
                shown << entry;
        } else if (!category || entry.category == *category) {
            shown << entry;
        }
    }
    return shown;
}

} // namespace tarvo
