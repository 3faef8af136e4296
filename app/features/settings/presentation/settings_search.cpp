/*
 * Turns the settings rows into a searchable list and splits a title into plain and highlighted
 * runs. SettingsSearchDelegate filters a fixed table of sections and translation keys by brand and
 * by bound subsystems, then caches the translated result until invalidateCache drops it. A search
 * reads that cache, building it when absent, so a change of language needs an invalidation before
 * the next search. highlightRuns normalises the query the same way as search does.
 */
#include "features/settings/presentation/settings_search.h"

#include "core/l10n/localization.h"
#include "features/settings/presentation/providers/settings_hooks.h"

namespace tarvo {


QString settingsSectionLabel(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general: return l10n("settingsSection.general");
    case SettingsSection::downloads: return l10n("settingsSection.downloads");
    case SettingsSection::files: return l10n("settingsSection.filesStorage");
    // The player section borrows the title key that buildPlayer uses for its heading, so sidebar
    // and page read alike.
    case SettingsSection::player: return l10n("settingsPlayer.cardTitle");
    case SettingsSection::browser: return l10n("settingsSection.browser");
    case SettingsSection::advanced: return l10n("settings.sectionAdvanced");
    }
    // With no default case above, compilers can warn when a new section lacks a label; this return
    // serves a value outside the enumerators.
    return {};
}

QString settingsSectionIcon(SettingsSection section)
{
    switch (section) {
    case SettingsSection::general: return QStringLiteral("tune_rounded");
    case SettingsSection::downloads: return QStringLiteral("download_outlined");
    case SettingsSection::files: return QStringLiteral("folder_outlined");
    case SettingsSection::player: return QStringLiteral("play_circle_outline");
    case SettingsSection::browser: return QStringLiteral("travel_explore_outlined");
    case SettingsSection::advanced: return QStringLiteral("terminal_rounded");
    }
    return {};
}

SettingsOptionalRows SettingsOptionalRows::from(const SettingsExtensions& extensions)
{
    // The values fill the struct by position: hardware decode, floating capture, studio output.
    // The middle one is a callable, so it is tested for having a target instead of being compared
    // with null.
    return {extensions.hardwareDecode != nullptr, bool(extensions.floatingCaptureCard),
            extensions.studioOutput != nullptr};
}

// The returned reference points into the cache, so it must not be kept past invalidateCache.
const QList<SettingsSearchResult>& SettingsSearchDelegate::index()
{
    if (m_index)
        return *m_index;
    struct Row {
        SettingsSection section;
        const char* key;
    };
    using S = SettingsSection;
    // Table order is result order, since search keeps it. A row added to a section is found only
    // once its title key stands here.
    static const Row rows[] = {
        {S::general, "settings.enableNotifications"},
        {S::general, "settings.telemetry"},
        {S::general, "floatingCapture.settingsTitle"},
        {S::downloads, "settings.concurrentDownloads"},
        {S::downloads, "settings.autoStartDownloads"},
        {S::downloads, "settings.autoClipboardDetection"},
        {S::downloads, "bandwidth.title"},
        {S::downloads, "qualityFallback.title"},
        {S::downloads, "settingsFormatPreferences.forceRemux"},
        {S::files, "settings.downloadLocation"},
        {S::files, "settingsFiles.subfoldersTitle"},
        {S::files, "sortingRules.title"},
        {S::files, "settingsFiles.studioOutput"},
        {S::player, "settingsPlayer.hardwareDecodeTitle"},
        {S::player, "player.backgroundAudio"},
        {S::player, "player.systemPip"},
        {S::browser, "adBlock.toggle"},
        {S::browser, "popupBlocker.toggle"},
        {S::browser, "https.toggle"},
        {S::advanced, "settingsNetworkAdvanced.proxy"},
        {S::advanced, "settingsNetworkAdvanced.geoBypass"},
        {S::advanced, "advancedOptions.socketTimeout"},
        {S::advanced, "advancedOptions.maxRetries"},
        {S::advanced, "advancedOptions.httpChunkSize"},
        {S::advanced, "settingsBackup.export"},
        {S::advanced, "settingsBackup.import"},
        {S::advanced, "settings.resetToDefaults"},
    };
    QList<SettingsSearchResult> index;
    for (const Row& row : rows) {
        // The text is compared, not the pointers, because equal string literals need not share an
        // address.
        const auto is = [&row](const char* key) { return qstrcmp(row.key, key) == 0; };
        if (!BrandConfig::forBrand(m_brand).offersGeoBypass() && is("settingsNetworkAdvanced.geoBypass"))
            continue;
        if ((!m_optional.hardwareDecode && is("settingsPlayer.hardwareDecodeTitle"))
            || (!m_optional.floatingCapture && is("floatingCapture.settingsTitle"))
            || (!m_optional.studioOutput && is("settingsFiles.studioOutput")))
            continue;
        index.append({row.section, l10n(row.key)});
    }
    m_index = std::move(index);
    return *m_index;
}

// A match on the section's name counts too, so typing that name lists its indexed rows even where
// their titles lack the query. A blank query returns before the index is built.
QList<SettingsSearchResult> SettingsSearchDelegate::search(const QString& query)
{
    const QString normalised = query.toLower().trimmed();
    if (normalised.isEmpty())
        return {};
    QList<SettingsSearchResult> results;
    for (const SettingsSearchResult& entry : index())
        if (entry.label.toLower().contains(normalised) || entry.sectionLabel().toLower().contains(normalised))
            results.append(entry);
    return results;
}

// Only the first match is marked. With the text "Proxy Settings" and the query " SET ", the needle
// is "set", found at 6, giving "Proxy " plain, "Set" highlighted and "tings" plain.
QList<HighlightRun> highlightRuns(const QString& text, const QString& query)
{
    const QString needle = query.toLower().trimmed();
    if (needle.isEmpty())
        return {{text, false}};
    const qsizetype at = text.toLower().indexOf(needle);
    if (at < 0)
        return {{text, false}};
    // Positions from the lower-cased text apply to the text itself, so the match keeps its case.
    QList<HighlightRun> runs;
    if (at > 0)
        runs.append({text.left(at), false});
    runs.append({text.mid(at, needle.size()), true});
    const QString rest = text.mid(at + needle.size());
    if (!rest.isEmpty())
        runs.append({rest, false});
    return runs;
}

} // namespace tarvo
