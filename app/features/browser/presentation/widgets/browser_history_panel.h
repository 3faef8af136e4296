#pragma once

#include "features/browser/presentation/widgets/browser_sheet.h"

#include <QDateTime>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace tarvo {

class BrowserHistoryService;

// The visited pages in a sheet, grouped by day: search, open, remove one, clear all.
class BrowserHistoryPanel : public BrowserSheet {
    Q_OBJECT
public:
    using Navigate = std::function<void(const QString& url)>;
    using Clock = std::function<QDateTime()>;

    BrowserHistoryPanel(BrowserHistoryService& history, Navigate onNavigate, QWidget* parent, Clock clock = {});

    static BrowserHistoryPanel* showOver(QWidget* parent, BrowserHistoryService& history, Navigate onNavigate);

    // Asks first; clears when confirmed.
    void confirmClear();

private:
    void rebuild();

    BrowserHistoryService& m_history;
    Navigate m_onNavigate;
    Clock m_clock;
    QLabel* m_count = nullptr;
    QPushButton* m_clear = nullptr;
    QLineEdit* m_search = nullptr;
};

} // namespace tarvo
