#pragma once

// The queue as the running program composes it: the root container's own providers over a real
// database file in a temporary home, a 127.0.0.1 media host, and DownloadQueueStartup, which
// creates the holder and its due-work scheduler. Every engine run ends before the database goes.
#include "features/downloads/domain/entities/download_slot_statuses.h"
#include "features/downloads/presentation/providers/download_queue_providers.h"
#include "startup/download_queue_startup.h"
#include "support/await.h"
#include "support/temp_environment.h"
#include "support/test_http_server.h"

#include <QTest>

namespace tarvo::test {

class ComposedQueueTest : public TempEnvTest {
protected:
    void TearDown() override
    {
        queue.reset();
        DownloadRepository& repository = container.read(downloadRepositoryProvider);
        EXPECT_TRUE(QTest::qWaitFor([&] { return allSettled(repository); }, 30000));
        container.dispose();
    }
    static bool allSettled(DownloadRepository& repository)
    {
        const Result<QList<DownloadEntity>> all = awaitTask(repository.getAllDownloads());
        if (!all.isSuccess())
            return true;
        for (const DownloadEntity& d : *all.dataOrNull())
            if (occupiesDownloadSlot(d.status))
                return false;
        return true;
    }

    TestHttpServer server;
    QString save;
    ProviderContainer container;
    std::unique_ptr<DownloadQueueStartup> queue;
};

} // namespace tarvo::test
