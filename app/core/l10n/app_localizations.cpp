/*
 * Implements the typed accessors for translated texts, each ending in a lookup through the shared
 * Localization instance. Most bodies are generated: the TR_ macros are defined first, then the
 * included key list expands them into member functions. The functions written out below build
 * their key at run time, choose between keys, or map a label to one. Brand texts get the app name
 * from the brand configuration as a named argument.
 */
#include "core/l10n/app_localizations.h"

#include "core/config/brand_config.h"

#include <array>
#include <utility>

namespace tarvo {

namespace {

// The generated members come through here with literal keys; lookupKey further down takes keys put
// together at run time.
QString lookup(const char* key, const QStringList& positional = {}, const TrNamedArgs& named = {})
{
    return Localization::instance().tr(QString::fromLatin1(key), positional, named);
}

} // namespace

#define TR_ARG(a) const TrArg& a
// The parameter's name is also the placeholder's name, so renaming a parameter in the key list
// changes which placeholder of the translation gets filled.
#define TR_PAIR(a) {QStringLiteral(#a), a.text()}
#define TR_TEXT(member, key) \
    QString AppLocalizations::member() { return lookup(key); }
// For texts that mention the app: the caller passes nothing, and appName is filled in from
// brandArgs().
#define TR_BRAND(member, key) \
    QString AppLocalizations::member() { return lookup(key, {}, brandArgs()); }
// The fallback sentence is fixed in the macro and does not depend on the key, so it suits only an
// entry about closing to the tray.
#define TR_FALLBACK(member, key) \
    QString AppLocalizations::member() { return trOr(QStringLiteral(key), QStringLiteral("Keep running in the system tray when closing the window")); }
// The count goes in twice: as a number for plural(), and as text under "count" for display in the
// sentence.
#define TR_PLURAL(member, key) \
    QString AppLocalizations::member(qint64 count) \
    { return Localization::instance().plural(QStringLiteral(key), count, {{QStringLiteral("count"), QString::number(count)}}); }
// Positional values are handed over in parameter order, so swapping first and second in a call
// swaps them in the text.
#define TR_POSITIONAL1(member, key) \
    QString AppLocalizations::member(const TrArg& value) { return lookup(key, {value.text()}); }
#define TR_POSITIONAL2(member, key) \
    QString AppLocalizations::member(const TrArg& first, const TrArg& second) \
    { return lookup(key, {first.text(), second.text()}); }
#define TR_NAMED1(member, key, a) \
    QString AppLocalizations::member(TR_ARG(a)) { return lookup(key, {}, {TR_PAIR(a)}); }
#define TR_NAMED2(member, key, a, b) \
    QString AppLocalizations::member(TR_ARG(a), TR_ARG(b)) { return lookup(key, {}, {TR_PAIR(a), TR_PAIR(b)}); }
#define TR_NAMED3(member, key, a, b, c) \
    QString AppLocalizations::member(TR_ARG(a), TR_ARG(b), TR_ARG(c)) \
    { return lookup(key, {}, {TR_PAIR(a), TR_PAIR(b), TR_PAIR(c)}); }
#define TR_NAMED4(member, key, a, b, c, d) \
    QString AppLocalizations::member(TR_ARG(a), TR_ARG(b), TR_ARG(c), TR_ARG(d)) \
    { return lookup(key, {}, {TR_PAIR(a), TR_PAIR(b), TR_PAIR(c), TR_PAIR(d)}); }
#define TR_NAMED5(member, key, a, b, c, d, e) \
    QString AppLocalizations::member(TR_ARG(a), TR_ARG(b), TR_ARG(c), TR_ARG(d), TR_ARG(e)) \
    { return lookup(key, {}, {TR_PAIR(a), TR_PAIR(b), TR_PAIR(c), TR_PAIR(d), TR_PAIR(e)}); }
#define TR_NAMED6(member, key, a, b, c, d, e, f) \
    QString AppLocalizations::member(TR_ARG(a), TR_ARG(b), TR_ARG(c), TR_ARG(d), TR_ARG(e), TR_ARG(f)) \
    { return lookup(key, {}, {TR_PAIR(a), TR_PAIR(b), TR_PAIR(c), TR_PAIR(d), TR_PAIR(e), TR_PAIR(f)}); }
// Expands to nothing: a key listed with it gets no generated member here.
#define TR_CHOSEN(key)
#include "core/l10n/app_localizations_keys.inc"
#include "core/l10n/app_localizations_undef.inc"
#undef TR_PAIR

QString AppLocalizations::appName()
{
    return BrandConfig::current().displayName();
}

// The key "appName" must match the placeholder in the translations that name the app.
TrNamedArgs AppLocalizations::brandArgs()
{
    return {{QStringLiteral("appName"), appName()}};
}

QString AppLocalizations::trOr(const QString& key, const QString& fallback)
{
    // Getting the key itself back counts as a missing translation. Any other answer, even an empty
    // text, is returned as it is.
    const QString text = Localization::instance().tr(key);
    return text == key ? fallback : text;
}

namespace {

QString lookupKey(const QString& key)
{
    return Localization::instance().tr(key);
}

// Uses tr() and not plural(), so the caller's key alone names the sentence. The number is written
// without digit grouping: 12345 stays "12345".
QString countText(const QString& key, qint64 count)
{
    return Localization::instance().tr(key, {}, {{QStringLiteral("count"), QString::number(count)}});
}

} // namespace

// The name becomes the last part of the key: "network" would look up
// "errorFeedback.title.network". There is no fallback as in trOr, so each name passed in needs its
// own entry in the translations.
QString AppLocalizations::errorFeedbackTitle(const QString& name) { return lookupKey(QStringLiteral("errorFeedback.title.") + name); }
QString AppLocalizations::errorFeedbackHint(const QString& name) { return lookupKey(QStringLiteral("errorFeedback.hint.") + name); }
QString AppLocalizations::diagnosticsExplanation(const QString& name)
{
    return lookupKey(QStringLiteral("diagnostics.explanation.") + name);
}
// The suffix joins the action without a dot: "retry" would give "diagnostics.action.retryLabel",
// and the description below "diagnostics.action.retryDesc".
QString AppLocalizations::diagnosticsActionLabel(const QString& action)
{
    return lookupKey(QStringLiteral("diagnostics.action.") + action + QStringLiteral("Label"));
}
QString AppLocalizations::diagnosticsActionDesc(const QString& action)
{
    return lookupKey(QStringLiteral("diagnostics.action.") + action + QStringLiteral("Desc"));
}
QString AppLocalizations::keyboardShortcutsItem(const QString& shortcut)
{
    return lookupKey(QStringLiteral("keyboardShortcuts.item.") + shortcut);
}
QString AppLocalizations::keyboardShortcutsSection(const QString& section)
{
    return lookupKey(QStringLiteral("keyboardShortcuts.section.") + section);
}
// A dot marks a complete key: "common.play" is looked up unchanged, while "play" becomes
// "contextMenu.play". A bare name must therefore not contain a dot.
QString AppLocalizations::contextMenuLabel(const QString& nameOrKey)
{
    return lookupKey(nameOrKey.contains(QLatin1Char('.')) ? nameOrKey : QStringLiteral("contextMenu.") + nameOrKey);
}

// The three numbers are the same span in different units, not its parts: 26 hours come as 1, 26
// and 1560. With leftover minutes instead, a span of one day and 5 minutes would read as 5
// minutes.
QString AppLocalizations::diagnosticsTimeSpan(qint64 days, qint64 hours, qint64 minutes)
{
    if (minutes < 60)
        return diagnosticsTimeSpanMinutes(minutes);
    // 1439 minutes still show as 23 hours and 1440 as one day; the remainder is dropped.
    if (hours > 23)
        return diagnosticsTimeSpanDays(days);
    return diagnosticsTimeSpanHours(hours);
}

namespace {

using LabelTable = std::initializer_list<std::pair<const char*, const char*>>;

// The match is exact and case-sensitive: "Music" is translated, "music" is not. A label without an
// entry comes back unchanged, so new labels still show, untranslated.
QString exploreLookup(const LabelTable& table, const QString& label)
{
    for (const auto& [english, key] : table)
        if (label == QLatin1String(english))
            return lookupKey(QString::fromLatin1(key));
    return label;
}

} // namespace

QString AppLocalizations::youtubeExploreCategory(const QString& label)
{
    // An initializer_list only refers to its elements; being static, the table keeps the array
    // behind it alive and is built once.
    static const LabelTable table{
        {"Music", "youtubeExploreCategories.music"},       {"K-Pop", "youtubeExploreCategories.kpop"},
        {"Gaming", "youtubeExploreCategories.gaming"},     {"AI", "youtubeExploreCategories.ai"},
        {"Tech", "youtubeExploreCategories.tech"},         {"Football", "youtubeExploreCategories.football"},
        {"Cooking", "youtubeExploreCategories.cooking"},   {"Workout", "youtubeExploreCategories.workout"},
        {"Travel", "youtubeExploreCategories.travel"},     {"Funny", "youtubeExploreCategories.funny"},
        {"Skincare", "youtubeExploreCategories.skincare"}, {"Drawing", "youtubeExploreCategories.drawing"},
        {"Science", "youtubeExploreCategories.science"}};
    return exploreLookup(table, label);
}

// The keys cannot be derived from the labels ("AI & ChatGPT" belongs to aiChatgpt), so each pair
// is spelled out. Changing a label here without changing it at the caller ends its translation.
QString AppLocalizations::youtubeExploreTopic(const QString& label)
{
    static const LabelTable table{
        {"Lo-Fi Hip Hop", "youtubeExploreTopics.lofiHipHop"},   {"AI & ChatGPT", "youtubeExploreTopics.aiChatgpt"},
        {"Workout Music", "youtubeExploreTopics.workoutMusic"}, {"Nature Sounds", "youtubeExploreTopics.natureSounds"},
        {"Tech Reviews", "youtubeExploreTopics.techReviews"},   {"Cooking Shows", "youtubeExploreTopics.cookingShows"},
        {"Travel Vlogs", "youtubeExploreTopics.travelVlogs"},   {"Live Concerts", "youtubeExploreTopics.liveConcerts"}};
    return exploreLookup(table, label);
}

// Posts and other items have separate whole sentences, not one sentence with a replaced noun, so
// both keys need a translation. The three functions below choose the same way.
QString AppLocalizations::playlistExecutionCancelEffect(bool posts)
{
    return lookupKey(posts ? QStringLiteral("playlistExecution.cancelEffectPosts")
                           : QStringLiteral("playlistExecution.cancelEffectItems"));
}

QString AppLocalizations::playlistExecutionCancelCount(qint64 count, bool posts)
{
    return countText(posts ? QStringLiteral("playlistExecution.cancelCountPosts")
                           : QStringLiteral("playlistExecution.cancelCountItems"),
                     count);
}

QString AppLocalizations::playlistExecutionCancelRemaining(qint64 count, bool posts)
{
    return countText(posts ? QStringLiteral("playlistExecution.cancelRemainingPosts")
                           : QStringLiteral("playlistExecution.cancelRemainingItems"),
                     count);
}

QString AppLocalizations::playlistExecutionCancelCompleted(qint64 completed, qint64 total, bool posts)
{
    // Both numbers are named, so a translation can put them in either order; the empty list says
    // that there are no positional values.
    return Localization::instance().tr(posts ? QStringLiteral("playlistExecution.cancelCompletedPosts")
                                             : QStringLiteral("playlistExecution.cancelCompletedItems"),
                                       {},
                                       {{QStringLiteral("completed"), QString::number(completed)},
                                        {QStringLiteral("total"), QString::number(total)}});
}

} // namespace tarvo
