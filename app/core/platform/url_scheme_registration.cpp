#include "core/platform/url_scheme_registration.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoroProcess>

#include <stdexcept>

namespace tarvo {

QString UrlSchemeRegistration::quoteExecArgument(const QString& argument)
{
    QString quoted;
    for (const QChar ch : argument) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (ch == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += ch;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QString UrlSchemeRegistration::desktopEntry(const QString& scheme, const QString& displayName, const QString& executable,
                                            const QString& iconName)
{
    auto plain = [](QString value) {
        // A string value holds no line breaks and escapes its backslashes.
        value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        value.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
        return value;
    };
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=x-scheme-handler/%3;\n")
               .arg(plain(displayName), quoteExecArgument(executable), scheme) +
           (iconName.isEmpty() ? QString() : QStringLiteral("Icon=") + plain(iconName) + QLatin1Char('\n'));
}

bool UrlSchemeRegistration::installIcon(const QString& iconFile, const QString& applicationId)
{
    const QImage source(iconFile);
    if (source.isNull())
        return false;
    // A square picture of a theme size goes in as it is; any other is fitted into 256 pixels.
    static const QList<int> themeSizes{16, 22, 24, 32, 48, 64, 96, 128, 192, 256, 512};
    const int kSide = source.width() == source.height() && themeSizes.contains(source.width()) ? source.width() : 256;
    QImage icon(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        const QImage scaled = source.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&icon);
        painter.drawImage((kSide - scaled.width()) / 2, (kSide - scaled.height()) / 2, scaled);
    }
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                               .filePath(QStringLiteral("icons/hicolor/%1x%1/apps").arg(kSide));
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(QDir(folder).filePath(applicationId + QStringLiteral(".png")));
    return file.open(QIODevice::WriteOnly) && icon.save(&file, "PNG") && file.commit();
}

QCoro::Task<UrlSchemeRegistration::Result> UrlSchemeRegistration::registerScheme(QString scheme, QString displayName,
                                                                                 QString applicationId,
                                                                                 QString executable, QString iconFile)
{
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("applications"));
    if (!QDir().mkpath(folder))
        throw std::runtime_error(("cannot create " + folder).toStdString());
    Result result;
    const QString fileName = applicationId + QStringLiteral(".desktop");
    result.desktopFile = QDir(folder).filePath(fileName);
    QSaveFile file(result.desktopFile);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // Without an icon the desktop shows its generic one; the entry is written all the same.
    const QString iconName = !iconFile.isEmpty() && installIcon(iconFile, applicationId) ? applicationId : QString();
    file.write(desktopEntry(scheme, displayName, executable, iconName).toUtf8());
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());

    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        co_return result;
    QProcess process;
    process.setProgram(xdgMime);
    process.setArguments({QStringLiteral("default"), fileName, QStringLiteral("x-scheme-handler/") + scheme});
    process.start();
    auto finished = qCoro(process).waitForFinished(std::chrono::seconds(10));
    const bool done = co_await finished;
    result.madeDefault = done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    co_return result;
}

} // namespace tarvo
