/*
 * Posts a TikTok address to the TikWM service as a form, turns the JSON answer into a gallery
 * result and that into a typed post. resolvePost builds on extractInfo, which gets the body from
 * post() and hands it to infoFromBody; toResolvedPost then keeps the items that carry a variant
 * identity. Before sending, post() waits in acquireRequestSlot, whose state is shared by every
 * instance and has no lock, so all of them must run on one thread.
 */
#include "features/downloads/data/datasources/tikwm_data_source.h"

#include "core/network/bounded_reply_reader.h"
#include "core/network/proxy_configuration.h"
#include "core/network/shared_http_client.h"
#include "features/downloads/data/datasources/gallery_dl_output_parser.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QStringDecoder>

namespace tarvo {

namespace {

constexpr qint64 kSpacingMs = 1100;
constexpr std::chrono::milliseconds kRequestTimeLimit{30000};
// Applied twice: while the reply is read, and again in infoFromBody, which can be called with a
// body from elsewhere.
constexpr qint64 kMaxBodyBytes = 2097152;
constexpr int kMaxPhotos = 96;
const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/136.0.0.0 Safari/537.36";

// Shared by every instance: the start of the last request let through, and the tail of the line of
// waiting requesters.
struct SpacingState {
    // Empty until the first request, which therefore goes out without a delay.
    std::optional<QDateTime> lastStart;
    // Finishes when the newest requester has had its turn. The next one waits on it and puts its
    // own future in its place.
    std::optional<QFuture<void>> tail;
};
SpacingState& spacing()
{
    static SpacingState state;
    return state;
}

// Turns the clock's callback into something a coroutine can await. The context object and the call
// handle sit in the coroutine frame, so both last until the wait is over.
QCoro::Task<void> waitOn(std::shared_ptr<Clock> clock, std::chrono::milliseconds delay)
{
    QObject context;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> done = promise->future();
    const auto call = clock->callAfter(delay, &context, [promise] { promise->finish(); });
    co_await done;
}

// A boolean reaches parseInt as its text, any other value unchanged. The result can be empty, so
// callers must test it before use.
std::optional<qint64> asInt(const QJsonValue& value) { return gallery_dl_output::parseInt(value.isBool() ? QJsonValue(gallery_dl_output::textForm(value)) : value); }

// The limit includes the dots: with 160, a text of 161 characters becomes its first 157 plus
// "...", and one of exactly 160 stays whole. Expects a limit of at least 3.
QString cutTo(const QString& text, int limit)
{
    return text.size() > limit ? text.left(limit - 3) + QStringLiteral("...") : text;
}

std::optional<QString> firstNonEmpty(std::initializer_list<QJsonValue> values)
{
    return gallery_dl_output::firstNonEmptyString(values);
}

QString originOf(const QString& host) { return QStringLiteral("https://") + host; }

} // namespace

TikwmDataSource::TikwmDataSource(SharedHttpClient& client, Options options) : m_client(&client), m_options(std::move(options))
{
    // Filled in once here, so the waiting code can use the clock without a null check.
    if (!m_options.clock)
        m_options.clock = systemClock();
}

void TikwmDataSource::resetSpacing()
{
    // Requesters already in line hold their own copy of the future they wait on, so they still get
    // their turn.
    spacing() = SpacingState{};
}

QString TikwmDataSource::endpoint() const
{
    return originOf(host()) + QStringLiteral("/api/");
}

bool TikwmDataSource::isValidHost(const QString& text)
{
    // 253 characters is the longest a DNS name can be; a port counts towards it here. Outer spaces
    // are refused, so host() trims the setting before asking.
    if (text.isEmpty() || text.size() > 253 || text != text.trimmed())
        return false;
    // Parses the text in the place it will take in the address. "a.com:8443" comes back as the
    // same authority with the path "/", while "a.com/x" gives the path "/x" and is refused. The
    // closing comparison catches text that the parser changes, and ignores case because a parsed
    // host is lower-cased.
    const QUrl url(originOf(text) + QLatin1Char('/'), QUrl::StrictMode);
    // Anything beyond host and port (user info, path, query, a second scheme) changes the address
    // the form is posted to.
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && url.path() == QLatin1String("/")
        && !url.hasQuery() && !url.hasFragment()
        && url.authority().compare(text, Qt::CaseInsensitive) == 0;
}

QString TikwmDataSource::host() const
{
    if (m_options.preferences) {
        const std::optional<QString> setting = m_options.preferences->getString(hostSettingKey);
        if (setting && isValidHost(setting->trimmed()))
            return setting->trimmed();
    }
    // Returned as given, without the check the setting goes through, so whoever fills in Options
    // must supply a valid host.
    return m_options.host;
}

// Lines requesters up by chaining futures, then waits out the rest of the spacing. If A starts at
// 0 ms and B asks at 200 ms, B waits 900 ms and starts at 1,100. C, asking at 300 ms, first waits
// for B, then the full 1,100 ms, and starts at 2,200.
QCoro::Task<void> TikwmDataSource::acquireRequestSlot()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    SpacingState& state = spacing();
    // The old tail is copied before this requester's own replaces it. Nothing suspends between the
    // two steps, so no two requesters can wait on the same predecessor.
    const std::optional<QFuture<void>> previous = state.tail;
    state.tail = promise->future();
    // Whatever happens below, the next requester's turn comes.
    const std::shared_ptr<void> release(nullptr, [promise](void*) { promise->finish(); });
    if (previous && !previous->isFinished()) {
        QFuture<void> waiting = *previous;
        co_await waiting;
    }
    const std::shared_ptr<Clock> clock = m_options.clock;
    // Read only after the wait for the predecessor, which has set a newer start in the meantime.
    if (spacing().lastStart) {
        const qint64 elapsed = spacing().lastStart->msecsTo(clock->now());
        if (elapsed < kSpacingMs)
        {
            auto waiting = waitOn(clock, std::chrono::milliseconds(kSpacingMs - elapsed));
            co_await waiting;
        }
    }
    // Set after the delay and before release goes out of scope, so the next in line measures from
    // this start.
    spacing().lastStart = clock->now();
}

QCoro::Task<QByteArray> TikwmDataSource::post(QString url, std::optional<QString> proxyUrl)
{
    const QString proxy = proxyUrl.value_or(QString()).trimmed();
    // A proxied request gets a manager of its own, which keeps the proxy away from other requests.
    // The frame holds it until the method ends, because deleting a manager deletes its replies
    // too.
    std::shared_ptr<QNetworkAccessManager> dedicated;
    if (!proxy.isEmpty()) {
        dedicated = std::make_shared<QNetworkAccessManager>();
        configureHttpClientProxy(*dedicated, proxy); // its failures reach the caller unwrapped
    }
    const QString origin = originOf(host());
    QByteArray body;
    int status = 0;
    try {
        // Proxied and direct requests share the same line. The time spent here does not count
        // towards the request's time limit, which is handed over only with the reply.
        co_await acquireRequestSlot();
        QNetworkRequest request{QUrl(endpoint())};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        request.setRawHeader("Accept", "application/json, text/javascript, */*; q=0.01");
        request.setRawHeader("Origin", origin.toUtf8());
        request.setRawHeader("Referer", (origin + QLatin1Char('/')).toUtf8());
        request.setRawHeader("User-Agent", kBrowserUserAgent);
        request.setRawHeader("X-Requested-With", "XMLHttpRequest");
        // Runs after the headers are set, so it can replace any of them.
        if (m_options.prepareRequest)
            m_options.prepareRequest(request);
        // Percent-encoding keeps the address in one form field: the "&" in "?c=1&d=2" is sent as
        // "%26" and cannot begin another field.
        const QByteArray payload = QByteArrayLiteral("url=") + QUrl::toPercentEncoding(url)
            + QByteArrayLiteral("&count=12&cursor=0&web=1&hd=1");

        // The proxy is tested first, so a configured sender is passed over when there is one.
        QNetworkReply* reply = nullptr;
        if (dedicated)
            reply = dedicated->post(request, payload);
        else if (m_options.sender)
            reply = m_options.sender(request, payload);
        else
            reply = m_client->send(request, "POST", payload);
        // Becomes null if the reply is deleted during the read, in which case the deleteLater
        // below is skipped.
        const QPointer<QNetworkReply> guard(reply);
        // The answer is read only up to the limit; a longer one is cut off, not read to its end.
        BoundedReadRules rules;
        rules.maxBytes = kMaxBodyBytes;
        rules.totalLimit = kRequestTimeLimit;
        QCoro::Task<BoundedRead> reading = readBoundedReply(reply, std::move(rules));
        BoundedRead read = co_await reading;
        if (guard)
            guard->deleteLater();
        status = read.status;
        switch (read.ending) {
        case BoundedRead::Ending::timedOut:
            throw TikwmException(QStringLiteral("TikWM request timed out"));
        case BoundedRead::Ending::tooLarge:
            throw TikwmException(QStringLiteral("TikWM response was too large"));
        case BoundedRead::Ending::transportError:
        case BoundedRead::Ending::dropped:
            throw TikwmException(QStringLiteral("TikWM request failed: ") + read.errorText);
        case BoundedRead::Ending::complete:
        // Not thrown here: the check after the try block reports a status other than 200 together
        // with its number.
        case BoundedRead::Ending::refusedStatus:
            break;
        }
        body = std::move(read.body);
    } catch (const TikwmException&) {
        // Already worded for the caller, so it passes on without the prefix the next handler adds.
        throw;
    } catch (const Exception& e) {
        throw TikwmException(QStringLiteral("TikWM request failed: ") + e.toString());
    }
    if (status != 200)
        throw TikwmException(QStringLiteral("TikWM returned HTTP %1").arg(status));
    co_return body;
}

QCoro::Task<GalleryDlInfo> TikwmDataSource::extractInfo(QString url, std::optional<QString> proxyUrl)
{
    const QByteArray body = co_await post(url, proxyUrl);
    // The caller's address goes along because it becomes info.url, where toResolvedPost looks for
    // the post ID if the file names give none.
    co_return infoFromBody(url, body);
}

QCoro::Task<TikTokResolvedPost> TikwmDataSource::resolvePost(QString url, std::optional<QString> proxyUrl)
{
    const GalleryDlInfo info = co_await extractInfo(url, proxyUrl);
    co_return toResolvedPost(info);
}

// Checks the answer from the outside in: size, encoding, JSON, status code, then data. A failure
// in these, or no usable media address, throws; a missing title, author, cover, duration or date
// does not.
GalleryDlInfo TikwmDataSource::infoFromBody(const QString& url, const QByteArray& body) const
{
    if (body.size() > kMaxBodyBytes)
        throw TikwmException(QStringLiteral("TikWM response was too large"));
    // Stateless makes a character cut off at the end of the body an error instead of holding it
    // back for a next call. The decoding happens on assignment to the string, so hasError has to
    // be asked after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    if (decoder.hasError())
        throw TikwmException(QStringLiteral("TikWM returned invalid JSON"));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw TikwmException(QStringLiteral("TikWM returned invalid JSON"));
    if (!document.isObject())
        throw TikwmException(QStringLiteral("TikWM returned invalid data"));
    const QJsonObject root = document.object();
    const std::optional<qint64> code = asInt(root.value(QLatin1String("code")));
    // A missing or unreadable code is an empty optional, which also differs from 0 and so counts
    // as a failure.
    if (code != 0 || !root.value(QLatin1String("data")).isObject()) {
        const QJsonValue msg = root.value(QLatin1String("msg"));
        // Null is sorted out before the text form is taken, so that it leads to the general
        // message below.
        const QString message = msg.isUndefined() || msg.isNull() ? QString() : gallery_dl_output::textForm(msg).trimmed();
        if (!message.isEmpty())
            throw TikwmException(QStringLiteral("TikWM: ") + cutTo(message, 160));
        throw TikwmException(QStringLiteral("TikWM found no downloadable media"));
    }
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    const std::optional<QString> postId = firstNonEmpty({data.value(QLatin1String("id"))});
    const QUrl base(endpoint());
    const auto resolveHttps = [&base](const QString& raw) -> std::optional<QString> {
        QString text = raw.trimmed();
        if (text.isEmpty())
            return std::nullopt;
        if (text.startsWith(QLatin1String("//")))
            text.prepend(QStringLiteral("https:"));
        const QUrl resolved = base.resolved(QUrl(text));
        // An address that does not parse resolves to itself and prints as nothing.
        if (!resolved.isValid() || resolved.scheme().toLower() != QLatin1String("https") || resolved.host().isEmpty())
            return std::nullopt;
        return resolved.toString();
    };
    const HttpHeaderList itemHeaders{{QStringLiteral("Referer"), originOf(host()) + QLatin1Char('/')},
                                     {QStringLiteral("User-Agent"), QString::fromLatin1(kBrowserUserAgent)}};
    QList<GalleryDlItem> items;
    // Adds one variant, or silently nothing when its address does not resolve, so one bad address
    // does not cost the others.
    const auto addItem = [&](const QJsonValue& address, const QString& label, const QString& suffix, const QString& extension,
                             std::optional<qint64> size, TikTokVariantIdentity identity) {
        const QString raw = address.isUndefined() || address.isNull() ? QString() : gallery_dl_output::textForm(address);
        const std::optional<QString> resolved = resolveHttps(raw);
        if (!resolved)
            return;
        GalleryDlItem item;
        // Counts the items kept, not the fields tried: without a usable "play", the "hdplay" item
        // gets index 1. A photo's place in the post is held in its identity instead.
        item.index = static_cast<int>(items.size()) + 1;
        item.url = *resolved;
        // ID 7301234567 with suffix "watermark" gives "7301234567_watermark.mp4". toResolvedPost
        // reads the ID back from the digits before the first underscore, so the two must change
        // together.
        if (postId)
            item.filename = *postId + QLatin1Char('_') + suffix + QLatin1Char('.') + extension;
        item.extension = extension;
        item.filesize = size;
        item.label = label;
        item.httpHeaders = itemHeaders;
        item.tiktokVariant = identity;
        items.append(item);
    };
    const QJsonValue images = data.value(QLatin1String("images"));
    // An empty images array still counts as a video post. For a photo post the three video fields
    // are not read at all.
    const bool photoPost = images.isArray() && !images.toArray().isEmpty();
    if (!photoPost) {
        addItem(data.value(QLatin1String("play")), QStringLiteral("No watermark"), QStringLiteral("no_watermark"),
                QStringLiteral("mp4"), asInt(data.value(QLatin1String("size"))),
                {TikTokMediaSelector::sdVideoNoWatermark, QStringLiteral("play"), std::nullopt});
        addItem(data.value(QLatin1String("hdplay")), QStringLiteral("HD - no watermark"), QStringLiteral("hd_no_watermark"),
                QStringLiteral("mp4"), asInt(data.value(QLatin1String("hd_size"))),
                {TikTokMediaSelector::hdVideoNoWatermark, QStringLiteral("hdplay"), std::nullopt});
        addItem(data.value(QLatin1String("wmplay")), QStringLiteral("With watermark"), QStringLiteral("watermark"),
                QStringLiteral("mp4"), asInt(data.value(QLatin1String("wm_size"))),
                {TikTokMediaSelector::videoWithWatermark, QStringLiteral("wmplay"), std::nullopt});
    }
    const QJsonValue musicInfo = data.value(QLatin1String("music_info"));
    const QJsonValue musicPlay = musicInfo.isObject() ? musicInfo.toObject().value(QLatin1String("play")) : QJsonValue();
    // A null or blank address in music_info falls back to the plain "music" field. The choice also
    // sets the field name in the variant's identity, so that it names the source really used.
    const bool fromMusicInfo = !(musicPlay.isUndefined() || musicPlay.isNull())
        && !gallery_dl_output::textForm(musicPlay).trimmed().isEmpty();
    addItem(fromMusicInfo ? musicPlay : data.value(QLatin1String("music")), QStringLiteral("Original audio"),
            QStringLiteral("audio"), QStringLiteral("mp3"),
            musicInfo.isObject() ? asInt(musicInfo.toObject().value(QLatin1String("size"))) : std::nullopt,
            {TikTokMediaSelector::originalAudio, fromMusicInfo ? QStringLiteral("music_info.play") : QStringLiteral("music"),
             std::nullopt});
    if (images.isArray()) {
        const QJsonArray list = images.toArray();
        // The limit applies to positions in the list, so entries that addItem drops use it up too.
        // Photos past the 96th are left out without an error.
        for (int i = 0; i < list.size() && i < kMaxPhotos; ++i) {
            const QString text = gallery_dl_output::textForm(list.at(i));
            // Only the path is looked at, so a query does not hide the ending: "/a.webp?x=1" gives
            // "webp". With no known ending it stays "jpg".
            const QString path = QUrl(text).path().toLower();
            QString extension = QStringLiteral("jpg");
            for (const char* ending : {".jpg", ".jpeg", ".png", ".webp", ".avif"})
                if (path.endsWith(QLatin1String(ending))) {
                    // The + 1 skips the dot.
                    extension = QString::fromLatin1(ending + 1);
                    break;
                }
            if (extension == QLatin1String("jpeg"))
                extension = QStringLiteral("jpg");
            // The first photo is "images[0]" by field name, but 1 in its label, file name and
            // position.
            addItem(list.at(i), QStringLiteral("Image %1").arg(i + 1), QStringLiteral("image_%1").arg(i + 1), extension,
                    std::nullopt, {TikTokMediaSelector::photo, QStringLiteral("images[%1]").arg(i), i + 1});
        }
    }
    // One usable address is enough to get past this, even if it is only the audio.
    if (items.isEmpty())
        throw TikwmException(QStringLiteral("TikWM found no valid media URL"));

    GalleryDlInfo info;
    info.url = url;
    const QJsonValue author = data.value(QLatin1String("author"));
    if (author.isObject()) {
        const QJsonObject a = author.toObject();
        // Tried in this order; the first that is not empty becomes the uploader.
        info.uploader = firstNonEmpty({a.value(QLatin1String("unique_id")), a.value(QLatin1String("nickname")),
                                       a.value(QLatin1String("name"))});
    }
    const QJsonValue titleValue = data.value(QLatin1String("title"));
    const QString title = titleValue.isUndefined() || titleValue.isNull() ? QString() : gallery_dl_output::textForm(titleValue).trimmed();
    if (!title.isEmpty()) {
        // Only the title is shortened, to 200 characters with the dots; the description keeps the
        // full text. An untitled post gets a made-up title and no description.
        info.title = cutTo(title, 200);
        info.description = title;
    } else {
        info.title = info.uploader ? QStringLiteral("TikTok by ") + *info.uploader : QStringLiteral("TikTok video");
    }
    info.extractor = QStringLiteral("tiktok");
    if (const auto cover = firstNonEmpty({data.value(QLatin1String("cover")), data.value(QLatin1String("origin_cover")),
                                          data.value(QLatin1String("ai_dynamic_cover"))}))
        info.thumbnail = resolveHttps(*cover);
    if (const auto seconds = asInt(data.value(QLatin1String("duration"))); seconds && *seconds >= 0)
        info.duration = std::chrono::seconds(*seconds);
    // Zero is taken as unknown, as it would otherwise show as the start of 1970. A duration of
    // zero, by contrast, is kept.
    if (const auto created = asInt(data.value(QLatin1String("create_time"))); created && *created > 0)
        info.uploadDate = QDateTime::fromSecsSinceEpoch(*created, Qt::UTC);
    info.items = items;
    return info;
}

// Needs a post ID and at least one item with a variant identity, and throws without either.
TikTokResolvedPost TikwmDataSource::toResolvedPost(const GalleryDlInfo& info)
{
    std::optional<QString> postId;
    // Takes 5 to 32 digits followed by an underscore, at the start of the name; "1234_audio.mp3"
    // is too short to match.
    static const QRegularExpression fromName(QStringLiteral("^(\\d{5,32})_"));
    for (const GalleryDlItem& item : info.items) {
        if (!item.filename)
            continue;
        const QRegularExpressionMatch match = fromName.match(*item.filename);
        if (match.hasMatch()) {
            postId = match.captured(1);
            break;
        }
    }
    if (!postId) {
        // Fallback for items without such a name: "/@user/video/7301234567" gives 7301234567. A
        // short link with no video or photo part gives nothing, and the method throws.
        static const QRegularExpression fromPath(QStringLiteral("/(?:video|photo)/(\\d{5,32})(?:/|$)"));
        const QRegularExpressionMatch match = fromPath.match(QUrl(info.url).path());
        if (match.hasMatch())
            postId = match.captured(1);
    }
    if (!postId)
        throw TikwmException(QStringLiteral("TikWM returned no canonical post ID"));
    TikTokResolvedPost post;
    for (const GalleryDlItem& item : info.items) {
        if (!item.tiktokVariant)
            continue;
        // Goes into both lists in the same pass, so a variant and its receipt share one index. The
        // address and headers are kept only in the receipt.
        const TikTokMediaVariant variant{*item.tiktokVariant, item.extension, item.filesize, item.width, item.height};
        post.catalog.variants.append(variant);
        post.receipts.append(TikTokVariantReceipt{variant, item.url, item.filename, item.httpHeaders,
                                                  item.label.value_or(item.tiktokVariant->displayLabel())});
    }
    if (post.receipts.isEmpty())
        throw TikwmException(QStringLiteral("TikWM returned no typed media receipt"));
    post.catalog.postId = *postId;
    post.catalog.sourceUrl = info.url;
    // infoFromBody sets a title in either case, so this applies to a result built elsewhere.
    post.catalog.title = info.title.value_or(QStringLiteral("TikTok post"));
    post.catalog.description = info.description;
    post.catalog.uploader = info.uploader;
    post.catalog.thumbnail = info.thumbnail;
    post.catalog.duration = info.duration;
    post.catalog.uploadDate = info.uploadDate;
    return post;
}

} // namespace tarvo
