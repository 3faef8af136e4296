// The mixed batch import over a scripted batch draft: links are routed and analysed by a small
// script, the source picker, the destination chooser and the acceptance are recording stand-ins,
// and the batch options run on a transient preset holder over a real preferences file.
#include <gtest/gtest.h>
#include "core/l10n/localization.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_cached_image.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/elided_label.h"
#include "features/home/presentation/header/mixed_batch_import_dialog.h"
#include "features/home/presentation/header/controller_preset_access.h"
#include "support/await.h"
#include "support/shown_english_words.h"
#include "support/temp_environment.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>
#include "support/test_paths.h"

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Builds one picked item the way the source picker would hand it over. The same address fills both
// link fields, and address and title may stay empty where a test looks at nothing but the key or
// the number of items.
tarvo::SourceSelectedEntry selectedEntry(tarvo::SourceSelectionKey key, QString url = {}, QString title = {})
{
    tarvo::SourceSelectedEntry entry;
    entry.key = std::move(key);
    entry.sourceUrl = url;
    entry.url = url;
    entry.title = title;
    entry.hasStableMediaIdentity = true;
    return entry;
}

using M = MixedBatchImportDialog;

// What every copy of a scripted draft shares, for the test to read.
struct DraftRecord {
    // Counts the copies made when a batch is about to start. Each of them has to be closed again,
    // whether the start is cancelled, refused or accepted.
    int captures = 0;
    // Closes of the draft being edited and of the copies taken from it are counted apart, since a
    // refused start has to close its copy and leave the edited draft open.
    int originalCloses = 0;
    int copyCloses = 0;
    // Receives a pair for each resolve and each update, even if no entry has the id, so tests can
    // wait for its size to grow and read the last pair as the newest request.
    QList<std::pair<QString, SourceExecutionOrganizationRequest>> organizations;
    QStringList presetJsons;
    int listings = 0;
    // While set, analyses wait.
    bool hold = false;
    // Raised once the hold is over, so a probe that is still waiting does not count. A test can
    // therefore tell that a held analysis has run on after its dialog was closed.
    int probesFinished = 0;
};

// A batch draft whose analysis follows the link: a watch link is a ready video, a playlist or a
// channel a source to choose from, a host named "fail" fails, anything else is unsupported.
class ScriptedDraft : public BatchDraftSession {
public:
    // The flag marks copies made for acceptance and decides which counter a close raises. The
    // record is shared by all copies and outlives each of them as long as the test holds it.
    explicit ScriptedDraft(std::shared_ptr<DraftRecord> record, bool copy = false) : m_record(std::move(record)), m_copy(copy) {}

    // Starts over with the given links. The changed mark is cleared after routing, so links given
    // at the opening do not count as an edit. The id counter is not reset, so ids go on counting
    // if a draft is opened again.
    BatchDraftSessionSnapshot open(QStringList inputs) override
    {
        m_entries.clear();
        m_states.clear();
        m_duplicates = 0;
        m_open = true;
        route(inputs);
        m_dirty = false;
        return snapshot();
    }
    // Adding needs an open draft and throws otherwise. It marks the draft as changed whatever the
    // links are, even if each of them turns out to be a duplicate.
    BatchDraftSessionSnapshot addInputs(QStringList inputs) override
    {
        if (!m_open)
            throw std::runtime_error("Batch Draft session has not been opened.");
        route(inputs);
        m_dirty = true;
        return snapshot();
    }
    // Analyses the waiting entries one after the other and reports a snapshot after each, then
    // returns the final one. Entries that already have a result are passed over, so after more
    // links were added only the new ones are analysed.
    QCoro::Task<BatchDraftSessionSnapshot> probeAll(std::function<void(BatchDraftSessionSnapshot)> onProgress) override
    {
        // The loop runs over a copy of the list, because each await lets other code run that may
        // add or remove entries and so upset an iteration over the member itself.
        for (const BatchDraftEntry& entry : QList<BatchDraftEntry>(m_entries)) {
            if (m_states.value(entry.id).status != BatchDraftEntryStatus::pending)
                continue;
            QCoro::Task<BatchDraftSessionSnapshot> one = probeEntry(entry.id);
            const BatchDraftSessionSnapshot next = co_await one;
            onProgress(next);
        }
        co_return snapshot();
    }
    QCoro::Task<BatchDraftSessionSnapshot> probeEntry(QString id) override
    {
        // The short sleep makes every analysis suspend at least once, so its result cannot arrive
        // inside the call that started it, and the dialog passes through its analysing state even
        // when nothing is held.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // A local pointer keeps the record itself alive while the coroutine is suspended in the
        // loop below, which may go on until the test releases the hold.
        const std::shared_ptr<DraftRecord> record = m_record;
        while (record->hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        ++record->probesFinished;
        for (BatchDraftEntry& entry : m_entries) {
            if (entry.id != id)
                continue;
            const QUrl url(entry.rawInput);
            // The order of the branches matters. A failing host is taken out first. Next comes the
            // watch link inside a list, ahead of the general source branch, which would accept it
            // too and drop the video. Direct videos follow, and what is left is unsupported.
            if (url.host().startsWith(QLatin1String("fail"))) {
                m_states[id] = {BatchDraftEntryStatus::failed, QStringLiteral("The page could not be reached")};
            } else if (entry.isSource() && url.path() == QLatin1String("/watch")) {
                // A watch link inside a playlist: the video is preselected, the listing comes later.
                const QString video = QUrlQuery(url).queryItemValue("v");
                // For ".../watch?v=w1&list=PLw" this gives a preselected video "Video w1" and a
                // source titled "Playlist PLw". The state still asks for a selection, yet the
                // video alone already makes the entry count as ready.
                entry.preselected = BatchDraftMedia{VideoPlatform::youtube, video, entry.rawInput, "Video " + video, {}, {}};
                entry.browse = SourceBrowseSummary{VideoPlatform::youtube, SourceKind::fixedCollection, entry.rawInput,
                                                   QStringLiteral("Playlist ") + QUrlQuery(url).queryItemValue("list"), {}};
                entry.needsListing = true;
                m_states[id] = {BatchDraftEntryStatus::requiresSelection, std::nullopt};
            } else if (entry.isSource() && url.host().contains(QLatin1String("youtube"))) {
                SourceBrowseSummary browse;
                browse.platform = VideoPlatform::youtube;
                // A path starting with "/@" is a channel, any other source path a fixed
                // collection. A channel link without a "list" item gets the bare title "Playlist
                // ", as the title is built from that item in both cases.
                browse.kind = url.path().startsWith(QLatin1String("/@")) ? SourceKind::channel : SourceKind::fixedCollection;
                browse.url = entry.rawInput;
                browse.title = QStringLiteral("Playlist ") + QUrlQuery(url).queryItemValue("list");
                entry.browse = browse;
                m_states[id] = {BatchDraftEntryStatus::requiresSelection, std::nullopt};
            } else if (!entry.isSource() && url.host().contains(QLatin1String("youtube"))) {
                entry.canonicalMediaId = QUrlQuery(url).queryItemValue("v");
                entry.title = QStringLiteral("Video ") + entry.canonicalMediaId;
                // A test can choose the picture through a "thumb" item in the link. Without one
                // the address stays unset, so ordinary links load no picture.
                if (const QString picture = QUrlQuery(url).queryItemValue("thumb"); !picture.isEmpty())
                    entry.thumbnailUrl = picture;
                m_states[id] = {BatchDraftEntryStatus::directReady, std::nullopt};
            } else {
                m_states[id] = {BatchDraftEntryStatus::unsupported, std::nullopt};
            }
        }
        co_return snapshot();
    }
    // Clears the mark that the listing is still to come and returns a copy of the entry. The call
    // is counted before the lookup, and an unknown id ends in an exception rather than an empty
    // entry.
    QCoro::Task<BatchDraftEntry> loadPlaylistForSelection(QString id) override
    {
        ++m_record->listings;
        for (BatchDraftEntry& entry : m_entries)
            if (entry.id == id) {
                entry.needsListing = false;
                co_return BatchDraftEntry(entry);
            }
        throw std::runtime_error("batch_source_selection_unavailable");
    }
    // Records what the dialog sent, then stores the choice in the entry and marks it as selected.
    // Preset and organisation are kept with the entry, which is what lets the destination be
    // rewritten later without choosing again.
    QCoro::Task<> resolveSourceSelection(QString presetJson, QString id, SourceExecutionOrganizationRequest organization,
                                         SourceInputScope scope, QList<SourceSelectedEntry> selection,
                                         SourceBrowseSummary browse) override
    {
        m_record->presetJsons << presetJson;
        m_record->organizations.append({id, organization});
        for (BatchDraftEntry& entry : m_entries)
            if (entry.id == id) {
                entry.resolution = BatchSourceResolution{browse, selection, presetJson, organization, scope};
                m_states[id] = {BatchDraftEntryStatus::selected, std::nullopt};
                m_dirty = true;
            }
        co_return;
    }
    // Changes the organisation of a source that has already been resolved and leaves its selection
    // alone. For an entry without a resolution the request is recorded but the draft is neither
    // altered nor marked as changed.
    QCoro::Task<> updateSourceOrganization(QString id, SourceExecutionOrganizationRequest organization) override
    {
        m_record->organizations.append({id, organization});
        for (BatchDraftEntry& entry : m_entries)
            if (entry.id == id && entry.resolution) {
                entry.resolution->organization = organization;
                m_dirty = true;
            }
        co_return;
    }
    // The sizes before and after tell whether an entry was removed. The result is merged into the
    // changed mark with "or", so a removal that finds nothing does not wipe out an earlier change.
    bool remove(QString id) override
    {
        const qsizetype before = m_entries.size();
        m_entries.removeIf([&](const BatchDraftEntry& entry) { return entry.id == id; });
        m_states.remove(id);
        const bool removed = m_entries.size() != before;
        m_dirty |= removed;
        return removed;
    }
    BatchDraftSessionSnapshot snapshot() const override
    {
        // Counts are worked out from the current entries at each call and not stored, so a
        // snapshot always matches the lists it was made from.
        return BatchDraftSessionSnapshot::of(m_entries, m_states, m_duplicates, m_dirty);
    }
    bool hasOpenDraft() const override { return m_open; }
    // Makes an independent copy that is already open: later edits of one do not reach the other,
    // while both write to the same record. The changed mark is not carried over, so the copy
    // starts unchanged.
    std::shared_ptr<BatchDraftSession> captureForAcceptance() const override
    {
        ++m_record->captures;
        auto copy = std::make_shared<ScriptedDraft>(m_record, true);
        copy->m_entries = m_entries;
        copy->m_states = m_states;
        copy->m_duplicates = m_duplicates;
        copy->m_open = true;
        copy->m_next = m_next;
        return copy;
    }
    void close() override
    {
        // Closing twice counts once, which lets the tests compare exact totals even if several
        // owners close the same draft.
        if (!m_open)
            return;
        m_open = false;
        ++(m_copy ? m_record->copyCloses : m_record->originalCloses);
    }

private:
    // Turns raw lines into entries that wait for analysis. Whether a link is a source or a single
    // video is settled here from the address alone, and the analysis later relies on that choice.
    void route(const QStringList& inputs)
    {
        for (const QString& input : inputs) {
            const QString raw = input.trimmed();
            // Links are compared by their trimmed text, against earlier entries as well as those
            // added in this same call. A repeat raises the duplicate count and makes no entry. Two
            // spellings of one address stay two entries.
            if (std::any_of(m_entries.begin(), m_entries.end(), [&](const BatchDraftEntry& e) { return e.rawInput == raw; })) {
                ++m_duplicates;
                continue;
            }
            BatchDraftEntry entry;
            // The counter is raised before use, so the first entry is "batch-entry-1". The tests
            // build widget names from these ids, which makes the numbering part of what they rely
            // on.
            entry.id = QStringLiteral("batch-entry-") + QString::number(++m_next);
            entry.rawInput = raw;
            const QUrl url(raw);
            entry.platform = url.host().contains(QLatin1String("youtube")) ? VideoPlatform::youtube : VideoPlatform::unknown;
            // "/watch?v=a1" is a single video, while "/watch?v=w1&list=PLw" is a source because of
            // its list. Playlists and "/@" channels are sources whatever else the address holds.
            const bool inList = url.path() == QLatin1String("/watch") && QUrlQuery(url).hasQueryItem("list");
            const bool source = inList || url.path() == QLatin1String("/playlist") || url.path().startsWith(QLatin1String("/@"));
            entry.kind = source ? BatchDraftEntry::Kind::source : BatchDraftEntry::Kind::directMedia;
            m_states.insert(entry.id, {});
            m_entries.append(entry);
        }
    }

    std::shared_ptr<DraftRecord> m_record;
    bool m_copy = false;
    QList<BatchDraftEntry> m_entries;
    QHash<QString, BatchDraftEntryState> m_states;
    int m_duplicates = 0;
    bool m_dirty = false;
    bool m_open = false;
    int m_next = 0;
};

TEST(MixedBatchRules, SummaryLabelsAndCounts)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
    // Builds a snapshot with nothing but the four counts the summary reads, so each row below can
    // state its numbers without making entries that lead to them.
    const auto counts = [](int ready, int groups, int skipped, int duplicates) {
        BatchDraftSessionSnapshot s;
        s.readyItemCount = ready;
        s.executionGroupCount = groups;
        s.skippedEntryCount = skipped;
        s.duplicateCount = duplicates;
        return std::optional(s);
    };
    const QString dot = QStringLiteral("  \u00B7  ");
    struct Case {
        std::optional<BatchDraftSessionSnapshot> snapshot;
        QString text;
    };
    // Items and groups are always named, even at zero, while skipped links and duplicates appear
    // just when there are some. One takes the singular and zero the plural. Without a snapshot the
    // text reads as for an empty one.
    const Case cases[] = {
        {std::nullopt, "0 items ready" + dot + "0 execution groups"},
        {counts(1, 1, 0, 0), "1 item ready" + dot + "1 execution group"},
        {counts(12, 3, 2, 1), "12 items ready" + dot + "3 execution groups" + dot + "2 skipped" + dot + "1 duplicate skipped"},
        {counts(0, 0, 0, 2), "0 items ready" + dot + "0 execution groups" + dot + "2 duplicates skipped"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(M::summaryText(c.snapshot), c.text);

    EXPECT_EQ(M::stateLabel(std::nullopt), "Waiting");
    EXPECT_EQ(M::stateLabel(BatchDraftEntryState{BatchDraftEntryStatus::probing, {}}), "Analyzing");
    // A failure with a message of its own shows that message. The general failure text stands in
    // when there is none, so the row does not end up without a label.
    EXPECT_EQ(M::stateLabel(BatchDraftEntryState{BatchDraftEntryStatus::failed, QString("Gone")}), "Gone");
    EXPECT_EQ(M::stateLabel(BatchDraftEntryState{BatchDraftEntryStatus::failed, {}}),
              Localization::instance().tr(QStringLiteral("mixedBatch.analysisFailed")));
    // A name that is blank after trimming gives way to the source's title, also trimmed. Otherwise
    // the typed name is kept, without the blanks around it.
    EXPECT_EQ(M::organizationName("  ", " Mix "), "Mix");
    EXPECT_EQ(M::organizationName(" Kept ", "Mix"), "Kept");
    struct Offer {
        VideoPlatform platform;
        SourceKind kind;
        bool playlist;
    };
    // The author pages of two platforms get no player playlist, but neither the platform nor the
    // kind decides that alone: a search on the first platform and an author on a third are both
    // offered one.
    for (const Offer& o : {Offer{VideoPlatform::tiktok, SourceKind::author, false}, Offer{VideoPlatform::instagram, SourceKind::author, false},
                           Offer{VideoPlatform::tiktok, SourceKind::search, true}, Offer{VideoPlatform::youtube, SourceKind::author, true},
                           Offer{VideoPlatform::youtube, SourceKind::channel, true}})
        EXPECT_EQ(SourceBrowseDownloadSubmission::offersPlayerPlaylist({o.platform, o.kind, {}, {}, {}}), o.playlist);
    // The limit itself belongs to the wide layout: 759 still stacks the options and 760 puts them
    // in one row.
    EXPECT_FALSE(M::optionsInOneRow(759));
    EXPECT_TRUE(M::optionsInOneRow(760));

    // A source standing for its one preselected video counts as that video, in the direct group.
    BatchDraftEntry direct;
    direct.id = "d";
    direct.canonicalMediaId = "v1";
    BatchDraftEntry watchInList;
    watchInList.id = "s";
    watchInList.kind = BatchDraftEntry::Kind::source;
    watchInList.preselected = BatchDraftMedia{VideoPlatform::youtube, "v2", "https://www.youtube.com/watch?v=v2", "", {}, {}};
    BatchDraftEntry chosen = watchInList;
    chosen.id = "c";
    chosen.preselected.reset();
    chosen.resolution = BatchSourceResolution{};
    chosen.resolution->selection = {selectedEntry(SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("a")}), selectedEntry(SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("b")})};
    BatchDraftEntry waiting;
    waiting.id = "w";
    // The states are left empty, so readiness comes from the entries themselves. The direct video
    // gives 1, the preselected one 1 and the chosen source 2, together 4. The first two share the
    // direct group and the chosen source has its own, which makes 2 groups. The entry without any
    // media is the one skipped.
    const BatchDraftSessionSnapshot snapshot = BatchDraftSessionSnapshot::of({direct, watchInList, chosen, waiting}, {}, 1, false);
    EXPECT_EQ(snapshot.readyItemCount, 4);
    EXPECT_EQ(snapshot.executionGroupCount, 2);
    EXPECT_EQ(snapshot.skippedEntryCount, 1);
    EXPECT_TRUE(snapshot.canAccept);
}

class MixedBatchDialogTest : public TempEnvTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
        // The snack bar keeps state outside any one window, so it is cleared before and after each
        // test. Otherwise a message from one test could be read by the next.
        AppSnackBar::reset();
        preferences = std::make_shared<PreferencesStore>(env.path("support/preferences.json"));
        window.resize(1200, 960);
        window.show();
        // These two values are the baseline for the preset checks: a batch's options may change to
        // 720 or "mkv" while the active configuration has to stay at 1080 and "mp4".
        active.containerFormat = "mp4";
        active.maxResolution = 1080;
    }
    void TearDown() override { AppSnackBar::reset(); }

    MixedBatchServices services()
    {
        MixedBatchServices s;
        s.createDraftSession = [this]() -> QCoro::Task<std::shared_ptr<BatchDraftSession>> {
            // The exception is thrown inside the coroutine, so the dialog meets it when it awaits
            // the session and not when it calls the function. No draft is noted in that case,
            // which leaves the list of drafts empty.
            if (analysisUnavailable)
                throw std::runtime_error("No source analysis here");
            auto draft = std::make_shared<ScriptedDraft>(record);
            // The test keeps its own pointer to each draft, so it can ask whether the draft is
            // open independently of what the dialog does with its own.
            drafts << draft;
            co_return draft;
        };
        s.activeConfig = [this] { return active; };
        // The preset holder is built from the configuration it is given and the fixture's
        // preferences store. The options test later reads that store to show that a batch's choice
        // was not written there.
        s.transientPreset = [this](FormatPresetExtended config) -> std::shared_ptr<ActivePresetAccess> {
            return std::make_shared<ControllerPresetAccess>(
                std::shared_ptr<ActivePresetController>(ActivePresetController::transient(config, preferences)));
        };
        s.libraryRoot = [this] { return root; };
        s.collectionDestination = [this] { return collection; };
        s.setCollectionDestination = [this](std::optional<QString> id) { collection = std::move(id); };
        s.collectionDestinationLabel = [this] { return collection ? QStringLiteral("Travel") : QStringLiteral("Library"); };
        // One id is known and leads to the "Travel" folder under the library root. Any other
        // throws, so a wrong id shows up as a failure and not as a made-up path.
        s.resolveCollectionPath = [](QString id, QString libraryRoot) -> QCoro::Task<QString> {
            if (id != "c7")
                throw std::runtime_error("No such collection");
            co_return libraryRoot + "/Travel";
        };
        // Answers with whatever the test has put in the member, which is no choice at all by
        // default, and notes the flag it was called with.
        s.chooseLibraryDestination = [this](QWidget*, bool computerFolderNow, std::optional<QString>)
            -> QCoro::Task<std::optional<LibraryDestinationChoice>> {
            destinationAsks << computerFolderNow;
            co_return std::optional<LibraryDestinationChoice>(destinationChoice);
        };
        s.pickFolder = [this](QWidget*, QString, QString start) -> QCoro::Task<std::optional<QString>> {
            folderStarts << start;
            co_return std::optional<QString>(pickedFolder);
        };
        // Plays a whole visit to the picker: it notes the request, edits a copy of the initial
        // submission as the test asks, sends it and records whether it was accepted. A size of the
        // answers list is therefore a sign that the visit has ended.
        s.openSourcePicker = [this](QWidget*, SourcePickerRequest request) -> QCoro::Task<> {
            pickerRequests << request;
            SourceBrowseDownloadSubmission submission = request.initialSubmission;
            pickerEdit(submission);
            // The submit task is held in a named variable before it is awaited. The answer is
            // appended only after the dialog has finished handling the submission.
            QCoro::Task<bool> submit = request.onSubmit(submission);
            pickerAnswers << co_await submit;
        };
        s.advancedOptions = [this](QWidget*, FormatPresetExtended config) -> QCoro::Task<std::optional<FormatPresetExtended>> {
            // The configuration is noted before it is changed, so the test can see which options
            // were handed in. The edit is made on a parameter passed by value and reaches the
            // dialog through the returned copy alone.
            advancedOpenedWith << config;
            config.containerFormat = "mkv";
            co_return config;
        };
        s.appName = QStringLiteral("Pelkin");
        return s;
    }

    // Opens the dialog; its task ends when it closes.
    QCoro::Task<> open(const QString& text)
    {
        // The dialog is created before the first suspension, so it can be looked up right after
        // the call. Submissions are stored for later checks, and the answer is read from a member
        // at that moment, so a test can refuse once and accept the next time.
        QCoro::Task<> shown = showMixedBatchImportDialog(
            &window, text,
            [this](MixedBatchDownloadSubmission submission) -> QCoro::Task<MixedBatchAcceptanceResult> {
                submissions << submission;
                co_return MixedBatchAcceptanceResult{acceptNext};
            },
            [this](QString draftText) { draftTexts << draftText; }, services());
        dialog = window.findChild<M*>("mixed-batch-dialog");
        return shown;
    }
    void settled()
    {
        // The session has to exist as well as the analysis be over, since a dialog that has not
        // started yet is not analysing either. The extra turn of the event loop lets queued
        // updates of the rows run before a test looks at them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->draftSession() && !dialog->isAnalyzing(); }));
        QTest::qWait(0);
    }
    // Looks through all widgets of the name and returns the first one shown, or null. A plain
    // lookup could return a hidden one of the same name, such as a row that has been replaced but
    // not yet deleted.
    template <class W = QWidget> W* visible(QWidget* root, const QString& name)
    {
        for (W* widget : root->findChildren<W*>(name))
            if (widget->isVisible())
                return widget;
        return nullptr;
    }
    QDialog* waitForDialog(const QString& name)
    {
        QDialog* found = nullptr;
        // Questions are looked for under the dialog, or under the window when no dialog is open.
        // On a timeout the expectation records the failure but does not stop, so the caller gets
        // null and has to check before using it.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return (found = visible<QDialog>(dialog ? static_cast<QWidget*>(dialog) : &window, name)) != nullptr;
        })) << name.toStdString();
        return found;
    }
    // A failed assertion in here leaves this helper and not the test, which goes on with the next
    // line. It checks that the button is shown and enabled, because click() on a disabled button
    // would silently do nothing.
    void click(QWidget* root, const QString& name)
    {
        QAbstractButton* button = visible<QAbstractButton>(root, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        button->click();
    }
    QString snackMessage()
    {
        // Without a card, or with one of another type, the message is empty. A check against an
        // expected text then fails in the ordinary way and needs no null check of its own.
        auto* card = qobject_cast<SnackCard*>(AppSnackBar::currentCard(dialog ? static_cast<QWidget*>(dialog) : &window));
        return card ? card->look().message : QString();
    }

    QWidget window;
    std::shared_ptr<PreferencesStore> preferences;
    // One record serves every draft a test opens, so its counts add up over several dialogs: the
    // second dialog of a test brings the closes to 2, not to 1.
    std::shared_ptr<DraftRecord> record = std::make_shared<DraftRecord>();
    QList<std::shared_ptr<ScriptedDraft>> drafts;
    FormatPresetExtended active;
    // The path comes from the temporary environment in the base class, which is already
    // constructed when the members of this class are initialised.
    QString root = env.path("library");
    // Turns null by itself when the dialog is deleted. The helpers use that to fall back to the
    // window, and one test uses it to see that the dialog is really gone.
    QPointer<M> dialog;
    QList<MixedBatchDownloadSubmission> submissions;
    bool acceptNext = false;
    QStringList draftTexts;
    std::optional<LibraryDestinationChoice> destinationChoice;
    std::optional<QString> collection;
    QList<FormatPresetExtended> advancedOpenedWith;
    bool analysisUnavailable = false;
    QList<bool> destinationAsks;
    std::optional<QString> pickedFolder;
    QStringList folderStarts;
    QList<SourcePickerRequest> pickerRequests;
    QList<bool> pickerAnswers;
    // By default the submission goes back as it came. A test replaces this to select items, change
    // names or ask for a folder on the user's behalf.
    std::function<void(SourceBrowseDownloadSubmission&)> pickerEdit = [](SourceBrowseDownloadSubmission&) {};
};

TEST_F(MixedBatchDialogTest, ARefusedAcceptanceKeepsTheDraftAndAnAcceptedOneClosesIt)
{
    // Five lines hold three links and two lines that are none. Both videos are ready and form one
    // direct group, and the failed link is the one skipped, which gives the summary checked below.
    QCoro::Task<> shown = open("https://www.youtube.com/watch?v=a1\nnot a link\nhttps://www.youtube.com/watch?v=a2\n"
                               "https://fail.example/x\nalso not one");
    ASSERT_NE(dialog, nullptr);
    settled();
    ASSERT_TRUE(dialog->snapshot().has_value());
    EXPECT_EQ(dialog->snapshot()->entries.size(), 3);
    EXPECT_EQ(dialog->notice(), "2 invalid lines were skipped.");
    // The initial text is not reported back; clearing the field after adding is.
    EXPECT_EQ(draftTexts, QStringList{QString()});
    EXPECT_TRUE(dialog->linksField()->toPlainText().isEmpty());
    const QString dot = QStringLiteral("  \u00B7  ");
    EXPECT_EQ(visible<QLabel>(dialog, "mixed-batch-summary")->text(), "2 items ready" + dot + "1 execution group" + dot + "1 skipped");
    // A full copy is kept, so that after the refusal the whole draft can be compared with it and
    // not just its counts.
    const BatchDraftSessionSnapshot before = *dialog->snapshot();

    // The failed link is listed before starting; cancelling there leaves everything as it was.
    click(dialog, "mixed-batch-start");
    QDialog* skip = waitForDialog("mixed-batch-skip-confirmation");
    ASSERT_NE(skip, nullptr);
    bool listed = false;
    bool counted = false;
    // The labels of the question carry no names of their own to look for, so all of them are read,
    // and each expected text has to turn up in one of them.
    for (QLabel* label : skip->findChildren<QLabel*>()) {
        listed |= label->text() == QStringLiteral("\u2022  https://fail.example/x");
        // The sentence counts the items that will start; the links below it are the ones skipped.
        counted |= label->text() == QStringLiteral("2 items are ready to start. These links will be skipped:");
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(counted);
    // While the start is under way, Start turns a small ring in place of its label.
    auto* start = dialog->findChild<QPushButton*>("mixed-batch-start");
    ASSERT_NE(start, nullptr);
    // The question is still open at this point, so the start has begun and not yet ended. That is
    // the moment in which the ring can be seen in place of the text.
    auto* ring = start->findChild<QWidget*>("button_busy_ring");
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisibleTo(start));
    EXPECT_EQ(ring->size(), QSize(18, 18));
    EXPECT_TRUE(start->text().isEmpty());
    click(skip, "mixed-batch-skip-cancel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isSubmitting(); }));
    EXPECT_FALSE(ring->isVisibleTo(start));
    EXPECT_EQ(start->text(), l10n("mixedBatch.startBatch"));
    EXPECT_TRUE(submissions.isEmpty());
    // The copy is taken when Start is pressed, before the question is answered, so even a
    // cancelled start has one to close.
    EXPECT_EQ(record->copyCloses, 1);

    // A refused acceptance: the dialog stays open with its draft, and Start is enabled again.
    click(dialog, "mixed-batch-start");
    click(waitForDialog("mixed-batch-skip-confirmation"), "mixed-batch-skip-confirm");
    // Both conditions are needed: the submission arrives while the dialog is still submitting, and
    // the state checked below is reached only when the refusal has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return submissions.size() == 1 && !dialog->isSubmitting(); }));
    // This refers to an element of the list, so it is read before the second start appends another
    // one, which may move the elements.
    const MixedBatchDownloadSubmission& refused = submissions.first();
    EXPECT_EQ(refused.destinationPath, root);
    EXPECT_FALSE(refused.usesComputerFolder);
    EXPECT_EQ(refused.preset, active);
    // The copy has been closed by now but can still tell what it held: closing drops the open mark
    // and leaves the entries, so the count of two can be read afterwards.
    EXPECT_EQ(refused.draftSession->snapshot().readyItemCount, 2);
    EXPECT_FALSE(refused.draftSession->hasOpenDraft());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(*dialog->snapshot(), before);
    EXPECT_TRUE(drafts.first()->hasOpenDraft());
    EXPECT_TRUE(visible<QPushButton>(dialog, "mixed-batch-start")->isEnabled());
    EXPECT_EQ(record->copyCloses, 2);

    acceptNext = true;
    click(dialog, "mixed-batch-start");
    click(waitForDialog("mixed-batch-skip-confirmation"), "mixed-batch-skip-confirm");
    awaitTask(std::move(shown));
    EXPECT_EQ(submissions.size(), 2);
    // The edited draft is closed once, at the end. The three copies belong to the cancelled, the
    // refused and the accepted start.
    EXPECT_EQ(record->originalCloses, 1);
    EXPECT_EQ(record->copyCloses, 3);
}

TEST_F(MixedBatchDialogTest, AddingLinksNoticesAndClosingAsksOnlyForAChangedDraft)
{
    QCoro::Task<> first = open(QString());
    ASSERT_NE(dialog, nullptr);
    settled();
    EXPECT_NE(visible<QLabel>(dialog, "mixed-batch-empty"), nullptr);
    EXPECT_EQ(visible<QPushButton>(dialog, "mixed-batch-start")->toolTip(), "Paste at least one link.");

    struct Paste {
        QString text;
        QString notice;
        int entries;
        bool fieldKept;
    };
    // The rows build on one another in the same dialog, and the number is the total after each
    // step. The last row repeats the first link, so two pasted lines add just one entry and the
    // repeat becomes a duplicate. A paste without any link keeps its text in the field for
    // correction, while a successful one empties it and clears the notice.
    const Paste pastes[] = {
        {"", "Paste at least one media or source link.", 0, true},
        {"nothing here\nnor here", "No supported links were found.", 0, true},
        {"https://www.youtube.com/watch?v=b1", "", 1, false},
        {"https://www.youtube.com/watch?v=b1\nhttps://www.youtube.com/watch?v=b2", "", 2, false},
    };
    for (const Paste& p : pastes) {
        SCOPED_TRACE(p.text.toStdString());
        dialog->linksField()->setPlainText(p.text);
        click(dialog, "mixed-batch-add-links");
        settled();
        EXPECT_EQ(dialog->notice(), p.notice);
        // Before the first links were added there may be no snapshot at all, and that counts as no
        // entries.
        EXPECT_EQ(dialog->snapshot() ? dialog->snapshot()->entries.size() : 0, p.entries);
        EXPECT_EQ(dialog->linksField()->toPlainText(), p.fieldKept ? p.text : QString());
    }
    EXPECT_TRUE(visible<QLabel>(dialog, "mixed-batch-summary")->text().endsWith("1 duplicate skipped"));

    // Adding to an open draft changed it: closing asks, and Keep editing keeps the dialog.
    click(dialog, "mixed-batch-cancel");
    QDialog* discard = waitForDialog("mixed-batch-discard");
    ASSERT_NE(discard, nullptr);
    bool counted = false;
    for (QLabel* label : discard->findChildren<QLabel*>())
        counted |= label->text() == "The analyzed links and 2 selected items in this draft will be lost.";
    EXPECT_TRUE(counted);
    // Escape answers the question and must not close the dialog beneath it. The extra turn of the
    // loop gives a wrong close the chance to happen before the dialog is checked.
    QTest::keyClick(discard, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QDialog>(dialog, "mixed-batch-discard"); }));
    QTest::qWait(0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isClosing());
    // The close button at the top leads to the same question as Cancel, this time answered with
    // the loss of the draft.
    click(dialog, "mixed-batch-close");
    click(waitForDialog("mixed-batch-discard"), "mixed-batch-discard-confirm");
    awaitTask(std::move(first));
    EXPECT_EQ(record->originalCloses, 1);

    // First links analysed and nothing else done: closing does not ask.
    QCoro::Task<> second = open("https://www.youtube.com/watch?v=c1");
    settled();
    // No question is waited for here. If one appeared, the dialog would stay open and its task
    // could not finish.
    QTest::keyClick(dialog, Qt::Key_Escape);
    awaitTask(std::move(second));
    EXPECT_EQ(record->originalCloses, 2);
}

TEST_F(MixedBatchDialogTest, ASourceIsChosenOrganisedAndMovedToAComputerFolder)
{
    QCoro::Task<> shown = open("https://www.youtube.com/playlist?list=L1");
    settled();
    const QString id = "batch-entry-1";
    EXPECT_EQ(dialog->snapshot()->stateOf(id).status, BatchDraftEntryStatus::requiresSelection);
    EXPECT_FALSE(visible<QPushButton>(dialog, "mixed-batch-start")->isEnabled());

    // Picks three items and leaves the playlist's name blank, so that the fallback to the source's
    // title can be told apart from a name typed by the user.
    pickerEdit = [](SourceBrowseDownloadSubmission& s) {
        s.selection = {selectedEntry(SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("p1")}, QStringLiteral("https://www.youtube.com/watch?v=p1"), QStringLiteral("One")),
                       selectedEntry(SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("p2")}, QStringLiteral("https://www.youtube.com/watch?v=p2"), QStringLiteral("Two")),
                       selectedEntry(SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("p3")}, QStringLiteral("https://www.youtube.com/watch?v=p3"), QStringLiteral("Three"))};
        s.playerPlaylistName = "  ";
    };
    click(dialog, "mixed-batch-choose-" + id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pickerAnswers.size() == 1; }));
    EXPECT_TRUE(pickerAnswers.last());
    // What the dialog offered is compared as it was before the picker's edit, because the request
    // is noted first and the edit works on a copy.
    const SourceBrowseDownloadSubmission initial = pickerRequests.first().initialSubmission;
    EXPECT_TRUE(initial.selection.isEmpty());
    EXPECT_TRUE(initial.createFolder);
    EXPECT_TRUE(initial.createPlayerPlaylist);
    EXPECT_EQ(initial.folderName, "Playlist L1");
    EXPECT_EQ(initial.preset, active);
    EXPECT_EQ(pickerRequests.first().surface, SourcePickerSurface::search);
    // A blank name sends the source's title.
    ASSERT_EQ(record->organizations.size(), 1);
    // The three parts are the destination, the folder's name and the playlist's name. The blank
    // playlist name arrives as "Playlist L1", although the submission kept by the dialog still
    // holds the blanks, as the rows below show.
    EXPECT_EQ(record->organizations.last().second,
              (SourceExecutionOrganizationRequest{root, QString("Playlist L1"), QString("Playlist L1")}));
    // The preset travels as JSON text. Reading it back and comparing it with the active one shows
    // that nothing was lost on the way, without fixing the text itself.
    EXPECT_EQ(FormatPresetExtended::fromJson(QJsonDocument::fromJson(record->presetJsons.last().toUtf8()).object()), active);
    QTest::qWait(0);
    EXPECT_EQ(dialog->snapshot()->readyItemCount, 3);
    EXPECT_TRUE(visible<QPushButton>(dialog, "mixed-batch-start")->isEnabled());
    ASSERT_NE(visible<QCheckBox>(dialog, "mixed-batch-library-folder-" + id + "-toggle"), nullptr);
    ASSERT_NE(visible<QCheckBox>(dialog, "mixed-batch-player-playlist-" + id + "-toggle"), nullptr);
    // The name stands on one line (cut with an ellipsis when long) and its button shows the edit pencil.
    // (The picker left the playlist's name blank: the row shows it as it was given.)
    for (const auto& [row, shown] : {std::pair{QStringLiteral("mixed-batch-library-folder-"), QStringLiteral("Playlist L1")},
                                     std::pair{QStringLiteral("mixed-batch-player-playlist-"), QStringLiteral("  ")}}) {
        OneLineLabel* name = visible<OneLineLabel>(dialog, row + id + "-name");
        ASSERT_NE(name, nullptr) << row.toStdString();
        EXPECT_EQ(name->fullText(), shown);
        QToolButton* rename = visible<QToolButton>(dialog, row + id + "-rename");
        ASSERT_NE(rename, nullptr);
        // Icons carry no name that could be compared, so both are drawn at the same size and their
        // pixels compared. The colour and the size have to agree with those the row uses.
        EXPECT_EQ(rename->icon().pixmap(20, 20).toImage(),
                  AppIcon::icon(QStringLiteral("edit"), QColor(0x6B, 0x72, 0x80), 20).pixmap(20, 20).toImage());
    }
    QDir().mkpath((tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header")));
    dialog->grab().save((tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header/mixed-batch-source-chosen.png")));

    // A computer folder turns the library folder off (after asking) and keeps the player playlist.
    destinationChoice = LibraryDestinationChoice{LibraryDestinationChoice::Type::computerFolder, std::nullopt};
    // The slash at the end is deliberate: the label must still name the last folder, "Clips", and
    // not an empty part after the slash.
    pickedFolder = env.path("elsewhere/Clips/");
    click(dialog, "mixed-batch-destination");
    click(waitForDialog("mixed-batch-external-folder"), "mixed-batch-external-folder-confirm");
    // The resolve left one request, so the wait is for at least two more, after which the last one
    // is read. The destination alone may be set before the source has been rewritten.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->customDestination().has_value() && record->organizations.size() >= 3; }));
    QTest::qWait(0);
    EXPECT_EQ(folderStarts, QStringList{root});
    EXPECT_EQ(dialog->destinationLabel(), "Clips");
    EXPECT_FALSE(dialog->submissionFor(id)->createFolder);
    QCheckBox* library = visible<QCheckBox>(dialog, "mixed-batch-library-folder-" + id + "-toggle");
    ASSERT_NE(library, nullptr);
    EXPECT_FALSE(library->isChecked());
    EXPECT_FALSE(library->isEnabled());
    EXPECT_TRUE(visible<QCheckBox>(dialog, "mixed-batch-player-playlist-" + id + "-toggle")->isChecked());
    // No folder name is sent any more, because the files leave the library, while the playlist and
    // its name survive the change. trimmed() takes off blanks and leaves the slash at the end.
    EXPECT_EQ(record->organizations.last().second,
              (SourceExecutionOrganizationRequest{pickedFolder->trimmed(), std::nullopt, QString("Playlist L1")}));

    // Reopened, the picker starts from the stored choice; asking for a library folder now is refused.
    pickerEdit = [](SourceBrowseDownloadSubmission& s) { s.createFolder = true; };
    click(dialog, "mixed-batch-edit-" + id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pickerAnswers.size() == 2; }));
    // The refusal reaches the picker as false, so the picker learns that its submission was not
    // taken. The stored choice of three items is what it had started from.
    EXPECT_FALSE(pickerAnswers.last());
    EXPECT_EQ(pickerRequests.last().initialSubmission.selection.size(), 3);
    EXPECT_FALSE(pickerRequests.last().initialSubmission.createFolder);
    EXPECT_EQ(snackMessage(), "Turn off Create Library folder when saving outside the Library Root.");

    // The batch is accepted with the computer folder.
    acceptNext = true;
    // Start goes straight through here: the only entry is ready and nothing would be skipped, so
    // there is no question to answer.
    click(dialog, "mixed-batch-start");
    awaitTask(std::move(shown));
    ASSERT_EQ(submissions.size(), 1);
    EXPECT_TRUE(submissions.first().usesComputerFolder);
    EXPECT_EQ(submissions.first().destinationPath, pickedFolder->trimmed());
}

TEST_F(MixedBatchDialogTest, InArabicTheDialogItsQuestionsAndItsRefusalsShowNoEnglish)
{
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("ar")));
    // English is restored by a destructor, so it also happens when an assertion leaves the test
    // early. The Localization instance is shared, and later tests would otherwise run in Arabic.
    struct BackToEnglish {
        ~BackToEnglish() { Localization::instance().load(QStringLiteral("en")); }
    } backToEnglish;
    // The entries' titles are the links and the sources' own names, and the destination button
    // names the folder: none of them is a text of the dialog.
    const auto english = [](QWidget* root) {
        QStringList found;
        // The application's name is allowed, as it stays the same in every language. The entry
        // titles and the destination button are taken out by the widget name in front of each
        // finding, so a stray English word elsewhere is still reported.
        for (const QString& word : shownEnglishWords(root, {QStringLiteral("Pelkin")}))
            if (!word.startsWith(QLatin1String("mixed-batch-entry-title:")) && !word.startsWith(QLatin1String("mixed-batch-destination:")))
                found << word;
        return found;
    };
    // Finds a visible button by the start and the end of its name, so that the test does not have
    // to know which number the entry got. An empty result means there is none.
    const auto button = [this](const QString& prefix, const QString& suffix = QString()) {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->objectName().startsWith(prefix) && b->objectName().endsWith(suffix) && b->isVisible())
                return b->objectName();
        return QString();
    };

    QCoro::Task<> shown = open(QString());
    ASSERT_NE(dialog, nullptr);
    settled();
    ASSERT_NE(visible<QLabel>(dialog, "mixed-batch-empty"), nullptr);
    EXPECT_FALSE(visible<QPushButton>(dialog, "mixed-batch-start")->toolTip().isEmpty());
    EXPECT_EQ(english(dialog), QStringList());

    // A ready video, a source to choose from, an unsupported link and a line that is none.
    dialog->linksField()->setPlainText("https://www.youtube.com/watch?v=a1\nnot a link\nhttps://www.youtube.com/playlist?list=L1\n"
                                       "https://example.org/x");
    click(dialog, "mixed-batch-add-links");
    settled();
    EXPECT_FALSE(dialog->notice().isEmpty());
    EXPECT_EQ(dialog->snapshot()->entries.size(), 3);
    EXPECT_EQ(english(dialog), QStringList());

    // The source chosen from: its count, its edit button and its organisation rows.
    pickerEdit = [](SourceBrowseDownloadSubmission& s) {
        // The items have neither address nor title. Their number is all that is needed here, and
        // an English title could show up as a finding.
        s.selection = {selectedEntry(SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("p1")}),
                       selectedEntry(SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("p2")})};
        // Both names are given in Arabic, since the source's own title is English and would
        // otherwise fill the rows and be reported as a text of the dialog.
        s.folderName = QString::fromUtf8("رحلات");
        s.playerPlaylistName = QString::fromUtf8("رحلات");
    };
    const QString choose = button("mixed-batch-choose-");
    ASSERT_FALSE(choose.isEmpty());
    click(dialog, choose);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pickerAnswers.size() == 1; }));
    QTest::qWait(0);
    ASSERT_FALSE(button("mixed-batch-edit-").isEmpty());
    EXPECT_EQ(english(dialog), QStringList());

    // The theme is changed while the dialog is open and then given a turn of the loop, so the
    // picture also shows whether the open dialog takes on the new colours.
    AppTheme::install(*qApp, AppTheme::darkTheme());
    QTest::qWait(0);
    dialog->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header/mixed-batch-source-chosen-arabic-dark.png"));
    click(dialog, button("mixed-batch-library-folder-", "-rename"));
    QDialog* renaming = waitForDialog("mixed-batch-rename");
    ASSERT_NE(renaming, nullptr);
    EXPECT_EQ(english(renaming), QStringList());
    {
        // Save is the filled answer.
        auto* save = renaming->findChild<QPushButton*>("mixed-batch-rename-save");
        ASSERT_NE(save, nullptr);
        const QImage shown = renaming->grab().toImage();
        shown.save(tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header/mixed-batch-rename-arabic-dark.png"));
        // The point lies in the middle of the button, 3 pixels below its upper edge: inside the
        // fill but above the text, so a letter cannot be hit instead of the background.
        const QPoint fill = save->mapTo(renaming, QPoint(save->width() / 2, 3));
        EXPECT_EQ(shown.pixelColor(fill), QColor::fromRgb(AppTheme::installed().roles.actionBg));
    }
    AppTheme::resetInstalled();
    QTest::keyClick(renaming, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QDialog>(dialog, "mixed-batch-rename"); }));

    // A computer folder asks first; a library folder then is refused in a snack bar.
    destinationChoice = LibraryDestinationChoice{LibraryDestinationChoice::Type::computerFolder, std::nullopt};
    pickedFolder = env.path("elsewhere/Clips/");
    click(dialog, "mixed-batch-destination");
    QDialog* external = waitForDialog("mixed-batch-external-folder");
    ASSERT_NE(external, nullptr);
    EXPECT_EQ(english(external), QStringList());
    {
        // Its question shows whole, however many lines it takes at the dialog's width.
        auto* scroll = external->findChild<QScrollArea*>();
        auto* question = dynamic_cast<SpacedLabel*>(scroll->widget());
        ASSERT_NE(question, nullptr);
        // The layout may need several turns before the text has its final width. The condition
        // compares the room with the height the text needs at that width, so a question cut short
        // fails even if no scroll bar is shown.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return !scroll->verticalScrollBar()->isVisible() &&
                   scroll->viewport()->height() >= question->heightForWidth(scroll->viewport()->width());
        })) << scroll->viewport()->height() << " < " << question->heightForWidth(scroll->viewport()->width());
    }
    external->grab().save(tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header/mixed-batch-external-folder-arabic.png"));
    click(external, "mixed-batch-external-folder-confirm");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->customDestination().has_value() && record->organizations.size() >= 3; }));
    QTest::qWait(0);
    pickerEdit = [](SourceBrowseDownloadSubmission& s) { s.createFolder = true; };
    click(dialog, button("mixed-batch-edit-"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pickerAnswers.size() == 2; }));
    EXPECT_FALSE(snackMessage().isEmpty());
    // The message is checked for being present first, because an empty text holds no English word
    // either and would pass this line.
    EXPECT_EQ(englishWordsIn(snackMessage()), QStringList()) << snackMessage().toStdString();

    // Closing a changed draft asks in Arabic too.
    click(dialog, "mixed-batch-cancel");
    QDialog* discard = waitForDialog("mixed-batch-discard");
    ASSERT_NE(discard, nullptr);
    EXPECT_EQ(english(discard), QStringList());
    click(discard, "mixed-batch-discard-confirm");
    awaitTask(std::move(shown));
}

TEST_F(MixedBatchDialogTest, APreselectedVideoLoadsItsListingFirstAndACollectionRewritesEveryDestination)
{
    // The link names a video and a list, so it becomes a source with one preselected video. It
    // counts as ready although nobody has opened the picker.
    QCoro::Task<> shown = open("https://www.youtube.com/watch?v=w1&list=PLw");
    settled();
    const QString id = "batch-entry-1";
    // The video counts as one ready item and the source offers Edit from the start.
    EXPECT_EQ(dialog->snapshot()->readyItemCount, 1);
    pickerEdit = [](SourceBrowseDownloadSubmission& s) {
        // The picker adds to what it was given and does not replace it. The preselected "w1" is
        // already in the submission, so with "w2" the entry holds two items.
        s.selection << selectedEntry(SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("w2")}, QStringLiteral("https://www.youtube.com/watch?v=w2"), QStringLiteral("Two"));
    };
    click(dialog, "mixed-batch-edit-" + id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pickerAnswers.size() == 1; }));
    // The listing is fetched once, when the source is first opened. The analysis alone does not
    // ask for it.
    EXPECT_EQ(record->listings, 1);
    ASSERT_EQ(pickerRequests.first().initialSubmission.selection.size(), 1);
    EXPECT_EQ(pickerRequests.first().initialSubmission.selection.first().key, (SourceSelectionKey{VideoPlatform::youtube, QStringLiteral("w1")}));
    QTest::qWait(0);
    EXPECT_EQ(dialog->snapshot()->readyItemCount, 2);

    // A blank new name changes nothing.
    const QString folderBefore = dialog->submissionFor(id)->folderName;
    click(dialog, "mixed-batch-library-folder-" + id + "-rename");
    QDialog* rename = waitForDialog("mixed-batch-rename");
    ASSERT_NE(rename, nullptr);
    rename->findChild<QLineEdit*>("mixed-batch-rename-field")->setText("   ");
    click(rename, "mixed-batch-rename-save");
    // Nothing is expected to happen, so there is no condition to wait for. The short wait gives a
    // wrong rename time to arrive before the name is compared.
    QTest::qWait(10);
    EXPECT_EQ(dialog->submissionFor(id)->folderName, folderBefore);
    // The number of requests so far is the base for the next wait, which therefore notices the
    // rewriting caused by the collection and not an earlier request.
    const qsizetype sent = record->organizations.size();

    // A collection: its label shows and every resolved source goes to its folder.
    collection = std::nullopt;
    destinationChoice = LibraryDestinationChoice{LibraryDestinationChoice::Type::collection, QString("c7")};
    click(dialog, "mixed-batch-destination");
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->organizations.size() > sent; }));
    QTest::qWait(0);
    EXPECT_EQ(collection, QString("c7"));
    EXPECT_EQ(dialog->destinationLabel(), "Travel");
    EXPECT_EQ(visible<QPushButton>(dialog, "mixed-batch-destination")->toolTip(), "Travel");
    // The path comes from resolving the id "c7" against the library root. The source keeps its own
    // folder name inside the collection, as the next line shows.
    EXPECT_EQ(record->organizations.last().second.destinationPath, root + "/Travel");
    EXPECT_EQ(record->organizations.last().second.collectionName, QString("Playlist PLw"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    click(waitForDialog("mixed-batch-discard"), "mixed-batch-discard-confirm");
    awaitTask(std::move(shown));
}

TEST_F(MixedBatchDialogTest, WithoutLinkAnalysisTheFailureViewOffersARetryThatAnalysesTheText)
{
    // Has to be set before the dialog opens, because the session is asked for during the opening.
    // The flag is read at each call, so clearing it later lets the retry succeed.
    analysisUnavailable = true;
    QCoro::Task<> shown = open("https://www.youtube.com/watch?v=f1");
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible<QWidget>(dialog, "mixed-batch-failure") != nullptr; }));
    EXPECT_EQ(visible<QWidget>(dialog, "mixed-batch-input"), nullptr);
    EXPECT_FALSE(visible<QPushButton>(dialog, "mixed-batch-start")->isEnabled());
    EXPECT_TRUE(drafts.isEmpty());

    analysisUnavailable = false;
    click(dialog, "mixed-batch-initialize-retry");
    // The retry has to analyse the text given at the opening, as the test types nothing in
    // between. One ready item proves that the text was kept through the failure.
    settled();
    EXPECT_EQ(visible<QWidget>(dialog, "mixed-batch-failure"), nullptr);
    ASSERT_TRUE(dialog->snapshot().has_value());
    EXPECT_EQ(dialog->snapshot()->readyItemCount, 1);
    // Links from the opening do not count as a change, even when they were analysed by a retry, so
    // the dialog closes without a question.
    QTest::keyClick(dialog, Qt::Key_Escape);
    awaitTask(std::move(shown));
}

// The footer stands 72 high under its divider, the analysis line keeps 14, a summary too long for
// two lines ends in an ellipsis, and a picture that does not load gives way to the row's own
// fallback box; a source's stack stands on two layers of the text colour.
TEST_F(MixedBatchDialogTest, TheFooterTheAnalysisLineAndThePicturesKeepTheirShapes)
{
    QFile broken(env.path("broken.png"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The file exists and can be read but holds plain text, so the loading fails at decoding and
    // not because the file is missing.
    broken.write("not a picture");
    broken.close();
    // The path is percent-encoded, because it becomes a value in the link's query, where
    // characters such as "&" or "#" would otherwise cut it short.
    QCoro::Task<> shown = open("https://www.youtube.com/watch?v=t1&thumb=" + QUrl::toPercentEncoding(env.path("broken.png")) +
                               "\nhttps://www.youtube.com/playlist?list=T2");
    ASSERT_NE(dialog, nullptr);
    settled();
    auto* footer = dialog->findChild<QWidget*>("mixed-batch-footer");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->height(), 72);
    auto* divider = dialog->findChild<QFrame*>("mixed-batch-footer-divider");
    ASSERT_NE(divider, nullptr);
    // QRect's bottom is the last row inside the rectangle, one less than top plus height, so a
    // divider that ends directly above the footer passes and an overlap of two or more rows fails.
    EXPECT_LE(divider->geometry().bottom(), footer->geometry().top());
    EXPECT_EQ(dialog->findChild<QWidget*>("mixed-batch-probe-status")->parentWidget()->height(), 14);

    auto* direct = visible<QWidget>(dialog, "mixed-batch-direct-batch-entry-1");
    ASSERT_NE(direct, nullptr);
    auto* image = direct->findChild<AppCachedImage*>();
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return image->state() == AppCachedImage::State::errorView; }, 5000));
    auto* fallback = image->findChild<QLabel*>("mixed-batch-thumbnail-fallback");
    ASSERT_NE(fallback, nullptr);
    EXPECT_TRUE(fallback->isVisible());
    // The size is taken without the screen's scale factor, so the check gives 22 by 22 on a
    // display with doubled pixels as well.
    EXPECT_EQ(fallback->pixmap().deviceIndependentSize().toSize(), QSize(22, 22));
    auto* source = visible<QWidget>(dialog, "mixed-batch-source-batch-entry-2");
    ASSERT_NE(source, nullptr);
    const QList<QFrame*> layers = source->findChildren<QFrame*>("mixed-batch-thumbnail-layer");
    ASSERT_EQ(layers.size(), 2);
    QColor ink = QColor::fromRgba(AppTheme::installed().scheme.onSurface);
    // The layers use the theme's text colour at a tenth of its strength. Comparing it in the
    // written form of the style sheet ties them to the theme rather than to a fixed grey.
    ink.setAlphaF(0.10f);
    EXPECT_TRUE(layers[0]->styleSheet().contains(AppColors::css(ink.rgba()))) << layers[0]->styleSheet().toStdString();

    auto* summary = visible<ElidedLabel>(dialog, "mixed-batch-summary");
    ASSERT_NE(summary, nullptr);
    // A narrow dialog and a 30 pixel font together make the summary longer than two lines. The
    // shown text then differs from the full one, holds at most one line break and ends in an
    // ellipsis.
    dialog->resize(480, dialog->height());
    QFont large = summary->font();
    large.setPixelSize(30);
    summary->setFont(large);
    ASSERT_TRUE(QTest::qWaitFor([&] { return summary->text() != summary->fullText(); }));
    EXPECT_TRUE(summary->text().endsWith(QChar(0x2026))) << summary->text().toStdString();
    EXPECT_LE(summary->text().count(QLatin1Char('\n')), 1);
    click(dialog, "mixed-batch-close");
    awaitTask(std::move(shown));

    // The same draft in each look, for the eye.
    const QString folder = tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header");
    QDir().mkpath(folder);
    struct Look {
        const char* name;
        const char* language;
        bool dark;
    };
    for (const Look& look : {Look{"light", "en", false}, Look{"dark", "en", true}, Look{"arabic", "ar", false}}) {
        ASSERT_TRUE(Localization::instance().load(QString::fromLatin1(look.language)));
        // The name is compared through std::string, since comparing two character pointers would
        // compare addresses and not the text.
        QGuiApplication::setLayoutDirection(look.name == std::string("arabic") ? Qt::RightToLeft : Qt::LeftToRight);
        AppTheme::install(*qApp, look.dark ? AppTheme::darkTheme() : AppTheme::lightTheme());
        QCoro::Task<> again = open("https://www.youtube.com/watch?v=t1&thumb=" + QUrl::toPercentEncoding(env.path("broken.png")) +
                                   "\nhttps://www.youtube.com/playlist?list=T2\nhttps://fail.example/y");
        settled();
        QTest::qWait(50);
        // Each button in its own look: Start filled in the action colours; Add links and the options
        // outlined on the surface they stand on; the advanced options and the destination plain text.
        {
            SCOPED_TRACE(look.name);
            enum class Kind { filled, outlined, text };
            // Tells the three kinds of button apart by three pixels on the middle line: one beside
            // the button, one on its edge and one inside. Filled means the inside has the action
            // colour, outlined means that only the edge differs from its surroundings, and plain
            // text means that none of them does.
            const auto looksAs = [](QWidget* within, const char* name, Kind kind) {
                SCOPED_TRACE(name);
                auto* button = within->findChild<QPushButton*>(QString::fromLatin1(name));
                ASSERT_TRUE(button && button->isVisible());
                // The parent is drawn and not the button, because the pixel beside the button lies
                // outside it and has to show the real surface there.
                const QImage shown = button->parentWidget()->grab().toImage();
                const QRect r = button->geometry();
                const int y = r.center().y();
                // Read at the button's leading edge, which in Arabic is its right one.
                const bool rtl = button->layoutDirection() == Qt::RightToLeft;
                // For a button from x 100 to 199 the pixels are 96, 100 and 106 when read from the
                // left. Mirrored, the edge is 199, the pixel beside it 203 and the one inside 193,
                // so one set of comparisons serves both directions.
                const int edge = rtl ? r.right() : r.left();
                const int inward = rtl ? -1 : 1;
                const QColor beside = shown.pixelColor(edge - 4 * inward, y);
                const QColor inside = shown.pixelColor(edge + 6 * inward, y);
                if (kind == Kind::filled) {
                    EXPECT_EQ(inside, QColor::fromRgb(AppTheme::installed().roles.actionBg));
                    return;
                }
                EXPECT_EQ(inside, beside);
                EXPECT_EQ(shown.pixelColor(edge, y) != beside, kind == Kind::outlined);
            };
            looksAs(dialog, "mixed-batch-start", Kind::filled);
            looksAs(dialog, "mixed-batch-add-links", Kind::outlined);
            looksAs(dialog, "mixed-batch-options", Kind::outlined);
            looksAs(dialog, "mixed-batch-advanced", Kind::text);
            looksAs(dialog, "mixed-batch-destination", Kind::text);
            dialog->grab().save(folder + QStringLiteral("/mixed-batch-footer-%1.png").arg(QString::fromLatin1(look.name)));
            // Starting past the failed link asks first: the question opens whole, its list on its
            // own surface, and going on is the filled answer.
            click(dialog, "mixed-batch-start");
            QDialog* skip = waitForDialog("mixed-batch-skip-confirmation");
            ASSERT_NE(skip, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(skip));
            auto* list = skip->findChild<QScrollArea*>();
            ASSERT_NE(list, nullptr);
            EXPECT_GE(list->viewport()->width(), 520);
            EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
            const QImage question = skip->grab().toImage();
            // A point 3 pixels above the lower end of the list is compared with one near the
            // dialog's left side at the same height. Equal colours mean that the list does not
            // stand on a panel of its own.
            const int below = list->geometry().bottom() - 3; // under the last link
            EXPECT_EQ(question.pixelColor(list->geometry().center().x(), below), question.pixelColor(4, below));
            looksAs(skip, "mixed-batch-skip-confirm", Kind::filled);
            skip->grab().save(folder + QStringLiteral("/mixed-batch-skip-%1.png").arg(QString::fromLatin1(look.name)));
            click(skip, "mixed-batch-skip-cancel");
            // The question has to be gone before the dialog is closed. As the start was cancelled
            // and the links came with the opening, the close that follows needs no answer.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QDialog>(dialog, "mixed-batch-skip-confirmation"); }));
        }
        click(dialog, "mixed-batch-close");
        awaitTask(std::move(again));
    }
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    AppTheme::resetInstalled();
    ASSERT_TRUE(Localization::instance().load(QStringLiteral("en")));
}

TEST_F(MixedBatchDialogTest, ADialogClosedWhileAnalysingIgnoresTheLaterResults)
{
    // Holds the analysis before the dialog opens, so that the probe is sure to be waiting when the
    // dialog is closed and the test does not depend on timing.
    record->hold = true;
    QCoro::Task<> shown = open("https://www.youtube.com/watch?v=h1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && dialog->isAnalyzing(); }));
    EXPECT_NE(visible<QWidget>(dialog, "mixed-batch-probe-status"), nullptr);
    EXPECT_FALSE(visible<QPushButton>(dialog, "mixed-batch-add-links")->isEnabled());
    EXPECT_EQ(visible<QPushButton>(dialog, "mixed-batch-start")->toolTip(), "Still analysing the pasted links.");
    // The first links alone do not make the draft worth asking about.
    QTest::keyClick(dialog, Qt::Key_Escape);
    awaitTask(std::move(shown));
    // Carries out the deferred deletion at once, so the pointer check below sees a dialog that is
    // really destroyed and not merely closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(record->originalCloses, 1);
    // The probe is released only now, with the dialog already gone. Its result then has no window
    // to go to, and the test passes if nothing breaks while it arrives.
    record->hold = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return record->probesFinished == 1; }));
    // The count rises before the probe returns its result, so a little more time is given for that
    // result to travel on to whatever was waiting for it.
    QTest::qWait(10);
}

TEST_F(MixedBatchDialogTest, TheOptionsPanelFollowsItsWidthAndEditsAPrivateCopy)
{
    QCoro::Task<> shown = open(QString());
    settled();
    const QString folder = (tarvo::test::buildDir() + QStringLiteral("/screenshots/home_header"));
    QDir().mkpath(folder);
    struct Width {
        int panel;
        bool saveToShown;
    };
    // The widths stand on both sides of the limit, 759 and 760, with a small one below 650 and a
    // full one of 992. The dialog is made 48 wider than the panel, which is the room the panel
    // does not get.
    for (const Width& w : {Width{600, false}, Width{759, false}, Width{760, true}, Width{1040 - 48, true}}) {
        dialog->resize(w.panel + 48, 800);
        QTest::qWait(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(visible<QLabel>(dialog, "mixed-batch-save-to") != nullptr, w.saveToShown) << w.panel;
        // Below 650 Add links goes under the field.
        const QRect field = dialog->linksField()->geometry();
        const QRect add = visible<QPushButton>(dialog, "mixed-batch-add-links")->geometry();
        // The button counts as being under the field when its top lies below the field's last row.
        // Of the four widths just 600 is below 650, so the other three must keep the two side by
        // side.
        EXPECT_EQ(add.top() > field.bottom(), w.panel < 650) << w.panel;
        dialog->grab().save(folder + QStringLiteral("/mixed-batch-%1.png").arg(w.panel));
    }
    QPushButton* options = visible<QPushButton>(dialog, "mixed-batch-options");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->text(), batchDownloadOptionsSummary(active));
    options->click();
    QDialog* batchOptions = waitForDialog("batch-options-dialog");
    ASSERT_NE(batchOptions, nullptr);
    auto* quality = batchOptions->findChild<QComboBox*>("batch-options-video-quality");
    ASSERT_NE(quality, nullptr);
    const int index = quality->findText("720p");
    quality->setCurrentIndex(index);
    // Setting the index from code does not emit activated(), which QComboBox keeps for a choice
    // made by the user. The signal is emitted by hand so that the dialog hears of the change.
    Q_EMIT quality->activated(index);
    QTest::qWait(0);
    click(batchOptions, "batch-options-apply");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->preset().maxResolution == 720; }));
    // The choice belongs to this batch alone: the active configuration keeps 1080, and the
    // preferences hold no stored configuration afterwards.
    EXPECT_EQ(active.maxResolution, 1080);
    EXPECT_FALSE(preferences->getString(ActivePresetController::currentConfigKey).has_value());

    // The advanced options edit a private copy of the batch's options and hand it back.
    QTest::qWait(0);
    click(dialog, "mixed-batch-advanced");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->preset().containerFormat == "mkv"; }));
    ASSERT_EQ(advancedOpenedWith.size(), 1);
    // The advanced options open with 720 and not with the active 1080, so both editors work on the
    // same private options, one after the other.
    EXPECT_EQ(advancedOpenedWith.first().maxResolution, 720);
    EXPECT_EQ(active.containerFormat, "mp4");
    // Changed options do not make the draft a changed one, so Escape closes the dialog without a
    // question and the task can end.
    QTest::keyClick(dialog, Qt::Key_Escape);
    awaitTask(std::move(shown));
}

} // namespace
