#pragma once

#include "core/widgets/elided_label.h"

#include <QString>
#include <QVariantAnimation>

namespace tarvo {

// The current chapter's title over the time row. A new title cross-fades with the one it follows
// over 200 ms, so a chapter boundary passing under the playhead reads as a change, not a flicker.
class ChapterTitleLine : public ElidedLabel {
public:
    explicit ChapterTitleLine(QWidget* parent);

    void showTitle(const QString& title);
    // The title still fading out, empty once the change has settled.
    const QString& outgoingTitle() const { return m_outgoing; }
    bool fading() const { return m_fade.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation m_fade;
    QString m_outgoing;
};

} // namespace tarvo
