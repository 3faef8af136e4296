#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <stdexcept>
#include <utility>

#include <optional>

namespace tarvo {

// What the user picked in the browser, handed to the download flow.
struct BrowserDownloadTarget {
    QString url;
    QString pageUrl;
    std::optional<QString> title;
    std::optional<QString> thumbnailUrl;
    // url is a media file or stream rather than a page.
    bool isDirectMedia = false;
    bool isHlsManifest = false;

    bool operator==(const BrowserDownloadTarget&) const = default;

    // The page's own request to open the download options for an item it picked; the request
    // id and the target, or a BrowserDownloadRequestError carrying the rejection code.
    static std::pair<QString, BrowserDownloadTarget> fromMessage(const QJsonValue& message, const std::optional<QString>& bridgeToken,
                                                                 const QString& currentPageUrl);
    // The page script that hands the page its answer as a "__tarvo_inapp_download_result" event.
    static QString resultScript(const QJsonObject& answer);

    // A single-item page of a known platform.
    static bool isContentPage(const QString& url);
    // An article's own page: its path ends in ".html"/".htm" or its last segment is long.
    static bool isSpecificArticlePage(const QString& url);
};

// Why a page's download request was refused: "request_size_invalid", "request_invalid",
// "request_id_invalid", "request_page_mismatch" or "selected_media_unavailable".
class BrowserDownloadRequestError : public std::runtime_error {
public:
    enum class Origin { page, untrustedSender };
    explicit BrowserDownloadRequestError(const QString& code, Origin origin = Origin::page)
        : std::runtime_error(code.toStdString()), m_code(code), m_origin(origin)
    {
    }
    const QString& code() const { return m_code; }
    // The message did not carry the page's bridge token: whoever sent it, it was not the user's
    // page acting for the user, so it is refused without telling the user anything.
    bool untrustedSender() const { return m_origin == Origin::untrustedSender; }

private:
    QString m_code;
    Origin m_origin;
};

} // namespace tarvo
