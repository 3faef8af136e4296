/*
 * Loads a stored key and language, searches an online catalogue with them, lists the hits and
 * saves a chosen one beside the video. The constructor builds the widgets and starts loadPrefs;
 * after that, buttons and the Enter key start search, saveApiKey or downloadSubtitle. These
 * coroutines change shared state such as the busy flags, m_savedKey, m_error and m_results, then
 * call refresh, which redraws the sheet from it. The sheet may be closed while one is suspended,
 * so each holds a QPointer to it and tests that after awaiting, before it touches a member again.
 * A finished download calls m_onSaved and closes the sheet.
 */
#include "features/player/presentation/widgets/subtitle_search_sheet.h"

#include "core/errors/app_exception.h"
#include "core/l10n/localization.h"
#include "core/logging/app_logger.h"
#include "core/services/secure_credential_providers.h"
#include "core/storage/secure_credential_store.h"
#include "core/storage/preferences_providers.h"
#include "core/storage/preferences_store.h"
#include "core/theme/app_theme.h"
#include "core/utils/file_utils.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/turning_ring.h"
#include "core/utils/no_replace_promotion.h"
#include "core/widgets/app_snack_bar.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Joins the translated error label and the exception's readable text, as "label: reason". The
// three user-started coroutines put this text in m_error when they fail.
QString subtitleSearchFailure(const std::exception& e)
{
    return l10n(QStringLiteral("subtitleSearch.error")) + QStringLiteral(": ") + readableMessage(e);
}

} // namespace

// The limits follow the parent's top-level window at the time of the call, so resizing that window
// changes them. A window 1000 high gives 400 to 920; without a parent the assumed 800 gives 320 to
// 736.
std::pair<int, int> SubtitleSearchSheet::heightRange() const
{
    const QWidget* w = parentWidget() ? parentWidget()->window() : nullptr;
    const int window = w ? w->height() : 800;
    return {int(std::lround(window * 0.4)), int(std::lround(window * 0.92))};
}

// Clamps the height first, then moves the top edge so that the bottom stays put. QRect::bottom()
// is y + height - 1, hence the + 1: a sheet at y 200 and 400 high has bottom 599, and growing it
// to 500 puts the top at 600 - 500 = 100.
void SubtitleSearchSheet::dragToHeight(int height)
{
    const auto [low, high] = heightRange();
    const int clamped = std::clamp(height, low, high);
    const QRect frame = geometry();
    setGeometry(frame.x(), frame.bottom() + 1 - clamped, frame.width(), clamped);
}

// Turns a left-button drag on the grip into calls of dragToHeight. The events it handles return
// true and stop here; others, such as a press of another button, go on to QDialog.
bool SubtitleSearchSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grip) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* press = static_cast<QMouseEvent*>(event);
            if (press->button() == Qt::LeftButton) {
                // Screen coordinates are needed because the grip moves with the sheet's top edge
                // during the drag, so a position relative to the grip would shift under the
                // pointer.
                m_dragFrom = std::make_pair(press->globalPosition().y(), height());
                return true;
            }
        } else if (event->type() == QEvent::MouseMove && m_dragFrom) {
            const double y = static_cast<QMouseEvent*>(event)->globalPosition().y();
            // Each move is measured from the start of the drag, not from the previous move, so
            // rounding and clamping do not add up. A drag begun at y 600 with height 400 and now
            // at y 500 asks for 400 + (600 - 500) = 500.
            dragToHeight(int(std::lround(m_dragFrom->second + (m_dragFrom->first - y))));
            return true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_dragFrom) {
            m_dragFrom.reset();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Builds both faces of the sheet, the loading ring and the content, and leaves it to refresh to
// show one of them. The parent also supplies the starting size: up to 640 wide and 0.6 of its
// window's height, or 560 by 480 without a parent.
SubtitleSearchSheet::SubtitleSearchSheet(ProviderContainer& container, QString videoPath, std::function<void(QString)> onSaved, QWidget* parent)
    : QDialog(parent), m_container(container), m_videoPath(std::move(videoPath)), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("subtitle_search_sheet"));
    setWindowTitle(l10n(QStringLiteral("subtitleSearch.title")));
    setModal(true);
    if (parent && parent->window()) {
        const QWidget* w = parent->window();
        resize(std::min(640, w->width()), int(w->height() * 0.6));
    } else {
        resize(560, 480);
    }
    auto* outer = new QVBoxLayout(this);
    m_spinnerBox = centredTurningRing(32, 3, this);
    m_spinnerBox->setObjectName(QStringLiteral("subtitle_search_loading"));
    m_spinnerBox->setAccessibleName(l10n(QStringLiteral("common.loading")));
    m_spinnerBox->setFixedHeight(120);
    outer->addWidget(m_spinnerBox);

    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    // The grip: a strip as wide as the sheet around the 40 by 4 handle, dragged to make the sheet
    // taller or shorter between 0.4 and 0.92 of the window's height, its bottom edge kept.
    m_grip = new QWidget(m_content);
    m_grip->setObjectName(QStringLiteral("subtitle_search_grip"));
    m_grip->setFixedHeight(16);
    m_grip->setCursor(Qt::SizeVerCursor);
    auto* gripRow = new QHBoxLayout(m_grip);
    gripRow->setContentsMargins(0, 6, 0, 6);
    auto* handle = new QWidget(m_grip);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:grey;border-radius:2px;"));
    // The handle lets mouse events through to the grip, which is the widget the event filter
    // watches. Without this a press on the handle itself would not start a drag.
    handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    gripRow->addWidget(handle, 0, Qt::AlignHCenter);
    m_grip->installEventFilter(this);
    column->addWidget(m_grip);
    auto* titleRow = new QHBoxLayout;
    auto* titleIcon = new QLabel(m_content);
    titleIcon->setPixmap(AppIcon::icon(QStringLiteral("subtitles"), palette().color(QPalette::WindowText), 20).pixmap(20, 20));
    titleRow->addWidget(titleIcon);
    auto* title = new QLabel(l10n(QStringLiteral("subtitleSearch.title")), m_content);
    title->setObjectName(QStringLiteral("subtitle_search_title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);

    m_keyEntry = new QWidget(m_content);
    auto* keyRow = new QHBoxLayout(m_keyEntry);
    keyRow->setContentsMargins(0, 0, 0, 0);
    m_keyInput = new QLineEdit(m_keyEntry);
    m_keyInput->setObjectName(QStringLiteral("subtitle_search_key"));
    m_keyInput->setEchoMode(QLineEdit::Password);
    m_keyInput->setPlaceholderText(l10n(QStringLiteral("subtitleSearch.apiKeyHint")));
    m_keyInput->setToolTip(l10n(QStringLiteral("subtitleSearch.apiKeyLabel")));
    keyRow->addWidget(new QLabel(l10n(QStringLiteral("subtitleSearch.apiKeyLabel")), m_keyEntry));
    keyRow->addWidget(m_keyInput, 1);
    auto* saveKey = new QPushButton(l10n(QStringLiteral("subtitleSearch.apiKeySave")), m_keyEntry);
    saveKey->setObjectName(QStringLiteral("subtitle_search_save_key"));
    // A QCoro task starts running when called and carries on after its Task object is dropped, so
    // the handler returns at the first suspension. Nobody awaits the result; saveApiKey reports
    // failures through m_error.
    auto saving = [this] {
        QCoro::Task<> running = saveApiKey();
        Q_UNUSED(running);
    };
    connect(saveKey, &QPushButton::clicked, this, saving);
    connect(m_keyInput, &QLineEdit::returnPressed, this, saving);
    keyRow->addWidget(saveKey);
    column->addWidget(m_keyEntry);

    // This row and m_keyEntry take turns: refresh shows this one while m_savedKey is set and the
    // input row otherwise.
    m_keySaved = new QWidget(m_content);
    auto* savedRow = new QHBoxLayout(m_keySaved);
    savedRow->setContentsMargins(0, 0, 0, 0);
    const QColor success = QColor::fromRgba(AppTheme::installed().roles.success);
    auto* checkMark = new QLabel(m_keySaved);
    checkMark->setObjectName(QStringLiteral("subtitle_search_key_check"));
    checkMark->setPixmap(AppIcon::icon(QStringLiteral("check_circle"), success, 18).pixmap(18, 18));
    savedRow->addWidget(checkMark);
    auto* check = new QLabel(l10n(QStringLiteral("subtitleSearch.apiKeyLabel")), m_keySaved);
    check->setStyleSheet(QStringLiteral("color:%1;").arg(success.name()));
    savedRow->addWidget(check, 1);
    auto* change = new QPushButton(l10n(QStringLiteral("player.subtitlesChange")), m_keySaved);
    change->setObjectName(QStringLiteral("subtitle_search_change_key"));
    change->setFlat(true);
    connect(change, &QPushButton::clicked, this, &SubtitleSearchSheet::changeKey);
    savedRow->addWidget(change);
    column->addWidget(m_keySaved);

    auto* searchRow = new QHBoxLayout;
    // The first query is the file name without its last suffix: "Film.2020.mkv" gives "Film.2020".
    m_queryInput = new QLineEdit(QFileInfo(m_videoPath).completeBaseName(), m_content);
    m_queryInput->setObjectName(QStringLiteral("subtitle_search_query"));
    m_queryInput->setPlaceholderText(l10n(QStringLiteral("subtitleSearch.hint")));
    m_languageInput = new QLineEdit(m_content);
    m_languageInput->setObjectName(QStringLiteral("subtitle_search_language"));
    m_languageInput->setFixedWidth(52);
    m_languageInput->setAlignment(Qt::AlignCenter);
    m_languageInput->setPlaceholderText(QStringLiteral("en"));
    m_languageInput->setMaxLength(5);
    m_searchButton = new QPushButton(l10n(QStringLiteral("subtitleSearch.button")), m_content);
    m_searchButton->setObjectName(QStringLiteral("subtitle_search_button"));
    auto searching = [this] {
        QCoro::Task<> running = search();
        Q_UNUSED(running);
    };
    connect(m_searchButton, &QPushButton::clicked, this, searching);
    // Enter in either field starts a search even while the button is disabled by a running one, so
    // searches can overlap; search sorts that out with m_searchGeneration.
    connect(m_queryInput, &QLineEdit::returnPressed, this, searching);
    connect(m_languageInput, &QLineEdit::returnPressed, this, searching);
    searchRow->addWidget(m_queryInput, 1);
    searchRow->addWidget(m_languageInput);
    searchRow->addWidget(m_searchButton);
    column->addLayout(searchRow);

    m_errorLabel = wrappedBodyLabel(QString(), m_content);
    m_errorLabel->setObjectName(QStringLiteral("subtitle_search_error"));
    m_errorLabel->setStyleSheet(QStringLiteral("color:%1;").arg(QColor::fromRgba(AppTheme::installed().roles.danger).name()));
    column->addWidget(m_errorLabel);
    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    m_hits = new QVBoxLayout(list);
    // The stretch pushes the rows to the top and must stay the last item: refresh clears and
    // inserts rows on the assumption that it is there.
    m_hits->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    outer->addWidget(m_content, 1);
    // Sets the first visible state, the ring, before loading begins. loadPrefs runs inside this
    // constructor up to its first suspension and may even finish here, so it has to come after
    // every widget has been created.
    refresh();
    QCoro::Task<> loading = loadPrefs();
    Q_UNUSED(loading);
}

SubtitleSearchSheet::~SubtitleSearchSheet()
{
    *m_alive = false;
}

// open() returns at once and does not wait for the user. The returned pointer is valid only until
// the sheet closes, so a caller that keeps it needs a QPointer.
SubtitleSearchSheet* SubtitleSearchSheet::showOver(ProviderContainer& container, QWidget* parent, std::function<void(QString)> onSaved, QString videoPath)
{
    auto* sheet = new SubtitleSearchSheet(container, std::move(videoPath), std::move(onSaved), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

// Fills in the key and the language, then swaps the ring for the content. A failure to read the
// key is only logged and the method goes on, so the sheet still leaves its loading state.
QCoro::Task<> SubtitleSearchSheet::loadPrefs()
{
    QPointer<SubtitleSearchSheet> self(this);
    std::optional<QString> key;
    // Both stores are held by shared pointers in the coroutine, so they remain usable after a
    // suspension even if the sheet is gone.
    const std::shared_ptr<SecureCredentialStore> secure = m_container.readShared(secureCredentialStoreProvider);
    const std::shared_ptr<PreferencesStore> prefs = m_container.readShared(sharedPreferencesProvider);
    try {
        // A key an older version kept in the preferences moves to the secure store.
        if (prefs && prefs->containsKey(kApiKeyKey)) {
            key = prefs->getString(kApiKeyKey);
            if (key && !key->isEmpty() && secure) {
                QCoro::Task<void> writing = secure->write(kApiKeyKey, *key);
                co_await writing;
            }
            // Removal comes after the awaited write: if the write throws, this line is skipped and
            // the preferences still hold the key for the next attempt. The key already read is
            // used in this session either way.
            prefs->remove(kApiKeyKey);
        } else if (secure) {
            QCoro::Task<std::optional<QString>> reading = secure->read(kApiKeyKey);
            key = co_await reading;
        }
    } catch (const std::exception& e) {
        appLogger().debug(QStringLiteral("Subtitle search key could not be read: ") + readableMessage(e));
    }
    if (!self)
        co_return;
    m_keyInput->setText(key.value_or(QString()));
    // An empty stored key counts as none, so the input row is shown rather than the saved mark.
    m_savedKey = key && !key->isEmpty() ? key : std::nullopt;
    // Without preferences, or with no language stored yet, the field starts at "en".
    m_languageInput->setText(prefs ? prefs->getString(kLastLanguageKey).value_or(QStringLiteral("en")) : QStringLiteral("en"));
    m_loading = false;
    refresh();
    Q_EMIT loadedPrefs();
}

// The saved key wins over the text field. A key that was typed but not saved also works for
// searches and downloads, until the sheet closes.
QString SubtitleSearchSheet::keyInUse() const
{
    return m_savedKey ? *m_savedKey : m_keyInput->text().trimmed();
}

// Stores the trimmed key and marks it as saved only once the write has succeeded; on failure the
// input row stays and the error is shown. A blank field does nothing.
QCoro::Task<> SubtitleSearchSheet::saveApiKey()
{
    const QString key = m_keyInput->text().trimmed();
    if (key.isEmpty())
        co_return;
    QPointer<SubtitleSearchSheet> self(this);
    try {
        QCoro::Task<void> writing = m_container.read(secureCredentialStoreProvider).write(kApiKeyKey, key);
        co_await writing;
    } catch (const std::exception& e) {
        if (self) {
            m_error = subtitleSearchFailure(e);
            refresh();
        }
        co_return;
    }
    if (!self)
        co_return;
    m_savedKey = key;
    refresh();
    AppSnackBar::success(parentWidget() ? parentWidget() : this, l10n(QStringLiteral("subtitleSearch.apiKeySaved")));
}

// Only brings the input row back; the stored key is not deleted. Until the text is edited,
// keyInUse returns what the field holds, and closing without saving leaves the stored key to be
// loaded next time.
void SubtitleSearchSheet::changeKey()
{
    m_savedKey.reset();
    refresh();
}

// Runs one query and replaces the list with its hits. The missing key is checked before the query,
// so with both empty the key message appears.
QCoro::Task<> SubtitleSearchSheet::search()
{
    const QString key = keyInUse();
    if (key.isEmpty()) {
        m_error = l10n(QStringLiteral("subtitleSearch.apiKeyRequired"));
        refresh();
        Q_EMIT searchFinished();
        co_return;
    }
    const QString query = m_queryInput->text().trimmed();
    if (query.isEmpty())
        co_return;
    QString language = m_languageInput->text().trimmed();
    if (language.isEmpty())
        language = QStringLiteral("en");
    // The language is remembered before the request goes out, so it is kept even when the search
    // fails. A blank field is stored as "en".
    if (const auto prefs = m_container.readShared(sharedPreferencesProvider))
        prefs->setString(kLastLanguageKey, language);
    m_searching = true;
    m_error.reset();
    m_results.clear();
    // Each search takes the next number and compares it after awaiting. If search 1 is still
    // running when search 2 starts, the counter is 2; when 1 returns, 1 differs from 2 and its
    // outcome is dropped without a signal, while m_searching stays true until 2 is done.
    const int generation = ++m_searchGeneration;
    refresh();
    QPointer<SubtitleSearchSheet> self(this);
    auto service = std::make_shared<OpenSubtitlesService>(key, m_container.read(openSubtitlesConfigProvider));
    QList<SubtitleResult> hits;
    // The failure is kept in a local because the sheet may be gone by the time the exception is
    // caught; it reaches m_error only after the check below.
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<SubtitleResult>> searching = service->searchSubtitles(query, language);
        hits = co_await searching;
    } catch (const std::exception& e) {
        failure = subtitleSearchFailure(e);
    }
    // The last search to finish decides the list; a closed sheet takes nothing.
    if (!self || generation != m_searchGeneration)
        co_return;
    m_searching = false;
    if (failure) {
        m_error = failure;
    } else {
        m_results = hits;
        if (hits.isEmpty())
            m_error = l10n(QStringLiteral("subtitleSearch.noResults"));
    }
    refresh();
    Q_EMIT searchFinished();
}

// Only the last suffix is dropped: "/v/Film.2020.mkv" with "en" gives "/v/Film.2020.en.srt". An
// empty language, or one that FileUtils rejects, becomes "sub", so such a value does not end up in
// the path.
QString SubtitleSearchSheet::targetPath(const QString& videoPath, const QString& language)
{
    const QFileInfo video(videoPath);
    const QString code = !language.isEmpty() && FileUtils::isSafeSubtitleLanguageCode(language) ? language : QStringLiteral("sub");
    return video.absoluteDir().filePath(video.completeBaseName() + QStringLiteral(".") + code + QStringLiteral(".srt"));
}

// Fetches the link, then the text, writes the file and closes the sheet on success. One download
// runs at a time; a call made during another returns at once. The hit is taken by value because it
// must last across the suspensions.
QCoro::Task<> SubtitleSearchSheet::downloadSubtitle(SubtitleResult hit)
{
    const QString key = keyInUse();
    if (key.isEmpty() || m_downloading)
        co_return;
    m_downloading = true;
    // Tells refresh which row shows a ring in place of its button.
    m_downloadingId = hit.fileId;
    m_error.reset();
    refresh();
    QPointer<SubtitleSearchSheet> self(this);
    auto service = std::make_shared<OpenSubtitlesService>(key, m_container.read(openSubtitlesConfigProvider));
    const QString target = targetPath(m_videoPath, hit.language);
    std::optional<QString> written;
    std::optional<QString> failure;
    // Nothing in this block touches the sheet; it works on locals alone. A download whose sheet is
    // closed midway can therefore still place its file, and only the callback, the messages and
    // the signal are left out.
    try {
        QCoro::Task<QString> linking = service->getDownloadLink(hit.fileId);
        const QString link = co_await linking;
        QCoro::Task<QString> fetching = service->downloadSubtitleContent(link);
        const QString text = co_await fetching;
        // Written aside, then placed without replacing a file of that name.
        const QFileInfo info(target);
        // The part file is hidden by its leading dot on Unix-like systems and lies in the target's
        // own folder: "Film.2020.en.srt" is first written as ".Film.2020.en.srt.part".
        const QString part = info.absoluteDir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".part"));
        {
            QSaveFile file(part);
            const QByteArray bytes = text.toUtf8();
            // A short write counts as a failure, as does a failed commit. QSaveFile puts the data
            // under the part name only on commit, so an error here leaves no half-written part
            // file.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw Exception(QStringLiteral("Cannot write ") + info.fileName() + QStringLiteral(": ") + file.errorString());
        }
        try {
            // The returned path is the one to report, since it can differ from target when that
            // name was taken.
            written = NoReplacePromotion::promote(part, info.absolutePath(), info.fileName());
        } catch (...) {
            // The part file is complete by now, so a failed placement has to remove it by hand.
            // The exception then goes on to the outer handler, which turns it into the error text.
            QFile::remove(part);
            throw;
        }
    } catch (const std::exception& e) {
        failure = subtitleSearchFailure(e);
    }
    if (!self)
        co_return;
    m_downloading = false;
    m_downloadingId.reset();
    if (failure || !written) {
        m_error = failure;
        refresh();
        Q_EMIT downloadFinished();
        co_return;
    }
    appLogger().info(QStringLiteral("Subtitle saved: ") + *written);
    // The callback gets the final path while the sheet is still open. The lines after it use the
    // sheet's members, so the callback must not delete the sheet.
    if (m_onSaved)
        m_onSaved(*written);
    // The message goes to the parent when there is one, because a message on the sheet would
    // vanish with it at accept().
    AppSnackBar::success(parentWidget() ? parentWidget() : this, l10n(QStringLiteral("subtitleSearch.saved")));
    Q_EMIT downloadFinished();
    accept();
}

// Redraws everything from the state members and changes none of them, so it can be called after
// any change. The result rows are rebuilt from scratch each time, so a pointer to a row's widget
// does not outlast the call.
void SubtitleSearchSheet::refresh()
{
    m_spinnerBox->setVisible(m_loading);
    m_content->setVisible(!m_loading);
    m_keyEntry->setVisible(!m_savedKey);
    m_keySaved->setVisible(m_savedKey.has_value());
    m_searchButton->setEnabled(!m_searching);
    // A running search turns a small ring in the button in place of its text.
    showButtonBusy(m_searchButton, m_searching, l10n(QStringLiteral("subtitleSearch.button")), 18, QColor());
    if (!m_searching)
        m_searchButton->setText(l10n(QStringLiteral("subtitleSearch.button")));
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    // Stops at one item to spare the trailing stretch. takeAt gives up the layout item but not its
    // widget, so both are deleted.
    while (m_hits->count() > 1) {
        QLayoutItem* item = m_hits->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < m_results.size(); ++i) {
        const SubtitleResult hit = m_results.at(i);
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("subtitle_search_hit"));
        auto* line = new QHBoxLayout(row);
        auto* mark = new QLabel(row);
        mark->setObjectName(QStringLiteral("subtitle_search_hit_icon"));
        mark->setPixmap(AppIcon::icon(QStringLiteral("subtitles"), palette().color(QPalette::WindowText), 20).pixmap(20, 20));
        line->addWidget(mark);
        auto* texts = new QVBoxLayout;
        // A long name takes two lines at most and ends with an ellipsis.
        auto* name = new ElidedLabel(hit.fileName, 2, row);
        name->setObjectName(QStringLiteral("subtitle_search_hit_name"));
        // The test asks whether a count is present, not whether it is above zero. A hit in "en"
        // with 1200 downloads reads "EN · 1200 downloads"; without a count it reads "EN".
        auto* meta = new QLabel(hit.language.toUpper() +
                                    (hit.downloadCount ? QStringLiteral(" · ") + QString::number(*hit.downloadCount) + QStringLiteral(" downloads") : QString()),
                                row);
        // The language text comes from the search result; plain format keeps QLabel from reading
        // markup in it.
        meta->setTextFormat(Qt::PlainText);
        texts->addWidget(name);
        texts->addWidget(meta);
        line->addLayout(texts, 1);
        if (m_downloading && m_downloadingId == hit.fileId) {
            auto* busy = new TurningRing(2, 2, row);
            busy->setObjectName(QStringLiteral("subtitle_search_hit_busy"));
            busy->setFixedSize(20, 20);
            line->addWidget(busy);
        } else {
            auto* get = new QToolButton(row);
            get->setObjectName(QStringLiteral("subtitle_search_hit_download"));
            get->setIcon(AppIcon::icon(QStringLiteral("download"), palette().color(QPalette::ButtonText), 20));
            get->setIconSize(QSize(20, 20));
            get->setAccessibleName(l10n(QStringLiteral("common.download")));
            get->setToolTip(l10n(QStringLiteral("common.download")));
            // While one download runs, the buttons of the other rows stay visible but disabled.
            get->setEnabled(!m_downloading);
            connect(get, &QToolButton::clicked, this, [this, hit] {
                QCoro::Task<> running = downloadSubtitle(hit);
                Q_UNUSED(running);
            });
            line->addWidget(get);
        }
        // Inserts just before the stretch, which keeps the order of m_results: with only the
        // stretch the first row goes to index 0, the next to index 1.
        m_hits->insertWidget(m_hits->count() - 1, row);
    }
}

} // namespace tarvo
