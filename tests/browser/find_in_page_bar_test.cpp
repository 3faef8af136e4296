// The find bar slides down into its place when shown, and Escape or its close button slide it
// back up before it closes; the counter reads no match in the error colour.
#include "core/theme/app_theme.h"
#include "core/l10n/l10n.h"
#include "features/browser/presentation/widgets/find_in_page_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarvo;

TEST(FindInPageBarTest, ItSlidesInAndSlidesOutBeforeClosing)
{
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    int closes = 0;
    FindInPageBar::Callbacks callbacks;
    callbacks.onClose = [&closes] { ++closes; };
    auto* bar = new FindInPageBar(callbacks, &host);
    column->addWidget(bar);
    column->addStretch(1);
    bar->hide();
    host.resize(800, 200);
    host.show();
    struct Case {
        const char* how;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"escape", [bar] { QTest::keyClick(bar->field(), Qt::Key_Escape); }},
        {"close button", [bar] { bar->findChild<QToolButton*>(QStringLiteral("find_in_page_close"))->click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const int before = closes;
        bar->slideIn();
        EXPECT_TRUE(bar->isVisible());
        // In its place once the slide has run.
        ASSERT_TRUE(QTest::qWaitFor([bar] { return bar->maximumHeight() == QWIDGETSIZE_MAX && bar->height() > 0; }, 5000));
        c.close();
        // The close waits for the slide out.
        EXPECT_EQ(closes, before);
        ASSERT_TRUE(QTest::qWaitFor([&] { return closes == before + 1; }, 5000));
        EXPECT_EQ(bar->maximumHeight(), 0);
        bar->hide();
    }
    bar->setCounts(0, 0);
    bar->field()->setText(QStringLiteral("absent"));
    EXPECT_EQ(bar->counter()->text(), l10n(QStringLiteral("findInPage.noMatches")));
    EXPECT_TRUE(bar->counter()->styleSheet().contains(QColor::fromRgba(AppTheme::installed().scheme.error).name()));
    // A count reads in the secondary text colour.
    bar->setCounts(0, 3);
    EXPECT_TRUE(bar->counter()->styleSheet().contains(QColor::fromRgba(AppTheme::installed().roles.textSecondary).name()));
}
