#pragma once

// The real home screen over the start fixture's database and engines: what it recorded and the
// snack bar it shows.
#include "download_start/start_fixture.h"

#include "core/l10n/localization.h"
#include "core/widgets/app_snack_bar.h"
#include "features/home/presentation/home/home_screen.h"

#include <QLabel>

namespace tarvo::test {

class HomeStartScreenTest : public StartTest {
protected:
    void SetUp() override
    {
        StartTest::SetUp();
        Localization::instance().load(QStringLiteral("en"));
    }
    void TearDown() override
    {
        screen.reset();
        StartTest::TearDown();
    }
    QList<DownloadEntity> records()
    {
        const Result<QList<DownloadEntity>> all = awaitTask(repository->getAllDownloads());
        return all.isSuccess() ? *all.dataOrNull() : QList<DownloadEntity>{};
    }
    QString shownSnack()
    {
        QStringList shown;
        if (QWidget* card = AppSnackBar::currentCard(screen.get()))
            for (QLabel* label : card->findChildren<QLabel*>())
                shown << label->text();
        return shown.join(QLatin1Char(' '));
    }
    std::unique_ptr<HomeScreen> screen;
};

} // namespace tarvo::test
