// The yardstick for the start-up benchmark: a bare Qt Widgets window, started the way tarvo is,
// that says when its first frame is on screen and then quits.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

class FirstFrame : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_seen && event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            m_seen = true;
            std::printf("first frame\n");
            std::fflush(stdout);
            QTimer::singleShot(100, qApp, &QApplication::quit);
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty window"));
    window.resize(1200, 800);
    window.show();
    FirstFrame watcher;
    window.windowHandle()->installEventFilter(&watcher);
    return app.exec();
}
