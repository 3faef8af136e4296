// A page's own download request: a click on the page's button sends "open-download-options"
// through the host activation relay, the download flow gets the picked item and the page gets its
// answer; the same request from a tab in the background is refused as another page's.
#include "core/providers/provider_container.h"
#include "features/browser/presentation/providers/browser_media_providers.h"
#include "features/browser/presentation/browser_screen/browser_screen.h"
#include "support/await.h"
#include "support/browser_test_session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The button covers the page's top left 400 by 300 pixels so that a click by position hits it.
// Requests and answers travel as JSON text in event details, and the answer is copied into the
// title, where the test can read it through the controller. The spaces around the clip's title are
// there to be trimmed.
const char* const kAgentPage = R"(<html><head><title>Agent page</title></head><body>
<button id="pick" style="position:absolute;left:0;top:0;width:400px;height:300px">Download this clip</button>
<script>
document.addEventListener('__tarvo_inapp_download_result', function (e) { document.title = 'answer:' + e.detail; });
document.getElementById('pick').addEventListener('click', function () {
  document.dispatchEvent(new CustomEvent('__tarvo_inapp_download_request', {detail: JSON.stringify({
    type: 'open-download-options', requestId: '01234567-89ab-cdef-0123-456789abcdef',
    payload: {pageUrl: location.href, sourceUrl: location.origin + '/files/clip.mp4', title: '  Agent clip  '}})}));
});
</script></body></html>)";

// The widget the engine draws the page into and takes the pointer on.
QWidget* pageSurface(QWidget& screen)
{
    // The view is recognised by class name, and views of tabs in the background are passed over
    // because they are not visible. Input goes to the view's focus proxy when it has one, since
    // that child is the widget that passes events to the page.
    for (QWidget* child : screen.findChildren<QWidget*>())
        if (child->inherits("QWebEngineView") && child->isVisible())
            return child->focusProxy() ? child->focusProxy() : child;
    // Null when no page is on screen, which the caller has to check before clicking.
    return nullptr;
}

} // namespace

// Sends the same kind of request by both ways in: first from the page through a click, then
// straight to the handler once the tab has gone to the background.
TEST(BrowserPageDownloadRequests, AClickOnThePagesButtonReachesTheDownloadFlowAndABackgroundTabsRequestIsRefused)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    TestHttpServer& site = session.site;
    ProviderContainer& container = session.container;
    site.route("GET", QStringLiteral("/agent"), [](const HttpRequest&) { return HttpResponse::text(200, kAgentPage, "text/html"); });
    // Declared before the screen so that it outlives it, because the callback below writes into it
    // by reference.
    QList<BrowserDownloadTarget> recorded;
    MediaSniffPanelServices services;
    // Takes the place of the download flow: it notes the target and answers true at once, so the
    // page's answer does not hang on a dialog.
    services.onDownloadTarget = [&recorded](BrowserDownloadTarget target) -> QCoro::Task<bool> {
        recorded << target;
        co_return true;
    };
    BrowserScreen screen(container, *session.engine.factory(), services);
    screen.resize(900, 600);
    screen.show();
    screen.setActive(true);
    const QString page = site.url(QStringLiteral("/agent")).toString();
    screen.loadActiveUrl(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return container.read(browserPageUrlProvider).value() == page; }, 30000));
    const QString tabId = screen.tabState().activeTabId;
    AppWebViewController* controller = screen.controllerFor(tabId);
    // The token is checked now because the request built by hand further down dereferences it.
    ASSERT_TRUE(controller && controller->mediaBridgeToken());
    // The click goes to a position and not to an element, so the page gets half a second to be
    // laid out and drawn.
    QTest::qWait(500);

    QWidget* surface = pageSurface(screen);
    ASSERT_NE(surface, nullptr);
    // The point lies inside the 400 by 300 button. Sent as window input, the click reaches the
    // page as a user's gesture, which a click made by a script would not be.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->title().value_or(QString()).startsWith(u"answer:"); }, 15000))
        << controller->title().value_or(QString()).toStdString();
    // Skips the seven characters of "answer:" and parses the rest, which is the event's detail as
    // the page received it.
    const QJsonObject answer = QJsonDocument::fromJson(controller->title()->mid(7).toUtf8()).object();
    EXPECT_EQ(answer.value(QStringLiteral("requestId")).toString(), QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"));
    EXPECT_EQ(answer.value(QStringLiteral("ok")), QJsonValue(true));
    EXPECT_EQ(answer.value(QStringLiteral("value")).toObject().value(QStringLiteral("accepted")), QJsonValue(true));
    // Exactly one target: a request handled twice would fail here even though the page had got a
    // good answer.
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded.first().url, site.url(QStringLiteral("/files/clip.mp4")).toString());
    EXPECT_EQ(recorded.first().pageUrl, page);
    // The page sent the title with two spaces on either side.
    EXPECT_EQ(recorded.first().title, QStringLiteral("Agent clip"));
    EXPECT_TRUE(recorded.first().isDirectMedia);

    // The same request once its tab is in the background: the other page's, refused.
    screen.newTab();
    // The token is the tab's own and pageUrl is the address the tab really shows, so being in the
    // background is the one thing left that can get this request refused.
    const QJsonObject request{{QStringLiteral("type"), QStringLiteral("open-download-options")},
                              {QStringLiteral("bridgeToken"), *controller->mediaBridgeToken()},
                              {QStringLiteral("requestId"), QStringLiteral("01234567-89ab-cdef-0123-456789abcdef")},
                              {QStringLiteral("payload"), QJsonObject{{QStringLiteral("pageUrl"), page},
                                                                      {QStringLiteral("sourceUrl"), site.url(QStringLiteral("/files/clip.mp4")).toString()}}}};
    const QJsonObject refused = awaitTask(screen.mediaController()->handleExtensionDownload(
        tabId, controller, QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact))));
    // This refusal is not an error reply: it comes as a value whose accepted is false. The
    // unchanged count shows that the download flow was not called.
    EXPECT_EQ(refused.value(QStringLiteral("value")).toObject().value(QStringLiteral("accepted")), QJsonValue(false));
    EXPECT_EQ(recorded.size(), 1);
    // A request type the browser does not take gets its refusal.
    const QJsonObject retired = awaitTask(screen.mediaController()->handleExtensionDownload(
        tabId, controller, QStringLiteral(R"({"type":"old-kind","requestId":"x"})")));
    // The request carries no token, yet the complaint is about its type, so the type is judged
    // before the token. The id is echoed even so, which lets a page match the refusal to its
    // request.
    EXPECT_EQ(retired.value(QStringLiteral("error")).toString(), QStringLiteral("request_type_invalid"));
    EXPECT_EQ(retired.value(QStringLiteral("requestId")).toString(), QStringLiteral("x"));
}

namespace {

// A page that asks for its platform catalog twice: once through the program's relay, once by
// posting to the handler itself with a token it made up. Each answer is appended to the title.
const char* const kCatalogPage = R"(<html><head><title>Catalog page</title></head><body>
<script>
var answers = [];
document.addEventListener('__tarvo_inapp_download_result', function (e) {
  var reply = JSON.parse(e.detail);
  answers.push(reply.requestId + '=' + reply.error);
  document.title = 'answers:' + answers.join(',');
});
function ask() {
  document.dispatchEvent(new CustomEvent('__tarvo_inapp_download_request', {detail: JSON.stringify({
    type: 'resolve-platform-catalog', requestId: '11111111-2222-3333-4444-555555555555', payload: {pageUrl: location.href}})}));
  window.TarvoExtensionDownload.postMessage(JSON.stringify({
    type: 'resolve-platform-catalog', requestId: '66666666-7777-8888-9999-000000000000',
    bridgeToken: '00000000-0000-4000-8000-000000000000', payload: {pageUrl: location.href}}));
}
var asked = false;
document.addEventListener('__pelkin_media_host_ready', function () { if (!asked) { asked = true; setTimeout(ask, 100); } });
document.dispatchEvent(new CustomEvent('__pelkin_media_host_request'));
</script></body></html>)";

} // namespace

// Both requests leave the same page at the same moment and differ in their way in, so the two
// errors show how far each one got. The page waits for the relay's ready event before asking,
// because a request sent earlier would find nobody listening.
TEST(BrowserPageDownloadRequests, ACatalogRequestWithAForgedTokenIsRefusedAndARelayedOneIsCheckedForItsPage)
{
    if (const QString why = WebEngineSession::unavailable(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    BrowserTestSession session;
    ASSERT_TRUE(session.start());
    session.site.route("GET", QStringLiteral("/catalog"), [](const HttpRequest&) { return HttpResponse::text(200, kCatalogPage, "text/html"); });
    ProviderContainer& container = session.container;
    BrowserScreen screen(container, *session.engine.factory(), MediaSniffPanelServices{});
    screen.resize(900, 600);
    screen.show();
    screen.setActive(true);
    screen.loadActiveUrl(session.site.url(QStringLiteral("/catalog")).toString());
    // Filled in by the poll below and kept, because the failure message and the last check read it
    // too.
    AppWebViewController* controller = nullptr;
    // The relayed request is for a page on neither platform; the forged one never gets that far.
    const QString expected = QStringLiteral("11111111-2222-3333-4444-555555555555=request_page_mismatch");
    // Matched from the equals sign on, so the check does not depend on which request id the
    // refusal carries.
    const QString forged = QStringLiteral("=bridge_token_invalid");
    // The answers may come in either order, so the title is searched for both instead of being
    // compared as a whole.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looked up again at each poll, since the tab may not have a controller yet. A missing
            // controller or title counts as an empty title.
            controller = screen.controllerFor(screen.tabState().activeTabId);
            const QString title = controller ? controller->title().value_or(QString()) : QString();
            return title.contains(expected) && title.contains(forged);
        },
        30000))
        << (controller ? controller->title().value_or(QString()).toStdString() : std::string("no tab"));
    // Each answer adds one equals sign to the title, so two of them mean that neither request was
    // answered twice.
    EXPECT_EQ(controller->title()->count(u'='), 2);
}
