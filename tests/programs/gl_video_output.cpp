// One window showing a clip through the OpenGL video output, in a process prepared as the program
// prepares its own: prints the colour of the picture's centre ("r g b") once the output has drawn
// a frame of the clip, then quits (status 1 when no frame came). Given a fit, the view is 400 by
// 400 and the line goes on with the extent of the lit pixels ("left top width height").
// Arguments: the clip, then optionally the fit: contain, cover, fill or none.
#include "app.h"
#include "core/platform/mpv_player.h"
#include "core/widgets/video_output_controller.h"

#include <QApplication>
#include <QCoroTask>
#include <QOpenGLWidget>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    tarvo::prepareProcessBeforeApplication();
    QApplication app(argc, argv);
    tarvo::prepareProcessAfterApplication();
    if (argc < 2)
        return 2;
    auto player = std::make_shared<tarvo::MpvPlayer>(tarvo::MpvPlayerOptions{QStringLiteral("libmpv"), QStringLiteral("null")});
    tarvo::VideoOutputController controller(player, tarvo::VideoOutputConfiguration{QStringLiteral("no"), true, 1.0});
    const QString fit = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    if (fit == QLatin1String("cover"))
        controller.setFit(tarvo::VideoFit::cover);
    else if (fit == QLatin1String("fill"))
        controller.setFit(tarvo::VideoFit::fill);
    else if (fit == QLatin1String("none"))
        controller.setFit(tarvo::VideoFit::none);
    QWidget* view = controller.createView(nullptr);
    view->resize(fit.isEmpty() ? QSize(320, 240) : QSize(400, 400));
    view->show();
    int status = 1;
    int frames = 0;
    QObject::connect(&controller, &tarvo::VideoOutputController::frameRendered, &app, [&] {
        // A few frames in, the picture is the clip's and not the first clear.
        if (++frames < 5 || status == 0)
            return;
        auto* gl = static_cast<QOpenGLWidget*>(view);
        const QImage image = gl->grabFramebuffer();
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        std::printf("%d %d %d", centre.red(), centre.green(), centre.blue());
        if (!fit.isEmpty()) {
            QRect lit;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).red() > 100)
                        lit |= QRect(x, y, 1, 1);
            std::printf(" %d %d %d %d", lit.left(), lit.top(), lit.width(), lit.height());
        }
        std::printf("\n");
        std::fflush(stdout);
        status = 0;
        QTimer::singleShot(0, &app, &QApplication::quit);
    });
    QTimer::singleShot(20000, &app, &QApplication::quit);
    auto start = [](std::shared_ptr<tarvo::MpvPlayer> p, QString clip) -> QCoro::Task<> {
        QCoro::Task<> opening = p->open(clip);
        co_await opening;
        QCoro::Task<> playing = p->play();
        co_await playing;
    };
    QCoro::Task<> starting = start(player, QString::fromLocal8Bit(argv[1]));
    Q_UNUSED(starting);
    app.exec();
    delete view;
    player->dispose();
    return status;
}
