#pragma once

#include <QObject>

namespace tarvo {

// Raised once, after enough completed downloads, for the screens that would ask for a rating; the
// home screen lowers it again (this build asks nothing).
class RatingTrigger : public QObject {
    Q_OBJECT
public:
    bool raised() const { return m_raised; }
    void set(bool raised)
    {
        if (raised == m_raised)
            return;
        m_raised = raised;
        Q_EMIT changed(raised);
    }

Q_SIGNALS:
    void changed(bool raised);

private:
    bool m_raised = false;
};

} // namespace tarvo
