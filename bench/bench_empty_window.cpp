// The yardstick for the start-up and memory benchmarks: a bare Qt Widgets window, started the way
// tarvo is, that says when its first frame is on screen and then quits.
//   --tls   it also loads the TLS backend (Qt's plugin and the TLS library), as any program that
//           talks HTTPS has, before its window shows.
//   --stay  it stays open after its first frame (until it is ended), for a look at it at rest.
#include <QApplication>
#include <QEvent>
#include <QSslSocket>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstring>

namespace {

class FirstFrame : public QObject {
public:
    explicit FirstFrame(bool stay)
        : m_stay(stay)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            m_seen = true;
            std::printf("first frame\n");
            std::fflush(stdout);
            if (!m_stay)
                QTimer::singleShot(100, qApp, &QApplication::quit);
        }
        return false;
    }

private:
    bool m_stay = false;
    bool m_seen = false;
};

bool hasArgument(int argc, char** argv, const char* wanted)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], wanted) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (hasArgument(argc, argv, "--tls")) {
        if (!QSslSocket::supportsSsl()) {
            std::fprintf(stderr, "no TLS backend\n");
            return 1;
        }
        std::printf("tls: %s\n", qPrintable(QSslSocket::sslLibraryVersionString()));
        std::fflush(stdout);
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty window"));
    window.resize(1200, 800);
    window.show();
    FirstFrame watcher(hasArgument(argc, argv, "--stay"));
    window.windowHandle()->installEventFilter(&watcher);
    return app.exec();
}
