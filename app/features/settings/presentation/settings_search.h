#pragma once

#include "core/config/brand_config.h"
#include "features/settings/domain/entities/settings_section.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo {

inline constexpr std::array<SettingsSection, 6> kSettingsSections{
    SettingsSection::general, SettingsSection::downloads, SettingsSection::files,
    SettingsSection::player,  SettingsSection::browser,   SettingsSection::advanced};

// The translated label of a section, read at call time.
QString settingsSectionLabel(SettingsSection section);
// The icon name the sidebar and the search results draw before a section.
QString settingsSectionIcon(SettingsSection section);

// One entry of the settings search index: the section and the translated title of a row.
struct SettingsSearchResult {
    SettingsSection section = SettingsSection::general;
    QString label;

    QString sectionLabel() const { return settingsSectionLabel(section); }
    QString sectionIcon() const { return settingsSectionIcon(section); }
    bool operator==(const SettingsSearchResult&) const = default;
};

struct SettingsExtensions;

// The rows a section shows only when their subsystem is bound (a binding in SettingsExtensions).
struct SettingsOptionalRows {
    bool hardwareDecode = false;
    bool floatingCapture = false;
    bool studioOutput = false;

    static SettingsOptionalRows from(const SettingsExtensions& extensions);
    static SettingsOptionalRows all() { return {true, true, true}; }
};

// The settings search: an index of row titles in the current language, built on the first
// search after each invalidation. It lists only rows the sections show, so a match never
// leads to a section without it.
class SettingsSearchDelegate {
public:
    explicit SettingsSearchDelegate(Brand brand = BrandConfig::current().brand(), SettingsOptionalRows optional = {})
        : m_brand(brand), m_optional(optional)
    {
    }

    QList<SettingsSearchResult> search(const QString& query);
    void invalidateCache() { m_index.reset(); }
    bool hasIndex() const { return m_index.has_value(); }
    // The index as the next search sees it (built when needed).
    const QList<SettingsSearchResult>& index();

private:
    Brand m_brand;
    SettingsOptionalRows m_optional;
    std::optional<QList<SettingsSearchResult>> m_index;
};

// The runs a highlighted title is drawn in: the text before the first match, the match, and the
// rest. Runs that would be empty are left out, except the match; no match gives one plain run.
struct HighlightRun {
    QString text;
    bool highlighted = false;
    bool operator==(const HighlightRun&) const = default;
};
QList<HighlightRun> highlightRuns(const QString& text, const QString& query);

} // namespace tarvo
