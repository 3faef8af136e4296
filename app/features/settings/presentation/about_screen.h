#pragma once

#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"

#include <QUrl>
#include <QWidget>

class QLabel;

namespace tarvo {

class SettingsRow;

// The links of the about section for a brand.
struct AboutLinks {
    QUrl terms, privacy, contact;
    std::optional<QUrl> copyright; // where the brand has a copyright page
};
AboutLinks aboutLinksFor(Brand brand);

// The product, its version, the update check and the legal and contact links.
class SettingsAboutSection : public QWidget {
    Q_OBJECT
public:
    SettingsAboutSection(ProviderContainer& container, Brand brand = BrandConfig::current().brand(),
                         QWidget* parent = nullptr);
    bool isChecking() const { return m_checking; }
    // Runs the manual update check as a tap on the update row does.
    void checkForUpdates();
    void open(const QUrl& url);

Q_SIGNALS:
    void updateCheckFinished();

private:
    void buildShared();
    void buildTiled();
    static QString introText(const QString& appName);
    QWidget* updateRow();
    SettingsRow* linkRow(const QString& key, const QString& icon, const QString& titleKey, const QUrl& url);
    void refreshUpdateRow();

    ProviderContainer& m_container;
    Brand m_brand;
    bool m_checking = false;
    SettingsRow* m_updateRow = nullptr;
};

// The about destination: its title bar above the about section.
class AboutScreen : public QWidget {
    Q_OBJECT
public:
    AboutScreen(ProviderContainer& container, Brand brand = BrandConfig::current().brand(), QWidget* parent = nullptr);
    SettingsAboutSection* section() const { return m_section; }

private:
    SettingsAboutSection* m_section = nullptr;
};

} // namespace tarvo
