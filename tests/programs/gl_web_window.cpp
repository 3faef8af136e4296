// One window with an OpenGL widget beside a web view of the shared profile, in a process prepared
// as the program prepares its own: prints whether the widget's context shares with the web
// engine's, what the numeric locale is, and the page's title once both have drawn, then quits.
// Arguments: the web engine's library, a profile folder.
#include "app.h"
#include "core/services/web_view_environment_service.h"
#include "core/services/web_view_factory.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QTimer>

#include <clocale>
#include <cstdio>

namespace {

class ProbeSurface : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;
    std::function<void()> painted;

protected:
    void paintGL() override
    {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0.1f, 0.4f, 0.2f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        if (painted)
            painted();
    }
};

} // namespace

int main(int argc, char** argv)
{
    tarvo::prepareProcessBeforeApplication();
    QApplication app(argc, argv);
    tarvo::prepareProcessAfterApplication();
    if (argc < 3) {
        std::fprintf(stderr, "usage: gl_web_window <engine library> <profile folder>\n");
        return 2;
    }
    std::printf("numeric locale: %s\n", std::setlocale(LC_NUMERIC, nullptr));

    std::shared_ptr<tarvo::WebViewEnvironment> environment;
    try {
        environment = tarvo::WebViewEnvironmentService::engineFactory(QString::fromLocal8Bit(argv[1]))(QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no environment: %s\n", e.what());
        return 3;
    }
    tarvo::WebViewFactory* factory = environment->viewFactory();
    if (!factory) {
        std::fprintf(stderr, "the environment makes no views\n");
        return 3;
    }

    auto* window = new QWidget();
    auto* layout = new QHBoxLayout(window);
    auto* surface = new ProbeSurface(window);
    tarvo::WebView* view = factory->createView(window);
    layout->addWidget(surface, 1);
    layout->addWidget(view, 1);
    window->resize(800, 400);

    bool surfacePainted = false;
    QString title;
    int status = 1;
    const auto finishWhenBothDrew = [&] {
        if (!surfacePainted || title.isEmpty())
            return;
        const bool sharing = QOpenGLContext::globalShareContext() &&
                             QOpenGLContext::areSharing(surface->context(), QOpenGLContext::globalShareContext());
        std::printf("sharing: %s\ntitle: %s\n", sharing ? "yes" : "no", qPrintable(title));
        status = 0;
        QTimer::singleShot(0, &app, &QApplication::quit);
    };
    surface->painted = [&] {
        surfacePainted = true;
        finishWhenBothDrew();
    };
    QObject::connect(view->page(), &tarvo::WebPage::loadFinished, [&](bool ok) {
        if (!ok) {
            std::printf("page failed to load\n");
            QTimer::singleShot(0, &app, &QApplication::quit);
            return;
        }
        view->page()->runJavaScript(QStringLiteral("document.title"), [&](const QVariant& result) {
            title = result.toString();
            finishWhenBothDrew();
        });
    });
    window->show();
    view->page()->load(QUrl(QStringLiteral("data:text/html,<title>shared window</title><p>beside the surface</p>")));
    // An upper bound for a machine under load, not a measure: a stuck engine ends the run.
    QTimer::singleShot(120000, &app, [&] {
        std::printf("gave up: surface painted %s, title '%s'\n", surfacePainted ? "yes" : "no", qPrintable(title));
        QApplication::quit();
    });
    app.exec();
    // The pages go before the profile they were made on.
    delete window;
    environment.reset();
    std::fflush(stdout);
    return status;
}
