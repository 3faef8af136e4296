#pragma once

#include "features/downloads/domain/entities/gallery_dl_info.h"
#include "features/downloads/domain/entities/instagram_profile_page.h"

#include <QJsonObject>
#include <QJsonValue>

#include <exception>
#include <initializer_list>

namespace tarvo {

class OrderedJson;

// gallery-dl answered an address only with links to another address; the analysis follows it.
class GalleryDlQueueRedirect : public std::exception {
public:
    explicit GalleryDlQueueRedirect(QString url) : m_url(std::move(url)) {}
    const QString& url() const { return m_url; }
    const char* what() const noexcept override { return "gallery-dl queue redirect"; }

private:
    QString m_url;
};

// The reading of gallery-dl's "--dump-json" output: one JSON array of typed messages.
namespace gallery_dl_output {

// The analysis result of an output, or GalleryDlException / GalleryDlQueueRedirect.
GalleryDlInfo parseExtractOutput(const QString& url, const QString& output);
// One page of an Instagram collection address's output; GalleryDlException on failure.
InstagramProfilePage parseInstagramProfileOutput(const QString& collectionUrl, const QString& output);

// The text form of a JSON value: strings as they are, numbers in decimal, objects and arrays as
// compact JSON; empty for absent values.
QString textForm(const QJsonValue& value);
std::optional<QString> firstNonEmptyString(std::initializer_list<QJsonValue> candidates);
std::optional<qint64> parseInt(const QJsonValue& value);
std::optional<QDateTime> parseDate(const QJsonValue& value);
QString truncateRunes(const QString& text, int limit);
QString guessExtension(const QString& url);
// `ordered`, when given, is the same value read with its members in the output's own order.
HttpHeaderList parseHttpHeaders(const QJsonValue& value, const OrderedJson* ordered = nullptr);
bool isUnsafeForwardHeader(const QString& name);

std::optional<QString> extractThumbnail(const QJsonObject& metadata, const OrderedJson* ordered = nullptr);
std::optional<QString> extractUploader(const QJsonObject& metadata);
std::optional<QString> extractDescription(const QJsonObject& metadata);
std::optional<QDateTime> extractUploadDate(const QJsonObject& metadata);
std::optional<std::chrono::seconds> extractDuration(const QJsonObject& metadata);

} // namespace gallery_dl_output
} // namespace tarvo

namespace tarvo::instagram_profile {

bool isInstagramHost(const QString& host);
bool isProfileUsername(const QString& text);
// https://www.instagram.com/USERNAME/posts/ (or /reels/), or none for a non-profile address.
std::optional<QString> collectionUrl(const QString& url);
std::optional<QString> usernameFromUrl(const QString& url);
QString rootUrl(const QString& url, const std::optional<QString>& username);

} // namespace tarvo::instagram_profile
