#include "native_downloads_support.h"
#include "support/await.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>
#include "support/test_paths.h"

namespace tarvo::test {

void ensureNativeLibrary()
{
    static bool bound = false;
    if (bound)
        return;
    tarvo::test::awaitTask(NativeLib::instance().init(NativeExternalLibrary::open(tarvo::test::nativeLibraryPath())));
    await(downloadManagerInit(10));
    bound = true;
}

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        QTest::qWait(20);
    }
    return true;
}

DownloadProgressDto waitForDirectEnd(const QString& id)
{
    DownloadProgressDto last;
    const bool ended = pollUntil([&] {
        last = await(downloadGetProgress(id));
        const QString status = last.status.toLower();
        return status == QLatin1String("completed") || status == QLatin1String("cancelled") ||
               status.startsWith(QLatin1String("failed("));
    });
    EXPECT_TRUE(ended) << "job " << id.toStdString() << " still " << last.status.toStdString();
    return last;
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(i);
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tarvo::test
