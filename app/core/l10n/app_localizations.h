#pragma once

#include "core/l10n/localization.h"

#include <QString>

namespace tarvo {

// Every text of the application by name. The members come from the key table in
// app_localizations_keys.inc; each reads the loaded translation at call time, so a screen built
// after a language change shows the new language.
class AppLocalizations {
public:
    AppLocalizations() = delete;

#define TR_ARG(a) const TrArg& a
#define TR_TEXT(member, key) static QString member();
#define TR_BRAND(member, key) static QString member();
#define TR_FALLBACK(member, key) static QString member();
#define TR_PLURAL(member, key) static QString member(qint64 count);
#define TR_POSITIONAL1(member, key) static QString member(const TrArg& value);
#define TR_POSITIONAL2(member, key) static QString member(const TrArg& first, const TrArg& second);
#define TR_NAMED1(member, key, a) static QString member(TR_ARG(a));
#define TR_NAMED2(member, key, a, b) static QString member(TR_ARG(a), TR_ARG(b));
#define TR_NAMED3(member, key, a, b, c) static QString member(TR_ARG(a), TR_ARG(b), TR_ARG(c));
#define TR_NAMED4(member, key, a, b, c, d) static QString member(TR_ARG(a), TR_ARG(b), TR_ARG(c), TR_ARG(d));
#define TR_NAMED5(member, key, a, b, c, d, e) \
    static QString member(TR_ARG(a), TR_ARG(b), TR_ARG(c), TR_ARG(d), TR_ARG(e));
#define TR_NAMED6(member, key, a, b, c, d, e, f) \
    static QString member(TR_ARG(a), TR_ARG(b), TR_ARG(c), TR_ARG(d), TR_ARG(e), TR_ARG(f));
#define TR_CHOSEN(key)
#include "core/l10n/app_localizations_keys.inc"
#include "core/l10n/app_localizations_undef.inc"

    // The brand display name; never looked up.
    static QString appName();

    // Key-building members: a fixed prefix and the caller's name.
    static QString errorFeedbackTitle(const QString& localizationName);
    static QString errorFeedbackHint(const QString& localizationName);
    static QString diagnosticsExplanation(const QString& localizationName);
    static QString diagnosticsActionLabel(const QString& action);
    static QString diagnosticsActionDesc(const QString& action);
    static QString keyboardShortcutsItem(const QString& shortcut);
    static QString keyboardShortcutsSection(const QString& section);
    // A name without "." is looked up under "contextMenu."; a whole key is looked up unchanged.
    static QString contextMenuLabel(const QString& nameOrKey);

    // Key-choosing members.
    static QString diagnosticsTimeSpan(qint64 days, qint64 hours, qint64 minutes);
    static QString youtubeExploreCategory(const QString& label);
    static QString youtubeExploreTopic(const QString& label);
    static QString playlistExecutionCancelEffect(bool posts);
    static QString playlistExecutionCancelCount(qint64 count, bool posts);
    static QString playlistExecutionCancelRemaining(qint64 count, bool posts);
    static QString playlistExecutionCancelCompleted(qint64 completed, qint64 total, bool posts);

private:
    static TrNamedArgs brandArgs();
    static QString trOr(const QString& key, const QString& fallback);
};

} // namespace tarvo
