// A text field named for screen readers names the icon buttons inside it too: its actions' icons
// and its clear button would otherwise read as unnamed buttons.
#include "core/l10n/localization.h"
#include "core/widgets/reader_names.h"

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

QString readerName(QObject* object)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QString();
}

TEST(ReaderNames, AFieldAndEveryIconButtonInsideItReadWithANameAndNoneIsLeftUnnamed)
{
    Localization::setTranslationsFolder(QString());
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("de")));
    QWidget window;
    auto* search = new QLineEdit(&window);
    search->setPlaceholderText(QStringLiteral("Fragen suchen"));
    search->addAction(QIcon(), QLineEdit::LeadingPosition);
    QAction* clear = search->addAction(QIcon(), QLineEdit::TrailingPosition);
    clear->setToolTip(QStringLiteral("Leeren"));
    search->setClearButtonEnabled(true);
    search->setText(QStringLiteral("x"));
    auto* message = new QPlainTextEdit(&window);
    message->setPlaceholderText(QStringLiteral("Nachricht eingeben…"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    nameFieldForReaders(search, search->placeholderText());
    nameFieldForReaders(message, message->placeholderText());
    EXPECT_EQ(readerName(search), QStringLiteral("Fragen suchen"));
    EXPECT_EQ(readerName(message), QStringLiteral("Nachricht eingeben…"));
    QStringList buttons;
    for (QToolButton* button : search->findChildren<QToolButton*>())
        buttons << readerName(button);
    buttons.sort();
    // The search icon takes the field's name, the action with a tooltip that tooltip, Qt's clear
    // button the language's "Clear".
    QStringList expected{QStringLiteral("Fragen suchen"), QStringLiteral("Leeren"),
                         Localization::instance().tr(QStringLiteral("common.clear"))};
    expected.sort();
    EXPECT_EQ(buttons, expected) << buttons.join(QLatin1Char('|')).toStdString();
    Localization::instance().unload();
}

} // namespace
