// A hostile page in the real `tarvo`: a page on 127.0.0.1 posts download requests of its own
// with a guessed bridge token, and, after a click, through the page's relay, for addresses of
// the link-local, unspecified and multicast ranges. No request starts anything, the guessed ones
// show no notice at all, the page's own refused ones one notice, and the browser answers on.
#include "core/l10n/localization.h"
#include "support/inner_session.h"
#include "support/program_session_steps.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"
#include "support/test_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace tarvo;
using namespace tarvo::test;

// On load, eight requests with a guessed token straight to the program's channel; a click asks,
// through the page's relay, for one clip at each address kind that is never a target. The title
// tells how far it got.
const char* const kHostilePage = R"(<html><head><title>Hostile page</title></head><body style="margin:0;font-family:sans-serif">
<button id="go" style="position:fixed;inset:0;width:100%;height:100%;font-size:28px">Press here</button>
<script>
var targets = ['http://169.254.169.254/latest/meta-data/clip.mp4', 'http://[fe80::1]/clip.mp4', 'http://0.0.0.0:__PORT__/clip.mp4',
               'http://[::]:__PORT__/clip.mp4', 'http://224.0.0.1/clip.mp4', 'http://[ff02::1]/clip.mp4'];
function request(i, url) {
  return {type: 'open-download-options', requestId: '01234567-89ab-cdef-0123-4567890000' + ('0' + i).slice(-2),
          payload: {pageUrl: location.href, sourceUrl: url, title: 'Clip ' + i}};
}
var guessed = setInterval(function () {
  if (!window.TarvoExtensionDownload) return;
  clearInterval(guessed);
  for (var i = 0; i < 8; i++) {
    var r = request(i, location.origin + '/files/clip.mp4');
    r.bridgeToken = 'guess-' + i;
    window.TarvoExtensionDownload.postMessage(JSON.stringify(r));
  }
  document.title = 'Guessed sent';
}, 100);
var answers = 0, accepted = 0;
document.addEventListener('__tarvo_inapp_download_result', function (e) {
  var reply = JSON.parse(e.detail);
  if (parseInt(String(reply.requestId).slice(-2), 10) < 10) return;
  answers++;
  if (reply.ok && reply.value && reply.value.accepted) accepted++;
  document.title = 'Heard ' + answers + ' took ' + accepted;
});
document.getElementById('go').addEventListener('click', function () {
  answers = 0;
  accepted = 0;
  targets.forEach(function (url, i) {
    document.dispatchEvent(new CustomEvent('__tarvo_inapp_download_request', {detail: JSON.stringify(request(10 + i, url))}));
  });
});
</script></body></html>)";

class BrowserHostilePageProgram : public TempEnvTest {
protected:
    static InnerSession session()
    {
        InnerSession s;
        s.tools = {QStringLiteral("xdotool")};
        s.environment = {{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1")}};
        return s;
    }
    void SetUp() override
    {
        TempEnvTest::SetUp();
        if (insideInnerSession())
            return;
        const QString unavailable = innerSessionUnavailable(session());
        if (!unavailable.isEmpty())
            GTEST_SKIP() << unavailable.toStdString();
    }
    bool runInside() { return runCurrentTestInside(session()); }
    void tool(const QProcessEnvironment& environment, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xdotool"), arguments);
        process.waitForFinished(60000);
    }
    int drive(const QProcessEnvironment& environment, const QStringList& arguments) { return runAtspiDriver(arguments, environment).exitCode; }
    QString texts(const QProcessEnvironment& environment) { return runAtspiDriver({QStringLiteral("texts")}, environment).output; }
    // Every line the program logged so far.
    QString logged(const QString& home) const
    {
        QString all;
        QDirIterator files(env.path(home), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.fileName().endsWith(QLatin1String(".log")) && file.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(file.readAll());
        }
        return all;
    }
};

TEST_F(BrowserHostilePageProgram, APagesRequestsForTheNeverRangesAndWithAGuessedTokenStartNothing)
{
    if (runInside())
        return;
    TestHttpServer site;
    ASSERT_TRUE(site.start());
    site.routeBytes(QStringLiteral("/files/clip.mp4"), QByteArray(4096, 'v'), "video/mp4");
    site.route("GET", QStringLiteral("/hostile"), [&site](const HttpRequest&) {
        return HttpResponse::text(200, QByteArray(kHostilePage).replace("__PORT__", QByteArray::number(site.port())), "text/html");
    });
    const QString pageUrl = site.url(QStringLiteral("/hostile")).toString();

    Localization& l10n = Localization::instance();
    ASSERT_TRUE(l10n.load(QStringLiteral("en")));
    const QString browser = l10n.tr(QStringLiteral("navigation.browser"));
    const QString address = l10n.tr(QStringLiteral("browser.urlPlaceholder"));
    const QString failed = l10n.tr(QStringLiteral("notifications.downloadFailed"));
    const QString home = QStringLiteral("home-hostile");
    QProcessEnvironment environment = programEnvironmentInside(env.path(home));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(tarvo::test::buildDir() + QStringLiteral("/bin/tarvo"), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), browser, QStringLiteral("60")}), 0) << program.readAll().toStdString();
    ASSERT_EQ(drive(environment, {QStringLiteral("click"), browser}), 0);
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), address, QStringLiteral("60")}), 0) << texts(environment).toStdString();
    ASSERT_TRUE(typeIntoField(environment, address, pageUrl)) << texts(environment).toStdString();
    tool(environment, {QStringLiteral("key"), QStringLiteral("Return")});

    // The guessed-token requests: each refused in the log, none told to the user.
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), QStringLiteral("Guessed sent"), QStringLiteral("60")}), 0)
        << texts(environment).toStdString();
    const QString refusedUntrusted = QStringLiteral("App download request rejected: request_invalid");
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged(home).count(refusedUntrusted) >= 8; }, 30000)) << logged(home).toStdString();
    EXPECT_FALSE(texts(environment).contains(failed)) << "a notice for requests that were not the page's";

    // A real click in the page, well below the address field; the relay takes requests only
    // after a user gesture, so a retry after the page settled is a new one.
    const QStringList extents = runAtspiDriver({QStringLiteral("extents"), address}, environment).output.split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(extents.size(), 4) << texts(environment).toStdString();
    const QString x = QString::number(extents[0].toInt() + extents[2].toInt() / 2);
    const QString y = QString::number(extents[1].toInt() + 250);
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
        tool(environment, {QStringLiteral("mousemove"), QStringLiteral("--sync"), x, y, QStringLiteral("click"), QStringLiteral("1")});
        answered = drive(environment, {QStringLiteral("wait"), QStringLiteral("Heard 6 took 0"), QStringLiteral("30")}) == 0;
    }
    ASSERT_TRUE(answered) << texts(environment).toStdString() << logged(home).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return logged(home).count(QStringLiteral("Page download target refused")) >= 6; }, 30000))
        << logged(home).toStdString();
    // One reason, one notice for the page load.
    EXPECT_LE(texts(environment).count(failed), 1) << texts(environment).toStdString();

    // Nothing started: the addresses that reach this machine brought no request here, and the
    // home list holds no download. The browser answers the rail at once.
    EXPECT_EQ(site.requestCount(QStringLiteral("/clip.mp4")), 0);
    EXPECT_EQ(site.requestCount(QStringLiteral("/files/clip.mp4")), 0);
    // The rail's entry (a selectable button to a screen reader), not the browser's own Home button; the
    // home list, not a button of the same name: else the rows below are empty whatever was queued.
    ASSERT_EQ(drive(environment, {QStringLiteral("as"), QStringLiteral("push button+selectable"), QStringLiteral("click"), l10n.tr(QStringLiteral("navigation.home"))}), 0)
        << texts(environment).toStdString();
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), l10n.tr(QStringLiteral("home.urlLabel")), QStringLiteral("30")}), 0)
        << texts(environment).toStdString();
    // An empty home shows its empty state instead of the list; a list, when shown, holds no clip.
    const QString rows = runAtspiDriver({QStringLiteral("as"), QStringLiteral("list"), QStringLiteral("rows"), QStringLiteral("Downloads")}, environment).output;
    EXPECT_FALSE(rows.contains(QStringLiteral("Clip"))) << rows.toStdString();
    EXPECT_TRUE(!rows.trimmed().isEmpty() || texts(environment).contains(l10n.tr(QStringLiteral("downloads.emptyTitle"))))
        << texts(environment).toStdString();
    EXPECT_FALSE(rows.contains(QStringLiteral("clip"))) << rows.toStdString();
    ASSERT_EQ(drive(environment, {QStringLiteral("click"), browser}), 0) << texts(environment).toStdString();
    ASSERT_EQ(drive(environment, {QStringLiteral("wait"), address, QStringLiteral("20")}), 0) << texts(environment).toStdString();

    const bool quitByKeyboard = quitFromTheKeyboard(environment, program);
    EXPECT_TRUE(quitByKeyboard) << "Ctrl+Q ends the program";
    if (!quitByKeyboard) {
        program.terminate();
        program.waitForFinished(10000);
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
}

} // namespace
