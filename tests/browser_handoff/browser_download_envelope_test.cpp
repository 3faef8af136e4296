/*
 * Feeds the download envelope parser JSON that is valid except for a chosen edit and compares the
 * error code it throws. Two valid envelopes, one for a direct file and one for YouTube, serve as
 * bases; an edit function changes copies of their nested objects, which are then put back together
 * and parsed. Every refusal is expected as a FormatException whose message is the code, so the
 * tests also fix which check speaks first when several could. Further tests cover the accepted
 * limits, the size check and the wrapper used by the inbox.
 */
#include <gtest/gtest.h>

#include "core/errors/general_errors.h"
#include "features/browser/domain/entities/browser_download_envelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>

using namespace tarvo;

namespace {

// Ids in the envelope are a prefix and 24 characters. The callers pass lower-case hex digits,
// since an id with upper-case letters is refused.
QString hex24(char c) { return QString(24, QLatin1Char(c)); }

// A valid direct video envelope; cases change one member at a time.
QJsonObject directEnvelope()
{
    // The trim key is present with null for an untrimmed download: leaving the key out is a shape
    // error, as the "no trim key" case shows.
    const QJsonObject selection{{"mode", "video"},
                                {"videoOptionId", "opt_" + hex24('a')},
                                {"audioOptionIds", QJsonArray{}},
                                {"container", "mp4"},
                                {"operation", "remux"},
                                {"trim", QJsonValue::Null}};
    // The schema number has to suit the recipe's kind. A direct recipe goes with 1 and is refused
    // with 2, while the YouTube envelope below uses 2.
    const QJsonObject compatibility{{"recipeSchema", 1},
                                    {"analyzerId", "page-scan"},
                                    {"analyzerVersion", "1.2.0"},
                                    {"requiredDownloaderCapabilities",
                                     QJsonArray{"direct-download-v1", "stream-copy-v1"}}};
    // The selection and the compatibility block sit inside the intent, next to it only the recipe
    // is at the top level. That nesting is why edited() has to take the objects apart and rebuild
    // them.
    const QJsonObject intent{{"schemaVersion", 1},
                             {"type", "DownloadIntent"},
                             {"intentId", "intent_" + hex24('1')},
                             {"analysisId", "analysis_" + hex24('2')},
                             {"candidateId", "candidate_" + hex24('3')},
                             {"catalogRevision", 7},
                             {"selection", selection},
                             {"recipeCompatibility", compatibility},
                             {"userGestureId", "gesture_" + hex24('4')}};
    const QJsonObject recipe{{"kind", "direct"},
                             {"sourceUrl", "http://127.0.0.1:8080/clip.mp4"},
                             {"pageUrl", "http://127.0.0.1:8080/page.html"},
                             {"mimeType", "video/mp4"}};
    return {{"intent", intent}, {"recipe", recipe}};
}

using Edit = std::function<void(QJsonObject& intent, QJsonObject& selection, QJsonObject& compatibility,
                                QJsonObject& recipe, QJsonObject& top)>;

// QJsonObject has value semantics, so toObject() gives copies and a change to one does not reach
// its parent. The edit works on these copies, and they are written back from the inside out.
QJsonObject edited(const Edit& edit, QJsonObject base = directEnvelope())
{
    QJsonObject intent = base["intent"].toObject();
    QJsonObject selection = intent["selection"].toObject();
    QJsonObject compatibility = intent["recipeCompatibility"].toObject();
    QJsonObject recipe = base["recipe"].toObject();
    // The base itself is passed as the top-level object, so an edit can add or remove whole
    // members there.
    edit(intent, selection, compatibility, recipe, base);
    // These go into the intent before the intent goes into the base; in the other order the edits
    // to them would be lost.
    intent["selection"] = selection;
    intent["recipeCompatibility"] = compatibility;
    // Assigning through operator[] would insert the key again, so a member the edit removed from
    // the top level is left out. Without this the "missing recipe" case would get its recipe back
    // and parse.
    if (base.contains("intent"))
        base["intent"] = intent;
    if (base.contains("recipe"))
        base["recipe"] = recipe;
    return base;
}

// A YouTube adaptive envelope.
QJsonObject youtubeEnvelope()
{
    // Starts from the direct envelope and replaces the recipe as a whole, so no direct member
    // lingers. The ids, the catalog revision and the selection stay as they were.
    return edited([](auto&, auto&, auto& compatibility, auto& recipe, auto&) {
        compatibility["recipeSchema"] = 2;
        compatibility["requiredDownloaderCapabilities"] = QJsonArray{"ytdlp-format-v1", "stream-copy-v1"};
        recipe = QJsonObject{{"kind", "ytdlp"},
                             {"sourceUrl", "https://www.youtube.com/watch?v=abcdefghijk"},
                             {"pageUrl", "https://www.youtube.com/watch?v=abcdefghijk"},
                             {"mimeType", QJsonValue::Null},
                             {"videoFormatId", "137"},
                             {"audioFormatIds", QJsonArray{"140"}}};
    });
}

// Turns the outcome into one string, the error code or "ok", so that refusals and acceptances
// compare alike. Without a byte count the parser measures the JSON itself. An exception of another
// type is not caught and fails the test.
QString codeOf(const QJsonObject& json, std::optional<qint64> bytes = std::nullopt)
{
    try {
        BrowserDownloadEnvelope::fromJson(json, 2, bytes);
    } catch (const FormatException& e) {
        return e.message();
    }
    return QStringLiteral("ok");
}

// The youtube flag chooses the base the edit is applied to. It comes last with a default, so the
// direct cases can leave it out.
struct EnvelopeCase {
    const char* name;
    Edit edit;
    const char* code;
    bool youtube = false;
};

TEST(BrowserDownloadEnvelope, EachFaultHasItsCode)
{
    // Copied into the lambda that uses it, because an Edit is handed nothing but the five objects.
    const QString longTitle(513, QLatin1Char('t'));
    // The cases go from the outside in: top level, intent, selection, compatibility, recipe. An
    // edit that needs several changes uses the others to keep the rest consistent, so that the
    // fault in its name decides the code. A new case should do the same, or an earlier check may
    // answer for it.
    const std::vector<EnvelopeCase> cases{
        {"extra top-level key", [](auto&, auto&, auto&, auto&, auto& top) { top["version"] = 3; },
         "envelope_shape_invalid"},
        {"missing recipe", [](auto&, auto&, auto&, auto&, auto& top) { top.remove("recipe"); },
         "envelope_shape_invalid"},
        {"extra intent key", [](auto& intent, auto&, auto&, auto&, auto&) { intent["x"] = 1; },
         "intent_shape_invalid"},
        {"schema 2", [](auto& intent, auto&, auto&, auto&, auto&) { intent["schemaVersion"] = 2; },
         "intent_identity_invalid"},
        {"wrong type", [](auto& intent, auto&, auto&, auto&, auto&) { intent["type"] = "Intent"; },
         "intent_identity_invalid"},
        {"upper-case id",
         [](auto& intent, auto&, auto&, auto&, auto&) { intent["intentId"] = "intent_" + QString(24, 'A'); },
         "intent_identity_invalid"},
        {"fractional revision", [](auto& intent, auto&, auto&, auto&, auto&) { intent["catalogRevision"] = 1.5; },
         "intent_identity_invalid"},
        {"revision over a million",
         [](auto& intent, auto&, auto&, auto&, auto&) { intent["catalogRevision"] = 1000001; },
         "intent_identity_invalid"},
        {"no trim key", [](auto&, auto& selection, auto&, auto&, auto&) { selection.remove("trim"); },
         "selection_shape_invalid"},
        {"mode none", [](auto&, auto& selection, auto&, auto&, auto&) { selection["mode"] = "both"; },
         "selection_policy_invalid"},
        {"audio mode with a video option", [](auto&, auto& selection, auto&, auto&, auto&) { selection["mode"] = "audio"; },
         "selection_policy_invalid"},
        {"unknown container", [](auto&, auto& selection, auto&, auto&, auto&) { selection["container"] = "avi"; },
         "selection_policy_invalid"},
        {"repeated audio option",
         [](auto&, auto& selection, auto&, auto&, auto&) { selection["audioOptionIds"] = QJsonArray{"a", "a"}; },
         "audio_options_invalid"},
        {"empty trim range",
         [](auto&, auto& selection, auto&, auto&, auto&) {
             // Start and end are equal, so the range has no length; the end has to lie after the
             // start.
             selection["trim"] = QJsonObject{{"startMs", 5}, {"endMs", 5}, {"accuracy", "fast"}};
         },
         "trim_invalid"},
        {"trim past seven days",
         [](auto&, auto& selection, auto&, auto&, auto&) {
             // Seven days are 7 * 86400000 = 604800000 ms, and this is one more. The exact value
             // is accepted in the next test.
             selection["trim"] = QJsonObject{{"startMs", 0}, {"endMs", 604800001}, {"accuracy", "fast"}};
         },
         "trim_invalid"},
        {"bad analyzer version",
         [](auto&, auto&, auto& compatibility, auto&, auto&) { compatibility["analyzerVersion"] = "-1"; },
         "recipe_compatibility_invalid"},
        {"schema 2 for a direct recipe",
         [](auto&, auto&, auto& compatibility, auto&, auto&) { compatibility["recipeSchema"] = 2; },
         "recipe_compatibility_invalid"},
        {"extra recipe key", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["size"] = 1; },
         "recipe_shape_invalid"},
        {"cookie header",
         [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["headers"] = QJsonObject{{"cookie", "a=b"}}; },
         "recipe_headers_invalid"},
        {"authorization header",
         [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["headers"] = QJsonObject{{"Authorization", "x"}}; },
         "recipe_headers_invalid"},
        {"Referer twice",
         [](auto&, auto&, auto&, auto& recipe, auto&) {
             // JSON keys are case-sensitive, so both spellings survive as separate members. They
             // clash only once header names are compared without regard to case.
             recipe["headers"] = QJsonObject{{"Referer", "http://a/"}, {"referer", "http://b/"}};
         },
         "recipe_headers_invalid"},
        {"header with a line feed",
         [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["headers"] = QJsonObject{{"accept", "a\nb"}}; },
         "recipe_headers_invalid"},
        {"unknown kind", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["kind"] = "torrent"; },
         "recipe_invalid"},
        {"direct with a format id", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["videoFormatId"] = "18"; },
         "recipe_format_invalid"},
        {"blank title", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["title"] = "   "; }, "recipe_invalid"},
        {"long title", [longTitle](auto&, auto&, auto&, auto& recipe, auto&) { recipe["title"] = longTitle; },
         "recipe_invalid"},
        {"mime without subtype", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["mimeType"] = "video"; },
         "recipe_invalid"},
        {"file source", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["sourceUrl"] = "file:///etc/passwd"; },
         "recipe_invalid"},
        {"source with user info",
         [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["sourceUrl"] = "http://u:p@127.0.0.1/a.mp4"; },
         "recipe_invalid"},
        {"page with a fragment",
         [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["pageUrl"] = "http://127.0.0.1/p#x"; },
         "recipe_page_invalid"},
        {"hls on the short-link domain",
         [](auto&, auto&, auto&, auto& recipe, auto&) {
             // The source stays the local file address, so it is the page on the short-link domain
             // that does not go with an hls recipe.
             recipe["kind"] = "hls";
             recipe["pageUrl"] = "https://youtu.be/abcdefghijk";
         },
         "recipe_invalid"},
        {"ytdlp with a header",
         [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["headers"] = QJsonObject{{"accept", "*/*"}}; },
         "recipe_headers_invalid", true},
        {"ytdlp over plain http",
         [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["sourceUrl"] = "http://www.youtube.com/watch?v=a"; },
         "recipe_invalid", true},
        {"ytdlp on another site",
         [](auto&, auto&, auto&, auto& recipe, auto&) {
             // Both addresses move together, so that a source and a page on different sites are
             // not what gets refused.
             recipe["sourceUrl"] = "https://vimeo.com/1";
             recipe["pageUrl"] = "https://vimeo.com/1";
         },
         "recipe_invalid", true},
        {"dash with schema 1",
         [](auto&, auto&, auto& compatibility, auto& recipe, auto&) {
             // The schema goes back to 1 while the kind becomes dash. The format ids of the
             // YouTube base are still in the recipe, yet the compatibility code is the one
             // expected.
             compatibility["recipeSchema"] = 1;
             recipe["kind"] = "dash";
             recipe["sourceUrl"] = "http://127.0.0.1/m.mpd";
             recipe["pageUrl"] = "http://127.0.0.1/p";
         },
         "recipe_compatibility_invalid", true},
        {"video without a format id", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe.remove("videoFormatId"); },
         "recipe_format_invalid", true},
        {"audio options without audio formats or language",
         [](auto&, auto& selection, auto&, auto& recipe, auto&) {
             // The selection now asks for an audio track, but the recipe no longer says which
             // format supplies it. The two parts are checked against each other, not just one by
             // one.
             selection["audioOptionIds"] = QJsonArray{"a1"};
             recipe.remove("audioFormatIds");
         },
         "recipe_format_invalid", true},
        {"ytdlp with a codec", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["videoCodec"] = "avc1"; },
         "recipe_format_invalid", true},
        {"resolved audio url without its mime",
         [](auto&, auto& selection, auto&, auto& recipe, auto&) {
             // Audio mode does not allow a video option, so that goes, along with the mp4
             // container and the video format id. The expected code is about the recipe, which
             // means the changed selection has to pass first. The second address is then added
             // without the mime type that belongs to it.
             selection["mode"] = "audio";
             selection.remove("videoOptionId");
             selection["container"] = "m4a";
             recipe["kind"] = "resolved";
             recipe.remove("videoFormatId");
             recipe["sourceUrl"] = "https://rr1.googlevideo.com/a";
             recipe["audioSourceUrls"] = QJsonArray{"https://rr1.googlevideo.com/b"};
         },
         "recipe_format_invalid", true},
    };
    // EXPECT keeps the loop going after a mismatch, and the printed name tells which row failed,
    // as all rows share this line.
    for (const auto& c : cases)
        EXPECT_EQ(codeOf(edited(c.edit, c.youtube ? youtubeEnvelope() : directEnvelope())), QString::fromLatin1(c.code))
            << c.name;
}

TEST(BrowserDownloadEnvelope, AcceptsTheLimitsAndKeepsWhatItReads)
{
    // The counterparts of the refusals above: a revision of 1000000 passes where 1000001 does not,
    // and a trim may end exactly at 604800000 ms. The mime type may be null or empty, though a
    // non-empty one without a subtype is refused.
    const std::vector<std::pair<const char*, Edit>> accepted{
        {"revision of a million", [](auto& intent, auto&, auto&, auto&, auto&) { intent["catalogRevision"] = 1000000; }},
        {"trim over the whole week",
         [](auto&, auto& selection, auto&, auto&, auto&) {
             selection["trim"] = QJsonObject{{"startMs", 0}, {"endMs", 604800000}, {"accuracy", "exact"}};
         }},
        {"null mime", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["mimeType"] = QJsonValue::Null; }},
        {"empty mime", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["mimeType"] = ""; }},
        {"empty page", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["pageUrl"] = ""; }},
        {"capital scheme", [](auto&, auto&, auto&, auto& recipe, auto&) { recipe["sourceUrl"] = "HTTP://127.0.0.1/a.mp4"; }},
    };
    // These edits run on the direct envelope, so their passing also shows that the base of the
    // refused direct cases is valid.
    for (const auto& [name, edit] : accepted)
        EXPECT_EQ(codeOf(edited(edit)), QStringLiteral("ok")) << name;

    const auto envelope = BrowserDownloadEnvelope::fromJson(
        edited([](auto&, auto& selection, auto&, auto& recipe, auto&) {
            // Values that the parser changes or has to find again: a padded title, an empty page
            // address and header names in mixed case.
            selection["trim"] = QJsonObject{{"startMs", 1000}, {"endMs", 4000}, {"accuracy", "fast"}};
            recipe["headers"] = QJsonObject{{"Referer", "http://127.0.0.1:8080/page.html"}, {"User-Agent", "UA"}};
            recipe["title"] = "  My clip  ";
            recipe["pageUrl"] = "";
        }),
        3);
    // The version is the second argument given to fromJson and is not read from the JSON.
    EXPECT_EQ(envelope.handoffVersion, 3);
    EXPECT_EQ(envelope.intentId, "intent_" + hex24('1'));
    EXPECT_EQ(envelope.recipe.title, QStringLiteral("My clip"));
    // An empty page address is accepted and read as having no page, so code using the recipe has
    // one absent state to handle.
    EXPECT_FALSE(envelope.recipe.pageUrl);
    // Headers are looked up by lower-case names, whatever case the envelope used.
    EXPECT_EQ(envelope.recipe.header("referer"), QStringLiteral("http://127.0.0.1:8080/page.html"));
    EXPECT_EQ(envelope.recipe.header("user-agent"), QStringLiteral("UA"));
    ASSERT_TRUE(envelope.selection.trim);
    EXPECT_EQ(envelope.selection.trim->endMs, 4000);
    EXPECT_EQ(envelope.requiredDownloaderCapabilities,
              QStringList({"direct-download-v1", "stream-copy-v1"}));
    // Proves the YouTube base valid by itself; otherwise the refused cases built on it could fail
    // for a reason other than their edit.
    EXPECT_EQ(codeOf(youtubeEnvelope()), QStringLiteral("ok"));
}

TEST(BrowserDownloadEnvelope, SizeIsCheckedFirst)
{
    // Wrong in shape too, so the code that comes back tells which check ran first. At 32769 or 0
    // bytes the size answers; at 32768, the largest size allowed, the shape does.
    const QJsonObject broken{{"nope", 1}};
    EXPECT_EQ(codeOf(broken, 32769), QStringLiteral("envelope_size_invalid"));
    EXPECT_EQ(codeOf(broken, 0), QStringLiteral("envelope_size_invalid"));
    EXPECT_EQ(codeOf(broken, 32768), QStringLiteral("envelope_shape_invalid"));
    // Without a given size the compact encoding is measured.
    const auto padded = [](qint64 extra) {
        // Makes the envelope longer by exactly the given number of bytes, spread over two members:
        // with an extra of 20000 the address takes 16000 and the header the other 4000. The
        // leading "u" keeps the header from being empty when nothing is left for it.
        return edited([extra](auto&, auto&, auto&, auto& recipe, auto&) {
            const qint64 inUrl = std::min<qint64>(extra, 16000);
            recipe["sourceUrl"] = "http://127.0.0.1:8080/" + QString(inUrl, QLatin1Char('a'));
            recipe["headers"] = QJsonObject{{"user-agent", "u" + QString(extra - inUrl, QLatin1Char('u'))}};
        });
    };
    // The padding is plain ASCII letters, one byte each in the compact JSON, so the size grows one
    // for one. If the base were 900 bytes, an extra of 31868 would give exactly 32768, which
    // passes, and one more letter would be refused.
    const qint64 padBase = QJsonDocument(padded(0)).toJson(QJsonDocument::Compact).size();
    EXPECT_EQ(codeOf(padded(32768 - padBase)), QStringLiteral("ok"));
    EXPECT_EQ(codeOf(padded(32769 - padBase)), QStringLiteral("envelope_size_invalid"));
}

} // namespace

namespace {

TEST(BrowserDownloadEnvelope, InboxWrapperIsCheckedFirst)
{
    const QString id = QStringLiteral("handoff-0001");
    // Adds the version and id of the inbox at the top level, beside intent and recipe. Plain
    // fromJson refuses unknown keys there, so the inbox entry point has to account for these
    // itself.
    const auto wrapped = [&](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject request = directEnvelope();
        request["v"] = 3;
        request["id"] = id;
        edit(request);
        return request;
    };
    // Gives the version as text on success, so that it and the error codes can be compared in the
    // same way. The id passed along is the one the request is expected to carry.
    const auto inboxCode = [&](const QJsonObject& request) {
        try {
            return QString::number(BrowserDownloadEnvelope::fromInboxJson(request, id).handoffVersion);
        } catch (const FormatException& e) {
            return e.message();
        }
    };
    EXPECT_EQ(inboxCode(wrapped([](auto&) {})), "3");
    // These two extra members are allowed in the wrapper, while an unlisted one such as
    // sensitiveRequest on the next line makes the shape invalid.
    EXPECT_EQ(inboxCode(wrapped([](auto& r) { r["_ack"] = true; r["cookies"] = QJsonArray{}; })), "3");
    EXPECT_EQ(inboxCode(wrapped([](auto& r) { r["sensitiveRequest"] = QJsonObject{}; })), "handoff_shape_invalid");
    EXPECT_EQ(inboxCode(wrapped([](auto& r) { r.remove("id"); })), "handoff_shape_invalid");
    EXPECT_EQ(inboxCode(wrapped([](auto& r) { r["v"] = 1; })), "handoff_version_invalid");
    // The version has to be a whole number; 2.5 is refused and not rounded to one that is
    // accepted.
    EXPECT_EQ(inboxCode(wrapped([](auto& r) { r["v"] = 2.5; })), "handoff_version_invalid");
    // The id is well formed but differs from the expected one, so a request cannot pass under
    // another request's id.
    EXPECT_EQ(inboxCode(wrapped([](auto& r) { r["id"] = "handoff-0002"; })), "handoff_identity_invalid");
    // The wrapper is in order here, so the envelope's own checks take over and report the recipe
    // that is not an object.
    EXPECT_EQ(inboxCode(wrapped([](auto& r) { r["recipe"] = 1; })), "recipe_shape_invalid");
}

} // namespace
