#pragma once

#include "features/floating_capture/presentation/providers/home_destination_interface.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>

#include <functional>
#include <utility>

class QLabel;
class QLineEdit;

namespace tarvo::test {

// A stand-in for the home screen where only the shell's routing matters: it names itself and
// shows the links handed to it, newest first.
class PlaceholderHomePage : public tarvo::HomeDestination {
    Q_OBJECT
public:
    explicit PlaceholderHomePage(QWidget* parent = nullptr);
    QCoro::Task<> handleWebsiteDownloadDeepLink(WebsiteDownloadDeepLinkRequest request) override;
    void resetDownloadManagerNavigation() override {}
    void focusUrl() override;
    QCoro::Task<> setUrlAndStart(QString url) override;
    QCoro::Task<> showBatchImport(QString initialText) override;
    // The popup's requests as they reach home, with their routes; `onCapture` answers them.
    QCoro::Task<bool> handleCaptureDownloadRequest(CaptureDownloadRequest request, ProxyRouteSnapshot route) override;
    void handleCaptureOpenInApp(const QString& url) override { m_openedInApp << url; }
    std::function<QCoro::Task<bool>(CaptureDownloadRequest)> onCapture;
    QList<std::pair<CaptureDownloadRequest, ProxyRouteSnapshot>> captureRequests() const { return m_captures; }
    QStringList openedInApp() const { return m_openedInApp; }
    QStringList receivedLinks() const { return m_links; }
    QString batchText() const { return m_batchText; }

private:
    QLineEdit* m_url = nullptr;
    QLabel* m_received = nullptr;
    QStringList m_links;
    QString m_batchText;
    QList<std::pair<CaptureDownloadRequest, ProxyRouteSnapshot>> m_captures;
    QStringList m_openedInApp;
    void show(const QString& line);
};

} // namespace tarvo::test
