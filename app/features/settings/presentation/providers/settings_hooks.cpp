#include "features/settings/presentation/providers/settings_hooks.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace tarvo {

namespace {

class SystemSettingsDesktop : public SettingsDesktop {
public:
    QString pickFolder(QWidget* parent, const QString& title, const QString& start) override
    {
        return QFileDialog::getExistingDirectory(parent, title, start);
    }
    QString pickSaveFile(QWidget* parent, const QString& title, const QString& suggestedName) override
    {
        return QFileDialog::getSaveFileName(parent, title, suggestedName, QStringLiteral("JSON (*.json)"));
    }
    QString pickOpenFile(QWidget* parent, const QString& title) override
    {
        return QFileDialog::getOpenFileName(parent, title, {}, QStringLiteral("JSON (*.json)"));
    }
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

std::shared_ptr<SettingsDesktop> systemSettingsDesktop() { return std::make_shared<SystemSettingsDesktop>(); }

} // namespace tarvo
