#include "app.h"

#include "core/config/brand_config.h"
#include "core/logging/app_logger.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

namespace tarvo {

int runApplication(int argc, char** argv)
{
    QApplication app(argc, argv);
    const BrandConfig& brand = BrandConfig::init();
    QApplication::setApplicationName(brand.displayName());
    QApplication::setOrganizationDomain(brand.applicationId());
    AppConstants::init();
    AppLogger::cleanOldLogs();

    QMainWindow window;
    window.setWindowTitle(brand.displayName());
    window.resize(1280, 720);
    window.show();

    // A smoke run starts, shows its window and quits on its own.
    if (qEnvironmentVariable("TARVO_SMOKE_QUIT") == QLatin1String("1"))
        QTimer::singleShot(200, &app, &QApplication::quit);
    return app.exec();
}

} // namespace tarvo
