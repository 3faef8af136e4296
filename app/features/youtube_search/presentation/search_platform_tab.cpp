/*
 * Makes marked push buttons read as page tabs. Marking sets a dynamic property on the button, and
 * the installed factory looks for it when Qt asks for the button's accessible interface; other
 * objects get nullptr, which leaves them to Qt's remaining factories.
 */
#include "features/youtube_search/presentation/search_platform_tab.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPushButton>

namespace tarvo {

namespace {

// A platform tab reads as a tab, the one on show as selected; a press still switches to it.
class SearchPlatformTabAccessible : public QAccessibleWidget {
public:
    explicit SearchPlatformTabAccessible(QWidget* tab) : QAccessibleWidget(tab, QAccessible::PageTab)
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return button()->accessibleName().isEmpty() ? button()->text() : button()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    // The button's checked state is passed on as selected, and the checkable and checked flags are
    // cleared so that the tab is not also announced as a toggle.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        s.checkable = false;
        s.checked = false;
        return s;
    }
    QStringList actionNames() const override { return button()->isEnabled() ? QStringList{pressAction()} : QStringList(); }
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            button()->click();
    }

private:
    // The cast holds because the factory makes this interface only for a QPushButton.
    QPushButton* button() const { return static_cast<QPushButton*>(widget()); }
};

constexpr const char* kSearchPlatformTabMark = "searchPlatformTab";

QAccessibleInterface* searchPlatformTabFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("QPushButton") && object && object->isWidgetType() &&
        object->property(kSearchPlatformTabMark).toBool())
        return new SearchPlatformTabAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void installSearchPlatformTabs()
{
    // A static local is initialised once, so repeated calls install a single factory.
    static const bool tabsRead = [] {
        QAccessible::installFactory(&searchPlatformTabFactory);
        return true;
    }();
    Q_UNUSED(tabsRead);
}

void markSearchPlatformTab(QPushButton* tab) { tab->setProperty(kSearchPlatformTabMark, true); }

} // namespace tarvo
