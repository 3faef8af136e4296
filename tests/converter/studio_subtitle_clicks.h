#pragma once

#include "features/converter/presentation/widgets/studio_subtitle_dialogs.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {

// The picker's row of a key clicked as a hand clicks it, scrolled into view first.
inline void clickLanguageRow(StudioLangPickDialog* picker, const QString& key)
{
    ASSERT_TRUE(picker);
    const int row = int(picker->shownKeys().indexOf(key));
    ASSERT_GE(row, 0) << key.toStdString();
    QListWidget* list = picker->list();
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// A radio choice clicked on its title, where a hand aims.
inline void clickOption(QAbstractButton* option)
{
    ASSERT_TRUE(option);
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(std::min(30, option->width() / 2), option->height() / 2));
}

} // namespace tarvo::test
