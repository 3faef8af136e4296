#pragma once

#include "features/browser/domain/contextual_suggestion_service.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace tarvo {

// The strip above the page that offers to download a whole collection.
class ContextualSuggestionBanner : public QWidget {
    Q_OBJECT
public:
    ContextualSuggestionBanner(DownloadSuggestion suggestion, std::function<void()> onAccept, std::function<void()> onDismiss,
                               QWidget* parent = nullptr);
    const DownloadSuggestion& suggestion() const { return m_suggestion; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DownloadSuggestion m_suggestion;
    QLabel* m_label = nullptr;
    QString m_fullText;
};

} // namespace tarvo
