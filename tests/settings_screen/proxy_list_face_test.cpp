// The rows of the proxy rotation list: an address in Latin letters stands in equal cells, one with
// an Arabic user or host name keeps the dialog's face so its letters stay joined.
#include "core/l10n/localization.h"
#include "core/widgets/elided_label.h"
#include "features/settings/presentation/network_dialogs.h"
#include "support/test_paths.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScopeGuard>
#include <QLabel>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(ProxyListFace, AnArabicNameInAProxyKeepsItsLettersJoinedAndALatinOneStandsInEqualCells)
{
    const QString arabic = QString::fromUtf8("http://مستخدم@127.0.0.1:8080");
    const QString latin = QStringLiteral("socks5://user@127.0.0.1:1080");
    Localization::instance().load(QStringLiteral("ar"));
    const auto restored = qScopeGuard([] { Localization::instance().load(QStringLiteral("en")); });
    ProxyListDialog dialog({arabic, latin});
    dialog.setLayoutDirection(Qt::RightToLeft);
    dialog.show();
    ASSERT_EQ(dialog.workingList(), (QStringList{arabic, latin}));
    int rows = 0;
    for (ElidedLabel* label : dialog.findChildren<ElidedLabel*>(QStringLiteral("rotation_proxy_text"))) {
        ++rows;
        const QString text = label->fullText();
        const bool isArabic = text == arabic;
        EXPECT_EQ(QFontInfo(label->font()).fixedPitch(), !isArabic) << text.toStdString();
        if (isArabic) {
            QFont mono = label->font();
            mono.setFamilies({QStringLiteral("monospace")});
            EXPECT_LT(QFontMetricsF(label->font()).horizontalAdvance(arabic), QFontMetricsF(mono).horizontalAdvance(arabic));
        }
    }
    EXPECT_EQ(rows, 2);
    const QString shots = test::buildDir() + QStringLiteral("/screenshots/settings");
    QDir().mkpath(shots);
    EXPECT_TRUE(dialog.grab().save(shots + QStringLiteral("/proxy-rotation-arabic-name.png")));
}

} // namespace
