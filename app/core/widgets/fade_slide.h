#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractAnimation;
class QVariantAnimation;
class QWidget;

namespace tarvo {

// The shared content transition: the widget fades in while it slides up from 3 % of its own height
// below its place, both linear. Returns the running animation (owned by the widget).
QAbstractAnimation* fadeSlideTransition(QWidget* child, int durationMs);
// The same, unless the desktop asks for no animations: then the child is left untouched and
// nothing runs (nullptr).
QAbstractAnimation* responsiveFadeSlideTransition(QWidget* child);
// The transition of one screen replacing another, never skipped: forward the page fades in and
// slides up over 250 ms; back (`reverse`) it fades out and slides down over 200 ms, staying where
// it ends until it is closed.
QAbstractAnimation* pageRouteTransition(QWidget* page, bool reverse = false);
// A page that came with the page transition goes with it: when it is closed it stays for the
// transition back and then closes. A page whose property "pageRouteLeaves" is false (replaced by
// the next one, which brings its own transition) closes at once.
void leaveWithPageRoute(QWidget* page);

// Turns a running fade towards `to`, or starts one from `from`: a fade turned back midway takes
// only the time of the way back (`durationMs` stands for the whole `fullRange`). Nothing runs when
// `from` is already `to`, nor when the fade already heads there.
void turnFade(QVariantAnimation* change, double from, double to, int durationMs, double fullRange = 1.0);

// Eases `colour` to `target` over `durationMs`, calling `apply` at each step; the first colour is
// taken at once, and a change already heading to `target` goes on. `change` is made on first use,
// owned by `owner`.
void easeColour(QVariantAnimation*& change, QObject* owner, QColor& colour, const QColor& target, int durationMs,
                const std::function<void()>& apply);

// A hover that eases in and out instead of switching: `apply` is told how far the hover has come,
// from 0 (the pointer away) to 1 (over the widget), at each step of a change of `durationMs`, and
// once with 0 when the blend is made. A change of direction midway turns back from where it is.
class HoverBlend : public QObject {
    Q_OBJECT
public:
    HoverBlend(QWidget* target, int durationMs, std::function<void(double)> apply);

    double progress() const { return m_progress; }
    bool hovered() const { return m_hovered; }
    // Eases toward the hovered or the plain look, as the pointer's entering and leaving do.
    void setHovered(bool hovered);
    // Tells `apply` the present progress again (after a theme or direction change).
    void reapply();

    // The colour `t` of the way from `from` to `to`, alpha included.
    static QColor mix(const QColor& from, const QColor& to, double t);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(double)> m_apply;
    QVariantAnimation* m_change;
    int m_duration;
    double m_progress = 0.0;
    bool m_hovered = false;
};

} // namespace tarvo
