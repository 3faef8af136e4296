/*
 * Checks how the messages between main window and popup turn into typed values and back: action
 * results, popup events, and the launch and placement arguments. Tables pair an input with its
 * expected value, where an empty optional stands for input that is turned down. The cases draw a
 * line between input that quietly gives nothing, such as a missing member or an unknown kind, and
 * input that throws FormatException, such as a number where a text belongs.
 */
#include "core/errors/general_errors.h"
#include "features/floating_capture/domain/floating_capture_launch.h"
#include "features/floating_capture/domain/floating_window_event.h"
#include "features/floating_capture/domain/entities/popup_action_result.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Text that does not parse gives an empty object and no error, so a typing mistake in a case would
// look like an input without members.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The kind decides which members are required: started needs a filename, completed also a
// savedPath, failed a message. An operationId may be absent or null, but one that is present must
// not be empty, and the same goes for sourceUrl.
TEST(PopupActionResultTest, FromJsonAcceptsWhatHoldsAndGivesNothingOtherwise)
{
    // These two sit on either side of the length limit for an operation id: 128 characters are
    // accepted, 129 turn the whole result down.
    const QString id128(128, QLatin1Char('a'));
    const QString id129(129, QLatin1Char('a'));
    const struct {
        QJsonObject input;
        std::optional<PopupActionResult> expected;
    } cases[] = {
        {QJsonObject{{"type", "started"}, {"operationId", id128}, {"filename", "a.mp4"}},
         PopupActionResult::started(id128, std::nullopt, "a.mp4")},
        {QJsonObject{{"type", "started"}, {"operationId", id129}, {"filename", "a.mp4"}}, std::nullopt},
        {json(R"({"type":"started","operationId":"","filename":"a.mp4"})"), std::nullopt},
        {json(R"({"type":"started","operationId":"1-1","sourceUrl":"","filename":"a.mp4"})"), std::nullopt},
        {json(R"({"type":"started","operationId":"1-1"})"), std::nullopt},
        {json(R"({"type":"started","operationId":"1-1","filename":"a.mp4","containerRecodeNotice":"to MKV"})"),
         PopupActionResult::started("1-1", std::nullopt, "a.mp4", "to MKV")},
        {json(R"({"type":"completed","operationId":"1-1","sourceUrl":"https://v/1","filename":"a.mp4","savedPath":"/d/a.mp4"})"),
         PopupActionResult::completed("1-1", "https://v/1", "a.mp4", "/d/a.mp4")},
        {json(R"({"type":"completed","operationId":"1-1","filename":"a.mp4"})"), std::nullopt},
        {json(R"({"type":"failed","message":"no"})"), PopupActionResult::failed(std::nullopt, std::nullopt, "no")},
        {json(R"({"type":"failed","message":"no","errorCode":"rateLimited"})"),
         PopupActionResult::failed(std::nullopt, std::nullopt, "no", "rateLimited")},
        {json(R"({"type":"authRequired","operationId":null})"), PopupActionResult::authRequired(std::nullopt, std::nullopt)},
        {json(R"({"type":"paused","operationId":"1-1"})"), std::nullopt},
        {json(R"({"type":7})"), std::nullopt},
        {json(R"({"operationId":"1-1"})"), std::nullopt},
    };
    for (const auto& c : cases) {
        // Puts the input into the failure message, since the rows have no names of their own.
        SCOPED_TRACE(QJsonDocument(c.input).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(PopupActionResult::fromJson(c.input), c.expected);
        // What holds goes through its JSON form unchanged.
        if (c.expected) {
            // Compares against the expected value again, so toJson() must write each member that
            // fromJson() needs, optional ones such as the recode notice included.
            EXPECT_EQ(PopupActionResult::fromJson(c.expected->toJson()), c.expected);
        }
    }
}

TEST(PopupActionResultTest, AKindFieldOfTheWrongTypeIsAnErrorAndTheJsonFormLeavesOutWhatIsUnset)
{
    // The table above turns down a type of 7 quietly, but a field that belongs to a known kind
    // throws when it has the wrong type.
    EXPECT_THROW(PopupActionResult::fromJson(json(R"({"type":"failed","message":"no","errorCode":5})")), FormatException);
    // A started result without a filename gives nothing; one whose filename is a boolean throws.
    EXPECT_THROW(PopupActionResult::fromJson(json(R"({"type":"started","filename":true})")), FormatException);

    const QJsonObject started = PopupActionResult::started("1-1", std::nullopt, "a.mp4").toJson();
    // QJsonObject keeps its keys sorted, so the expected list is alphabetical and does not follow
    // the order of writing.
    EXPECT_EQ(started.keys(), (QStringList{"filename", "operationId", "type"}));
    EXPECT_FALSE(started.contains("sourceUrl"));
    EXPECT_EQ(PopupActionResult::authRequired("x", "https://v").toJson(),
              json(R"({"type":"authRequired","operationId":"x","sourceUrl":"https://v"})"));
}

// Hiding depends on the event's content and not just on its method: onDownloadClicked hides the
// popup when directDownload is false and leaves it open when it is true.
TEST(FloatingWindowEventTest, EachPopupCallDeliversItsEventAndTheHidingOnesSaySo)
{
    // Wraps the members as a QVariant map, the form in which the arguments reach the reader.
    const auto map = [](const char* text) { return QVariant(json(text).toVariantMap()); };
    // Some rows pin defaults and aliases: a missing directDownload reads as true, and
    // untilEndOfDay gives the same event as oneDay. A position needs its monitorId to count, and a
    // dismissal is valid without a url while a thumbnail click is not. In rows that expect no
    // event the hides value is never looked at.
    const struct {
        const char* method;
        QVariant argument;
        std::optional<FloatingWindowEvent> expected;
        bool hides;
    } cases[] = {
        {"onDownloadClicked", map(R"({"url":"u","operationId":"1-1","directDownload":true})"),
         DownloadClicked{"u", QString("1-1"), std::nullopt, true}, false},
        {"onDownloadClicked", map(R"({"url":"u"})"), DownloadClicked{"u", std::nullopt, std::nullopt, true}, false},
        {"onDownloadClicked", map(R"({"url":"u","directDownload":false,"presetKey":"p"})"),
         DownloadClicked{"u", std::nullopt, QString("p"), false}, true},
        {"onDownloadClicked", map(R"({"operationId":"1-1"})"), std::nullopt, false},
        {"onSnoozeSelected", map(R"({"duration":"fourHours"})"), SnoozeSelected{SnoozeDuration::fourHours}, true},
        {"onSnoozeSelected", map(R"({"duration":"untilEndOfDay"})"), SnoozeSelected{SnoozeDuration::oneDay}, true},
        {"onSnoozeSelected", map(R"({"duration":"forever"})"), std::nullopt, false},
        {"onMenuOpenApp", QVariant(), MenuOpenAppRequested{}, true},
        {"onMenuOpenSettings", QVariant(), MenuOpenSettingsRequested{}, false},
        {"onPositionChanged", map(R"({"x":1,"y":2.5,"monitorId":"m"})"), PositionChanged{}, false},
        {"onPositionChanged", map(R"({"x":1,"y":2})"), std::nullopt, false},
        {"onPopupDismissed", QVariant(), PopupDismissed{std::nullopt}, true},
        {"onPopupDismissed", map(R"({"url":"u"})"), PopupDismissed{QString("u")}, true},
        {"onThumbnailClicked", map(R"({"url":"u"})"), ThumbnailClicked{"u"}, false},
        {"onThumbnailClicked", QVariant(), std::nullopt, false},
        {"onOpenInAppClicked", map(R"({"url":"u"})"), OpenInAppClicked{"u"}, true},
        {"onOpenSavedFolder", map(R"({"path":"/d/a.mp4"})"), OpenSavedFolderClicked{"/d/a.mp4"}, true},
        {"onOpenSavedFolder", map(R"({"path":""})"), std::nullopt, false},
        {"onPlayFile", map(R"({"path":"/d/a.mp4"})"), PlayFileClicked{"/d/a.mp4"}, true},
        {"onPlayFile", QVariant(QStringLiteral("not a map")), std::nullopt, false},
        {"clearQueue", QVariant(), std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + QJsonDocument::fromVariant(c.argument).toJson().toStdString());
        const auto event = readFloatingWindowEvent(QString::fromLatin1(c.method), c.argument);
        EXPECT_EQ(event, c.expected);
        // Only a delivered event can be asked whether it hides the popup; input that was turned
        // down has none.
        if (event) {
            EXPECT_EQ(floatingWindowEventHidesPopup(*event), c.hides);
        }
    }
    // A url that is a number throws, while the table shows that a missing url just gives no event.
    EXPECT_THROW(readFloatingWindowEvent("onThumbnailClicked", map(R"({"url":5})")), FormatException);
    EXPECT_THROW(readFloatingWindowEvent("onDownloadClicked", map(R"({"url":"u","directDownload":"yes"})")),
                 FormatException);
}

TEST(FloatingCaptureLaunchTest, LaunchJsonCarriesAvoidRectanglesOnlyWhenKnownAndTheyReadBack)
{
    VideoPreview preview;
    preview.rawUrl = "https://vimeo.com/1";
    preview.platform = VideoPlatform::vimeo;
    preview.urlType = UrlType::video;
    // Without a rectangle the key is left out altogether; it is not written as null or as an empty
    // list.
    const QJsonObject without = floatingCaptureLaunchArguments(preview, "de", std::nullopt);
    EXPECT_EQ(without.value("windowType").toString(), "floating_capture");
    EXPECT_EQ(without.value("localeCode").toString(), "de");
    EXPECT_EQ(without.value("initialPreview").toObject().value("rawUrl").toString(), "https://vimeo.com/1");
    EXPECT_FALSE(without.contains("avoidRects"));
    // The placement arguments follow the same rule, and with nothing to avoid the object has no
    // members at all.
    EXPECT_TRUE(floatingCapturePlacementArguments(std::nullopt).isEmpty());

    const QRectF pip(1500, 700, 400, 300);
    const QJsonObject with = floatingCaptureLaunchArguments(preview, "en", pip);
    // Reads back what the launch arguments wrote: left 1500, top 700, width 400 and height 300
    // must give the same rectangle, so writer and reader have to agree on member names and units.
    const auto rects = parseAvoidRects(with.value("avoidRects"));
    // Guards the front() call below against an empty list.
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects.front(), pip);

    // Elements that are no objects, lack a member or have no area are passed over.
    const QJsonArray mixed{7, QJsonObject{{"left", 0}, {"top", 0}, {"width", 0}, {"height", 10}},
                           QJsonObject{{"left", 0}, {"top", 0}, {"width", 10}},
                           QJsonObject{{"left", 1}, {"top", 2}, {"width", 3}, {"height", 4}}};
    // Of the four elements just the last survives: 7 is no object, the second has a width of 0 and
    // the third lacks its height. One bad element does not spoil the rest.
    EXPECT_EQ(parseAvoidRects(mixed), (std::vector<QRectF>{QRectF(1, 2, 3, 4)}));
    // A value that is no array counts as having no rectangles, but a member of the wrong type
    // inside an object, such as the text "1" for left, throws.
    EXPECT_TRUE(parseAvoidRects(QJsonValue("x")).empty());
    EXPECT_THROW(parseAvoidRects(QJsonArray{QJsonObject{{"left", "1"}, {"top", 2}, {"width", 3}, {"height", 4}}}),
                 FormatException);
}

} // namespace
} // namespace tarvo
