#pragma once

#include "core/navigation/website_download_deep_link.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace tarvo {

// What the shell asks of the home destination: the page kept mounted under every other
// destination, and the end of the website deep-link hand-off.
class HomeDestination : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual QCoro::Task<> handleWebsiteDownloadDeepLink(WebsiteDownloadDeepLinkRequest request) = 0;
    // Clears the download list's selection and leaves any sub-view of the list.
    virtual void resetDownloadManagerNavigation() = 0;
    virtual void focusUrl() = 0;
    // Puts the link into the link field and starts it (a dropped link or a one-link text file).
    virtual QCoro::Task<> setUrlAndStart(QString url) = 0;
    // Opens the batch import with the given text (a dropped text file with several links).
    virtual QCoro::Task<> showBatchImport(QString initialText) = 0;
};

// Stands where the home screen goes until it is built: it names itself and shows the links handed
// to it, newest first, so that a hand-off can be seen and read by assistive technology.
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

// The home page the shell mounts; the home screen replaces it here when it lands.
inline const Provider<HomeDestinationFactory> homeDestinationFactoryProvider{
    [](ProviderRef&) {
        return std::make_shared<HomeDestinationFactory>(HomeDestinationFactory{
            [](ProviderContainer&, QWidget* parent) -> HomeDestination* { return new PlaceholderHomePage(parent); }});
    },
    "homeDestinationFactoryProvider"};

// A destination whose screen is built by a later step: its title bar and a line that says so.
QWidget* makePlaceholderDestination(int code, QWidget* parent);

} // namespace tarvo
