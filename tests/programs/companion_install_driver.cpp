// Installs the companion browser's offered release under an install root, so that a test can
// kill the process in the middle of it:
//   companion_install_driver <install root> <manifest url> <key id> <manifest key hex>
//                            <artifact key hex> <publisher> <proxy host:port> <CA file>
// Prints each state as "STATE <phase> <received bytes>" and, at the end, "DONE <phase> <code>".
#include "artifact_signature.h"
#include "core/platform/platform_channels.h"
#include "features/browser/data/companion/tarvo_browser_installer.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QTimer>

#include <cstdio>

using namespace tarvo;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 9) {
        std::fprintf(stderr, "usage: companion_install_driver <root> <manifest> <key id> <key> <artifact key> <publisher> <proxy> <ca>\n");
        return 2;
    }
    const QString root = args.at(1);
    TarvoBrowserReleaseSettings settings;
    settings.manifestUrl = args.at(2);
    settings.keyId = args.at(3);
    settings.publicKey = QByteArray::fromHex(args.at(4).toLatin1());
    settings.expectedPublisher = args.at(6);
    const ArtifactSigningKey key{QByteArray::fromHex(args.at(5).toLatin1()), args.at(6)};
    MethodChannel(SignedTarvoBrowserArtifactVerifier::kChannel, ChannelSide::platform)
        .setMethodCallHandler([key](const QString&, const QVariant& arguments) -> QCoro::Task<QVariant> {
            co_return handleVerifyArtifact(arguments, key);
        });
    const QStringList proxy = args.at(7).split(QLatin1Char(':'));
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.value(0), quint16(proxy.value(1).toUInt())));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(args.at(8));
    QSslConfiguration::setDefaultConfiguration(ssl);

    TarvoBrowserInstaller installer(settings);
    installer.setInstallRootResolver([root] { return root; });
    auto run = [&]() -> QCoro::Task<> {
        QCoro::Task<TarvoBrowserInstallState> install = installer.install([](const TarvoBrowserInstallState& state) {
            std::printf("STATE %d %lld\n", int(state.phase), static_cast<long long>(state.receivedBytes));
            std::fflush(stdout);
            return true;
        });
        const TarvoBrowserInstallState final = co_await install;
        std::printf("DONE %d %s\n", int(final.phase), qPrintable(final.errorCode.value_or(QStringLiteral("-"))));
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    QTimer::singleShot(0, &app, [&] { run(); });
    return app.exec();
}
