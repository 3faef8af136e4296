#pragma once

#include "core/utils/video_platform.h"
#include "features/downloads/domain/entities/download_entity.h"
#include "features/home/presentation/providers/download_login_dialog.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tarvo {

// The sign-in flows running now, by the key of the item they were started for. One item never
// has two login dialogs: a second request for a key that is present is ignored.
class ActiveLoginRetries {
public:
    // False when the key was present already.
    bool claim(const QString& key)
    {
        if (m_keys.contains(key))
            return false;
        m_keys.insert(key);
        return true;
    }
    void release(const QString& key) { m_keys.remove(key); }
    bool contains(const QString& key) const { return m_keys.contains(key); }
    bool isEmpty() const { return m_keys.isEmpty(); }

private:
    QSet<QString> m_keys;
};

// What the sign-in-and-retry flow needs besides its caller's view.
struct LoginRetryServices {
    std::shared_ptr<ActiveLoginRetries> running;
    DownloadLoginDialog loginDialog;
    // Drops the cookie file kept for the address, so that the next read builds it anew from the
    // signed-in session; none where no cookie file is kept.
    std::function<void(QString url)> invalidateCookiesFile;
};

// Signs in to the platform of `address` (or the given one) and, after a sign-in, runs `retry`
// once. A platform without a login page does nothing; failures end in an error snack bar over the
// context while it is still there. Completes when the flow has ended.
QCoro::Task<> showSourceLoginAndRetry(QWidget* context, std::function<QCoro::Task<>()> retry, QString key,
                                      LoginRetryServices services, QString address,
                                      std::optional<VideoPlatform> platform = std::nullopt);

// The flow for a failed download: keyed "download:<id>", signs in for the download's page and
// retries the download through `retryDownload`.
QCoro::Task<> showDownloadLoginAndRetry(QWidget* context, DownloadEntity download,
                                        std::optional<VideoPlatform> platform, LoginRetryServices services,
                                        std::function<QCoro::Task<>(qint64 id)> retryDownload);

} // namespace tarvo
