#pragma once

#include "core/config/brand_config.h"
#include "core/providers/provider_container.h"

#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tarvo {

class RecentProblems;
class SupportFaqSection;

// The support destination: the recent problems with what may help, and the help centre with the
// questions, tickets and a mail to support.
class SupportScreen : public QWidget {
    Q_OBJECT
public:
    explicit SupportScreen(ProviderContainer& container, Brand brand = BrandConfig::current().brand(), QWidget* parent = nullptr);

    bool showsProblems() const { return m_showProblems.value_or(false); }
    void setShowProblems(bool problems);
    RecentProblems* recentProblems() const { return m_problems; }
    SupportFaqSection* faq() const { return m_faq; }
    QScrollArea* scrollArea() const { return m_scroll; }

    void openTickets();
    void openNewTicket();
    void writeToUs();

private:
    void rebuildTabs();
    void rebuildContent();
    QWidget* problemsContent();
    QWidget* helpContent();
    QWidget* quickHelp(QWidget* parent);
    QWidget* contactCard(QWidget* parent);
    void refreshCounts();

    ProviderContainer& m_container;
    Brand m_brand;
    std::optional<bool> m_showProblems;
    QWidget* m_tabs = nullptr;
    // The choice the tab strip showed last: a segment that changes eases from its old look.
    std::optional<bool> m_tabsShowedProblems;
    QVBoxLayout* m_column = nullptr;
    QScrollArea* m_scroll = nullptr;
    RecentProblems* m_problems = nullptr;
    SupportFaqSection* m_faq = nullptr;
    QWidget* m_quickCards = nullptr;
    QLabel* m_quickFailedBody = nullptr;
};

} // namespace tarvo
