/*
 * Builds the JavaScript that is run inside web pages to find media and follow navigation, and
 * handles the data around it. The scripts are templates whose placeholders are filled in when a
 * script is requested; they report by posting JSON text to named window objects. The host script
 * stamps a bridge token on what it relays, and parseCatalogStatus accepts a status only with that
 * same token. Separately, remote configuration entries become a media agent policy, and the user's
 * settings become a starting quality hint.
 */
#include "features/browser/domain/media_page_scripts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace tarvo {

namespace {

// Hooks go in first and call the page's own functions with unchanged arguments; the try blocks
// keep a reporting error from breaking the page. An address is reported once, and a DRM signal,
// having no address or type text, shares one empty key and so is sent once. After 120 reports only
// items marked primary pass. Forty queued items leave as 15, 15 and 10. Order matters in the
// tests: non-media extensions are refused before CDN hosts are accepted, and ".ts" matches both
// lists but is classed as a segment because that test runs first.
const char* const kInterceptorScript = R"JS((function () {
  'use strict';
  if (window.__BRAND___media_interceptor) return;
  window.__BRAND___media_interceptor = true;
  var seen = new Set();
  var pending = [];
  var flushTimer = null;
  var sent = 0;
  var CAP = 120;
  function pageThumb() {
    try {
      var m = document.querySelector('meta[property="og:image"]') || document.querySelector('meta[name="twitter:image"]') ||
        document.querySelector('meta[property="twitter:image"]');
      return (m && m.content) || '';
    } catch (e) { return ''; }
  }
  function post(items) {
    try { window.mediaInterceptor.postMessage(JSON.stringify(items)); } catch (e) {}
  }
  function flush() {
    if (flushTimer) { clearTimeout(flushTimer); flushTimer = null; }
    if (pending.length === 0) return;
    var batch = pending.splice(0, 15);
    post(batch);
    if (pending.length > 0 && !flushTimer) flushTimer = setTimeout(flush, 60);
  }
  function report(item) {
    var key = item.url || item.mimeType || '';
    if (seen.has(key)) return;
    seen.add(key);
    if (sent >= CAP && item.primary !== true) return;
    sent++;
    item.pageTitle = document.title || '';
    item.pageUrl = location.href;
    item.pageThumb = pageThumb();
    pending.push(item);
    if (item.type === 'drm') { flush(); return; }
    if (!flushTimer) flushTimer = setTimeout(flush, 400);
  }
  var VIDEO = /\.(mp4|webm|mkv|avi|mov|wmv|flv|f4v|m4v|3gp|3g2|ts|mts|m2ts|ogv|vob|divx)$/i;
  var AUDIO = /\.(mp3|m4a|aac|ogg|opus|flac|wav|wma|weba|aiff|aif)$/i;
  var STREAM = /\.(m3u8|mpd)$/i;
  var SEGMENT = /\.(ts|m4s)$/i;
  var NON_MEDIA = /\.(js|css|json|html|htm|xml|svg|woff|woff2|ttf|eot|otf|png|jpg|jpeg|gif|ico|webp|avif|bmp|cur|map|txt|md|pdf|zip|gz|br|wasm|kf)$/i;
  var SEGMENT_MARK = /[\/_-](seg|segment|chunk|frag)[-_]?\d/i;
  var CDN = [/fbcdn\.net/i, /cdninstagram\.com/i, /video\.twimg\.com/i, /tiktokcdn\.com/i, /tiktokcdn-us\.com/i,
    /akamaihd\.net/i, /cloudfront\.net/i, /fastly\.net/i];
  var ADS = [/doubleclick\.net/i, /googlesyndication\.com/i, /googleadservices\.com/i, /google-analytics\.com/i,
    /googletagmanager\.com/i, /googletagservices\.com/i, /adservice\.google\./i, /pixel\.facebook\.com/i,
    /amazon-adsystem\.com/i, /scorecardresearch\.com/i, /quantserve\.com/i, /comscore\.com/i, /hotjar\.com/i,
    /mouseflow\.com/i, /fullstory\.com/i, /mixpanel\.com/i, /amplitude\.com/i];
  var AD_PATH = /\/(pixel|beacon|track|analytics|telemetry)/i;
  function resolve(url) { try { return new URL(url, location.href); } catch (e) { return null; } }
  function anyOf(list, text) { for (var i = 0; i < list.length; i++) if (list[i].test(text)) return true; return false; }
  function isMediaUrl(url) {
    if (typeof url !== 'string' || url.length === 0) return false;
    var lower = url.toLowerCase();
    if (lower.indexOf('data:') === 0 || lower.indexOf('blob:') === 0 || lower.indexOf('chrome:') === 0) return false;
    var u = resolve(url);
    if (!u) return false;
    if (anyOf(ADS, u.hostname) || AD_PATH.test(u.pathname)) return false;
    if (NON_MEDIA.test(u.pathname)) return false;
    if (VIDEO.test(u.pathname) || AUDIO.test(u.pathname) || STREAM.test(u.pathname)) return true;
    if (SEGMENT.test(u.pathname) && u.pathname.length > 5) return true;
    if (anyOf(CDN, u.hostname)) return true;
    var q = u.search.toLowerCase();
    return q.indexOf('mime=video') >= 0 || q.indexOf('mime=audio') >= 0 || q.indexOf('itag=') >= 0;
  }
  function classifyUrl(url) {
    var u = resolve(url);
    if (!u) return 'unknown';
    if (STREAM.test(u.pathname)) return 'stream';
    if (SEGMENT.test(u.pathname) || SEGMENT_MARK.test(u.pathname)) return 'segment';
    if (AUDIO.test(u.pathname)) return 'audio';
    if (VIDEO.test(u.pathname)) return 'video';
    if (anyOf(CDN, u.hostname)) return 'video';
    return 'unknown';
  }
  function absolute(url) { var u = resolve(url); return u ? u.href : url; }
  try {
    var drmSignal = function () { report({source: 'drm', type: 'drm'}); };
    if (navigator.requestMediaKeySystemAccess) {
      var askKeys = navigator.requestMediaKeySystemAccess.bind(navigator);
      navigator.requestMediaKeySystemAccess = function () { drmSignal(); return askKeys.apply(null, arguments); };
    }
    document.addEventListener('encrypted', drmSignal, true);
  } catch (e) {}
  try {
    var onEntries = function (entries) {
      entries.forEach(function (entry) {
        var name = entry.name;
        if (!isMediaUrl(name)) return;
        var size = entry.transferSize;
        if (!STREAM.test((resolve(name) || {pathname: ''}).pathname) && size > 0 && size < 51200) return;
        report({url: name, source: 'performance', type: classifyUrl(name), size: size || null, initiator: entry.initiatorType || null});
      });
    };
    var observer = new PerformanceObserver(function (list) { onEntries(list.getEntries()); });
    observer.observe({type: 'resource', buffered: true});
  } catch (e) {}
  try {
    var pageFetch = window.fetch;
    if (pageFetch) {
      window.fetch = function (input) {
        try {
          var url = typeof input === 'string' ? input : (input && input.url) || '';
          if (isMediaUrl(url)) report({url: absolute(url), source: 'fetch', type: classifyUrl(url), size: null, initiator: null});
        } catch (e) {}
        return pageFetch.apply(this, arguments);
      };
    }
  } catch (e) {}
  try {
    var open = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function (method, url) {
      try {
        this.__BRAND___url = url;
        if (isMediaUrl(String(url))) report({url: absolute(String(url)), source: 'xhr', type: classifyUrl(String(url)), size: null, initiator: null});
      } catch (e) {}
      return open.apply(this, arguments);
    };
  } catch (e) {}
  try {
    var isDecorative = function (element, url) {
      if (element && element.tagName === 'VIDEO' && element.autoplay && element.muted && element.loop) return true;
      var u = resolve(url);
      return !!u && u.pathname.toLowerCase().indexOf('.gif.') >= 0;
    };
    var usable = function (url) {
      return typeof url === 'string' && url.length > 0 && url.indexOf('blob:') !== 0 && url.indexOf('data:') !== 0 && isMediaUrl(url);
    };
    var scanMediaElement = function (element) {
      var tag = (element.tagName || '').toLowerCase();
      if (tag === 'video' || tag === 'audio' || tag === 'source') {
        var src = element.src || element.currentSrc || element.getAttribute('src');
        if (usable(src))
          report({url: absolute(src), source: 'dom', type: tag === 'audio' ? 'audio' : 'video', size: null,
            decorative: isDecorative(element, src), initiator: tag});
      }
      ['data-src', 'data-video-src', 'data-video-url', 'data-mp4', 'data-file'].forEach(function (name) {
        var value = element.getAttribute && element.getAttribute(name);
        if (usable(value))
          report({url: absolute(value), source: 'dom', type: classifyUrl(value), size: null,
            decorative: isDecorative(element, value), initiator: 'dataset'});
      });
    };
    var SELECTOR = 'video, audio, source, [data-src], [data-video-src], [data-video-url], [data-mp4], [data-file]';
    var scanTree = function (node) {
      if (!node || node.nodeType !== 1) return;
      scanMediaElement(node);
      node.querySelectorAll(SELECTOR).forEach(scanMediaElement);
    };
    if (document.body) {
      scanTree(document.body);
      new MutationObserver(function (records) {
        records.forEach(function (record) { record.addedNodes.forEach(scanTree); });
      }).observe(document.body, {childList: true, subtree: true});
    }
  } catch (e) {}
  try {
    if (window.MediaSource && MediaSource.prototype.addSourceBuffer) {
      var addBuffer = MediaSource.prototype.addSourceBuffer;
      MediaSource.prototype.addSourceBuffer = function (mime) {
        try {
          var m = String(mime || '');
          report({url: null, source: 'mediasource', type: m.indexOf('video') === 0 ? 'video' : m.indexOf('audio') === 0 ? 'audio' : 'unknown',
            size: null, mimeType: m, initiator: null});
        } catch (e) {}
        return addBuffer.apply(this, arguments);
      };
    }
  } catch (e) {}
  function structured() {
    try {
      document.querySelectorAll('meta[property="og:video"], meta[property="og:video:url"], meta[property="og:video:secure_url"], meta[name="twitter:player:stream"]')
        .forEach(function (meta) {
          if (isMediaUrl(meta.content))
            report({url: absolute(meta.content), source: 'structured', type: 'video', size: null, primary: true, initiator: 'og'});
        });
    } catch (e) {}
    try {
      var KEYS = ['@graph', 'video', 'mainEntity', 'mainEntityOfPage', 'associatedMedia', 'hasPart', 'itemListElement'];
      var walk = function (node, level) {
        if (level > 6 || node === null || typeof node !== 'object') return;
        if (Array.isArray(node)) { node.slice(0, 50).forEach(function (child) { walk(child, level + 1); }); return; }
        var type = node['@type'];
        var isVideo = type === 'VideoObject' || (Array.isArray(type) && type.indexOf('VideoObject') >= 0);
        if (isVideo && typeof node.contentUrl === 'string' && isMediaUrl(node.contentUrl)) {
          var d = node.duration;
          report({url: absolute(node.contentUrl), source: 'structured', type: 'video', size: null, primary: true,
            duration: typeof d === 'string' || typeof d === 'number' ? String(d) : null, initiator: 'ld+json'});
        }
        KEYS.forEach(function (key) { if (node[key] !== undefined) walk(node[key], level + 1); });
      };
      var blocks = document.querySelectorAll('script[type="application/ld+json"]');
      for (var i = 0; i < blocks.length && i < 12; i++) {
        var text = blocks[i].textContent || '';
        if (!text || text.length > 200000 || text.indexOf('contentUrl') < 0) continue;
        var parsed;
        try { parsed = JSON.parse(text); } catch (e) { continue; }
        walk(parsed, 0);
      }
    } catch (e) {}
  }
  structured();
  setTimeout(structured, 1500);
  setTimeout(structured, 4000);
})();)JS";

// Wrapped history calls, two events and a 700 ms poll all end in reportUrlChange, which ignores an
// unchanged address, so overlapping triggers send one message. The remembered address changes at
// once but the message waits 300 ms and reads the address when it fires, so a burst of route
// changes reports just the last. The original history call runs first, since the address is only
// new after it. Scrolling is reported 2.5 seconds after the last scroll event. Title changes are
// watched only if a title element exists when the script runs.
const char* const kSpaMonitorScript = R"JS((function () {
  'use strict';
  if (window.__BRAND___spa_monitor) return;
  window.__BRAND___spa_monitor = true;
  var last = location.href;
  var timer = null;
  function send(message) { try { window.spaUrlChange.postMessage(JSON.stringify(message)); } catch (e) {} }
  function reportUrlChange() {
    if (location.href === last) return;
    last = location.href;
    if (timer) clearTimeout(timer);
    timer = setTimeout(function () { timer = null; send({type: 'spa_navigation', url: location.href, title: document.title || ''}); }, 300);
  }
  try {
    ['pushState', 'replaceState'].forEach(function (name) {
      var original = history[name];
      history[name] = function () { var result = original.apply(this, arguments); reportUrlChange(); return result; };
    });
  } catch (e) {}
  try { window.addEventListener('popstate', function () { setTimeout(reportUrlChange, 50); }); } catch (e) {}
  try { window.addEventListener('hashchange', reportUrlChange); } catch (e) {}
  try { setInterval(reportUrlChange, 700); } catch (e) {}
  try {
    var titleElement = document.querySelector('title');
    if (titleElement) {
      var lastTitle = document.title;
      new MutationObserver(function () {
        if (document.title === lastTitle) return;
        lastTitle = document.title;
        send({type: 'title_update', url: location.href, title: document.title});
      }).observe(titleElement, {childList: true, characterData: true, subtree: true});
    }
  } catch (e) {}
  try {
    var scrollTimer = null;
    window.addEventListener('scroll', function () {
      if (scrollTimer) clearTimeout(scrollTimer);
      scrollTimer = setTimeout(function () { scrollTimer = null; send({type: 'scroll_update', url: location.href}); }, 2500);
    }, {passive: true});
  } catch (e) {}
})();)JS";

// Outside YouTube it stops on two account hosts and on addresses containing "login". The policy
// and defaults are fixed properties, so the first run's values stay for the page's life, and the
// active flag stops listeners being added twice. The last gesture starts at minus infinity, so a
// download request is dropped until a trusted press, Enter or Space, and again 3000 ms after the
// latest one; "resolve-platform-catalog" is exempt. The token is assigned over any value the page
// put in that field. Ready is announced at once and again on request, so an agent that starts
// later still hears it.
const char* const kHostActivationScript = R"JS((function () {
  var host = (location.hostname || '').toLowerCase();
  var youtube = host === 'youtube.com' || host.slice(-12) === '.youtube.com';
  var account = host === 'accounts.google.com' || host === 'myaccount.google.com';
  if (!youtube && (account || location.href.toLowerCase().indexOf('login') >= 0)) return;
  var policy = Object.freeze(__FLAGS__);
  var defaults = Object.freeze({});
  try { document.documentElement.setAttribute('data-pelkin-download-defaults', JSON.stringify(defaults)); } catch (e) {}
  try { Object.defineProperty(window, '__pelkinMediaAdapterPolicy', {value: policy, writable: false, configurable: false}); } catch (e) {}
  try { Object.defineProperty(window, '__pelkinDownloadDefaults', {value: defaults, writable: false, configurable: false}); } catch (e) {}
  if (window.__pelkinMediaHostActive) return;
  window.__pelkinMediaHostActive = true;
  var token = __TOKEN__;
  var lastGesture = -Infinity;
  function gesture() { lastGesture = performance.now(); }
  document.addEventListener('pointerdown', function (event) { if (event.isTrusted) gesture(); }, true);
  document.addEventListener('keydown', function (event) {
    if (event.isTrusted && (event.key === 'Enter' || event.key === ' ')) gesture();
  }, true);
  function parsedDetail(event, limit) {
    var detail = event.detail;
    if (typeof detail !== 'string' || detail.length === 0 || detail.length > limit) return null;
    try {
      var value = JSON.parse(detail);
      return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
    } catch (e) { return null; }
  }
  document.addEventListener('__tarvo_inapp_download_request', function (event) {
    var request = parsedDetail(event, 278528);
    if (!request) return;
    if (request.type !== 'resolve-platform-catalog' && performance.now() - lastGesture > 3000) return;
    request.bridgeToken = token;
    try { window.TarvoExtensionDownload.postMessage(JSON.stringify(request)); } catch (e) {}
  });
  document.addEventListener('__pelkin_media_agent_catalog_status', function (event) {
    var status = parsedDetail(event, 4096);
    if (!status) return;
    status.bridgeToken = token;
    try { window.TarvoMediaAgentStatus.postMessage(JSON.stringify(status)); } catch (e) {}
  });
  function ready() { try { document.dispatchEvent(new CustomEvent('__pelkin_media_host_ready')); } catch (e) {} }
  document.addEventListener('__pelkin_media_host_request', ready);
  ready();
})();)JS";

// A JSON document here holds an array or object, so the text is wrapped in an array and the
// brackets are cut off: ["abc"] becomes "abc" with its quotes. Quotes, backslashes and line breaks
// in the text come out escaped, which keeps the script literal intact.
QString scriptJsonString(const QString& text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

} // namespace

// These names serve both as flag keys in adapterFlags and as part of the configuration keys in
// fromRemoteConfig, so adding one here extends both. They must stay lower case, because
// configuration keys are lowered before they are compared.
const QStringList& BrowserMediaAgentPolicy::platforms()
{
    static const QStringList list{QStringLiteral("youtube"),   QStringLiteral("tiktok"), QStringLiteral("instagram"),
                                  QStringLiteral("facebook"), QStringLiteral("x"),      QStringLiteral("vimeo")};
    return list;
}

QJsonObject BrowserMediaAgentPolicy::adapterFlags() const
{
    QJsonObject flags;
    // Going through the known list means an unknown name in disabledPlatforms has no effect. With
    // only "x" disabled, "x" is false and the others are true.
    for (const QString& platform : platforms())
        flags.insert(platform, !disabledPlatforms.contains(platform));
    return flags;
}

// An unreadable text is kept apart from false, so that fromRemoteConfig can ignore it instead of
// switching something off. " ON " gives true; "2" gives none.
std::optional<bool> BrowserMediaAgentPolicy::parseBoolean(const QString& text)
{
    const QString value = text.trimmed().toLower();
    if (value == u"true" || value == u"1" || value == u"yes" || value == u"on")
        return true;
    if (value == u"false" || value == u"0" || value == u"no" || value == u"off")
        return false;
    return std::nullopt;
}

BrowserMediaAgentPolicy BrowserMediaAgentPolicy::fromRemoteConfig(const QList<RemoteConfigResponse>& entries)
{
    QHash<QString, bool> recorded;
    // For a repeated key the last readable entry wins; an unreadable one neither replaces an
    // earlier value nor adds one.
    for (const RemoteConfigResponse& entry : entries)
        if (const std::optional<bool> value = parseBoolean(entry.value))
            recorded.insert(entry.key.trimmed().toLower(), *value);
    BrowserMediaAgentPolicy policy;
    // A missing key counts as enabled, so a platform is disabled only by an explicit false, for
    // TikTok under "pelkin_inapp_media_adapter_tiktok_enabled".
    for (const QString& platform : platforms())
        if (recorded.value(QStringLiteral("pelkin_inapp_media_adapter_") + platform + QStringLiteral("_enabled"), true) == false)
            policy.disabledPlatforms.insert(platform);
    // The overall switch is independent of the platform set: turning the agent off leaves
    // disabledPlatforms as the entries made it.
    policy.mediaAgentEnabled = recorded.value(QStringLiteral("pelkin_inapp_media_agent_enabled"), true);
    return policy;
}

QJsonObject browserMediaSelectionHint(const SettingsState& settings, const std::optional<PlatformQualityPreference>& youtube)
{
    // Target and intent are taken from one source as a pair, never mixed. A saved choice with an
    // intent but no target therefore leaves the target empty, even when the settings have one.
    const bool preferenceDecides = youtube && (youtube->qualityTarget || youtube->qualityIntent);
    // A saved target without an intent means a specific quality was picked.
    const DownloadQualityIntent intent =
        preferenceDecides ? youtube->qualityIntent.value_or(DownloadQualityIntent::specific) : settings.defaultDownloadQualityIntent;
    const std::optional<PortableQualityTarget> target = preferenceDecides ? youtube->qualityTarget : settings.defaultDownloadQualityTarget;
    QString mode;
    // The saved file type is the finer choice and comes before the saved media type; the settings
    // count only when there is no saved choice at all.
    if (youtube && youtube->fileType)
        mode = toDbString(*youtube->fileType);
    else if (youtube)
        mode = toDbString(youtube->mediaType);
    else
        mode = toDbString(settings.defaultDownloadFileType);
    // This limit falls back on its own, apart from the target and intent pair, so a saved choice
    // without a limit still uses the settings' one.
    const int maxResolution = youtube && youtube->maxResolution ? *youtube->maxResolution : settings.maxResolution;
    QJsonObject hint{{QStringLiteral("mode"), mode}, {QStringLiteral("intent"), toDbString(intent)}};
    // The target's height comes first, then a limit of at least 1, then 1080 for the recommended
    // intent. With no target height, a saved limit of 720 and a settings limit of 1440, the hint
    // is 720. If none applies the key is left out.
    if (target && target->targetHeight)
        hint.insert(QStringLiteral("targetHeight"), *target->targetHeight);
    else if (maxResolution >= 1)
        hint.insert(QStringLiteral("targetHeight"), maxResolution);
    else if (intent == DownloadQualityIntent::recommended)
        hint.insert(QStringLiteral("targetHeight"), 1080);
    // An explicit cap from the target hides the frame rate preference completely.
    if (target && target->targetFpsCap) {
        hint.insert(QStringLiteral("targetFpsCap"), *target->targetFpsCap);
    } else {
        // Only "prefer30" and "prefer60" turn into a cap; with another preference the hint carries
        // no "targetFpsCap".
        const QString fps = youtube && youtube->fpsPreference ? *youtube->fpsPreference : toDbString(settings.fpsPreference);
        if (fps == u"prefer30")
            hint.insert(QStringLiteral("targetFpsCap"), 30);
        else if (fps == u"prefer60")
            hint.insert(QStringLiteral("targetFpsCap"), 60);
    }
    if (target && target->targetBitrateKbps)
        hint.insert(QStringLiteral("targetBitrateKbps"), *target->targetBitrateKbps);
    // An audio hint names a container only when the target has an output format. For other modes
    // the container is always present, and the target's output format is not consulted.
    if (mode == u"audio") {
        if (target && target->outputFormat)
            hint.insert(QStringLiteral("container"), *target->outputFormat);
    } else {
        hint.insert(QStringLiteral("container"), youtube && youtube->containerFormat ? *youtube->containerFormat
                                                                                       : toDbString(settings.containerFormatPreference));
    }
    return hint;
}

// The brand word is pasted into JavaScript property names such as the guard global, so it must be
// valid at the start of an identifier: a space, a hyphen or a leading digit would break the
// script's syntax.
MediaInterceptorService::MediaInterceptorService(QString brandWord) : m_brand(std::move(brandWord)) {}

QString MediaInterceptorService::generateScript() const
{
    // Replaces each occurrence, in the guard and in the property set on requests alike. With the
    // brand "demo" the guard becomes window.demo_media_interceptor, since one underscore after the
    // placeholder remains.
    return QString::fromUtf8(kInterceptorScript).replace(QStringLiteral("__BRAND__"), m_brand);
}

QString MediaInterceptorService::generateSpaMonitorScript() const
{
    // The guard name differs from the interceptor's, so both scripts can run in one page in either
    // order.
    return QString::fromUtf8(kSpaMonitorScript).replace(QStringLiteral("__BRAND__"), m_brand);
}

QString WebViewMediaExtensionService::hostActivationScript(const QString& bridgeToken)
{
    // A default policy has nothing disabled, so the flags written into this script are all true.
    const QString flags = QString::fromUtf8(QJsonDocument(BrowserMediaAgentPolicy().adapterFlags()).toJson(QJsonDocument::Compact));
    // The token goes in last, so placeholder text inside it is not expanded by the flags step. It
    // brings its own quotes from scriptJsonString, which is why the template has none around the
    // placeholder.
    return QString::fromUtf8(kHostActivationScript)
        .replace(QStringLiteral("__FLAGS__"), flags)
        .replace(QStringLiteral("__TOKEN__"), scriptJsonString(bridgeToken));
}

// The receiving end of the status relay in the host script. Any failed check gives none for the
// whole message; nothing is repaired or partly accepted.
std::optional<WebViewMediaAgentCatalogStatus> WebViewMediaExtensionService::parseCatalogStatus(const QVariant& message,
                                                                                                const std::optional<QString>& bridgeToken)
{
    QString text;
    // The page script posts JSON text, but a message that arrives as a structured value is written
    // back to JSON so that both forms pass the same checks.
    if (message.typeId() == QMetaType::QString)
        text = message.toString();
    else
        text = QString::fromUtf8(QJsonDocument::fromVariant(message).toJson(QJsonDocument::Compact));
    // This limit is in UTF-8 bytes and includes the token, while the page script counts characters
    // before adding it, so a status close to the limit can pass there and still be refused here.
    if (text.toUtf8().size() > 4096)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    static const QSet<QString> allowed{QStringLiteral("version"), QStringLiteral("count"), QStringLiteral("pageUrl"),
                                       QStringLiteral("bridgeToken")};
    // One unknown key refuses the message, so a new status field must be added to the allowed set
    // before the page sends it.
    for (const QString& key : object.keys())
        if (!allowed.contains(key))
            return std::nullopt;
    // Without an expected token no status is accepted. The comparison is between JSON values, so a
    // missing token or one of another type does not match.
    if (!bridgeToken || object.value(QStringLiteral("bridgeToken")) != QJsonValue(*bridgeToken))
        return std::nullopt;
    const QJsonValue version = object.value(QStringLiteral("version"));
    // The version must be the number 1; the text "1" is refused.
    if (!version.isDouble() || version.toDouble() != 1)
        return std::nullopt;
    const QJsonValue count = object.value(QStringLiteral("count"));
    // Converting to an integer and back exposes fractions: 3.5 returns as 3 and is refused. Both 0
    // and 512 are accepted.
    if (!count.isDouble() || count.toDouble() != double(qint64(count.toDouble())) || count.toDouble() < 0 || count.toDouble() > 512)
        return std::nullopt;
    // A missing or non-text "pageUrl" turns into empty text here, which the checks below refuse.
    const QUrl page(object.value(QStringLiteral("pageUrl")).toString(), QUrl::StrictMode);
    const QString scheme = page.scheme().toLower();
    // Only web addresses with a host pass, and one that carries a user name or password is
    // refused.
    if (!page.isValid() || (scheme != u"http" && scheme != u"https") || page.host().isEmpty() || !page.userInfo().isEmpty())
        return std::nullopt;
    // Dropping the fragment makes two positions within one page, such as "#t=5" and "#t=9", give
    // the same pageUrl. A caller comparing it with the tab's address must normalise that address
    // the same way.
    return WebViewMediaAgentCatalogStatus{int(count.toDouble()), page.adjusted(QUrl::RemoveFragment).toString(QUrl::FullyEncoded)};
}

} // namespace tarvo
