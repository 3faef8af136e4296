#pragma once

#include "core/navigation/home_destination_interface.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace tarvo {

// A stand-in for the home screen where only the shell's routing matters (the shell's own tests):
// it names itself and shows the links handed to it, newest first.
class PlaceholderHomePage : public HomeDestination {
    Q_OBJECT
public:
    explicit PlaceholderHomePage(QWidget* parent = nullptr);
    QCoro::Task<> handleWebsiteDownloadDeepLink(WebsiteDownloadDeepLinkRequest request) override;
    void resetDownloadManagerNavigation() override {}
    void focusUrl() override;
    QCoro::Task<> setUrlAndStart(QString url) override;
    QCoro::Task<> showBatchImport(QString initialText) override;
    QStringList receivedLinks() const { return m_links; }
    QString batchText() const { return m_batchText; }

private:
    QLineEdit* m_url = nullptr;
    QLabel* m_received = nullptr;
    QStringList m_links;
    QString m_batchText;
    void show(const QString& line);
};

struct HomeDestinationFactory {
    std::function<HomeDestination*(ProviderContainer&, QWidget* parent)> create;
};

// The home page the shell mounts: the home screen over the application's download services.
extern const Provider<HomeDestinationFactory> homeDestinationFactoryProvider;

// A destination whose screen is built by a later step: its title bar and a line that says so.
QWidget* makePlaceholderDestination(int code, QWidget* parent);

} // namespace tarvo
