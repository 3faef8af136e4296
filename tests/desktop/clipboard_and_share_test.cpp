/*
 * Checks the clipboard service against the application's QClipboard and the share service against
 * a real temporary file. Clipboard contents are set through Qt and read through the service, or
 * written through the service and read back both ways. Sharing has to answer launchFailed whether
 * or not the file exists, and must leave its bytes alone. The clipboard tests need a
 * QGuiApplication to exist.
 */
#include "core/desktop/clipboard_service.h"
#include "core/desktop/file_share_service.h"
#include "support/await.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <functional>

using namespace tarvo;
using namespace tarvo::test;

TEST(ClipboardService, ReadsTextAndTellsAnEmptyClipboardApart)
{
    struct Case {
        const char* name;
        std::function<void(QClipboard*)> fill;
        ClipboardReadResult expected;
    };
    // Status and text are separate answers: a cleared clipboard and an empty text both report
    // empty, but only the second carries a text value.
    const Case cases[] = {
        {"nothing on it", [](QClipboard* c) { c->clear(); }, {std::nullopt, ClipboardReadStatus::empty}},
        {"an image and no text",
         [](QClipboard* c) {
             QImage image(4, 4, QImage::Format_RGB32);
             image.fill(Qt::red);
             c->setImage(image);
         },
         {std::nullopt, ClipboardReadStatus::empty}},
        {"an empty text", [](QClipboard* c) { c->setText(QString()); }, {QString(), ClipboardReadStatus::empty}},
        {"a link", [](QClipboard* c) { c->setText(QStringLiteral("https://videos.example/clip")); },
         {QStringLiteral("https://videos.example/clip"), ClipboardReadStatus::text}},
        {"text beside other data",
         [](QClipboard* c) {
             // The clipboard takes ownership of the mime data, so it is not deleted here.
             auto* data = new QMimeData();
             data->setHtml(QStringLiteral("<b>x</b>"));
             data->setText(QStringLiteral("x"));
             c->setMimeData(data);
         },
         {QStringLiteral("x"), ClipboardReadStatus::text}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fill(QGuiApplication::clipboard());
        const ClipboardReadResult result = awaitTask(ClipboardService::readTextResult());
        EXPECT_EQ(result.status, c.expected.status);
        EXPECT_EQ(result.text.has_value(), c.expected.text.has_value());
        // The dash replaces a missing text so that two missing ones compare equal; the check
        // before it tells missing from present.
        EXPECT_EQ(result.text.value_or(QStringLiteral("-")), c.expected.text.value_or(QStringLiteral("-")));
        // getText gives the text, none when there is none.
        EXPECT_EQ(awaitTask(ClipboardService::getText()), result.text);
    }
}

TEST(ClipboardService, WritesTextOfAnyLength)
{
    // The second text is 1 << 20, that is 1,048,576 characters; the first has backslashes that
    // must come back unchanged.
    for (const QString& text : {QStringLiteral("C:\\Users\\me\\Videos\\clip.mp4"), QString(1 << 20, QLatin1Char('x'))}) {
        EXPECT_TRUE(awaitTask(ClipboardService::setText(text)));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        EXPECT_EQ(awaitTask(ClipboardService::getText()), text);
    }
}

TEST(FileShareService, ThereIsNoShareSheetEvenForAFileThatExists)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("video");
    // Pushes the buffered bytes out to the file, so that anyone opening it by name finds the
    // content.
    file.flush();
    EXPECT_EQ(awaitTask(FileShareService::shareFile(file.fileName())), NativeShareFileResult::launchFailed);
    EXPECT_EQ(awaitTask(FileShareService::shareFile(QStringLiteral("/absent/clip.mp4"))), NativeShareFileResult::launchFailed);
    file.seek(0);
    EXPECT_EQ(file.readAll(), QByteArray("video"));
}
