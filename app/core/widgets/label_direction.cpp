/*
 * Keeps a label's text at the side where lines start in its layout direction.
 * followLayoutDirection hangs a follower on the label and aligns it once; the follower's event
 * filter aligns it again at each change of direction.
 */
#include "core/widgets/label_direction.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <iterator>

namespace tarvo {

namespace {

void alignToDirection(QLabel* label)
{
    // Only a label that reads from its start: a side set on purpose other than the one this
    // helper chose itself stays.
    const Qt::Alignment current = label->alignment();
    const Qt::Alignment horizontal = current & Qt::AlignHorizontal_Mask;
    // Both absolute sides are listed because a label set to one of them earlier must still be able
    // to switch to the other.
    const Qt::Alignment ownSides[] = {Qt::AlignLeft, Qt::AlignAbsolute | Qt::AlignLeft, Qt::AlignAbsolute | Qt::AlignRight};
    if (std::find(std::begin(ownSides), std::end(ownSides), horizontal) == std::end(ownSides))
        return;
    label->setAlignment((current & ~Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute
                        | (label->isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft));
}

class LabelDirectionFollower : public QObject {
public:
    explicit LabelDirectionFollower(QLabel* label) : QObject(label), m_label(label) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::LayoutDirectionChange)
            alignToDirection(m_label);
        // The label still handles the event itself.
        return false;
    }

private:
    QLabel* m_label;
};

} // namespace

void followLayoutDirection(QLabel* label)
{
    if (!label || label->findChild<LabelDirectionFollower*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new LabelDirectionFollower(label);
    // The filter hears only later changes, so the present direction is applied here.
    alignToDirection(label);
}

} // namespace tarvo
