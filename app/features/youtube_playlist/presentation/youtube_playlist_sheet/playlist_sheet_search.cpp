/*
 * Shows the address field and, below it, one of three faces: empty, loading or failed. build
 * creates the widgets of all three at once and connects the controls to the acts; refresh then
 * chooses by visibility, text and colour from the listing's error and isLoading. build must run
 * first, since refresh uses the pointers it stores and finds two more widgets by object name. The
 * last face is remembered in m_searchFace, so that a change is announced once and not at each
 * refresh.
 */
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_search.h"

#include "core/l10n/l10n.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/shimmer.h"
#include "core/widgets/turning_ring.h"
#include "features/youtube_playlist/presentation/playlist_icon_button.h"
#include "features/youtube_playlist/presentation/youtube_playlist_sheet/playlist_sheet_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

// The acts are copied into the connections, and the page is their context, so they end with it.
// Both ways of submitting use the same act.
QWidget* PlaylistSheetSearch::build(QWidget* parent, KeptTexts& texts, Acts acts)
{
    auto* page = new QWidget(parent);
    m_page = page;
    page->setObjectName(QStringLiteral("playlist_search"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(ypsTitleBar(page, texts, acts.close));
    column->addWidget(ypsRule(page));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(20, 12, 20, 12);
    m_urlField = new QLineEdit(page);
    m_urlField->setObjectName(QStringLiteral("playlist-url-field"));
    // The placeholder doubles as the accessible name, so it must be set first; the next line reads
    // it back.
    texts.keep([field = m_urlField] {
        field->setPlaceholderText(l10n(QStringLiteral("youtubePlaylist.urlPlaceholder")));
        field->setAccessibleName(field->placeholderText());
    });
    fieldRow->addWidget(m_urlField, 1);
    m_clear = playlistIconButton(QStringLiteral("playlist-url-clear"), QStringLiteral("close_rounded"),
                            l10n(QStringLiteral("common.clear")), page);
    texts.keep([clear = m_clear] { ypsTip(clear, QStringLiteral("common.clear")); });
    fieldRow->addWidget(m_clear);
    m_search = playlistIconButton(QStringLiteral("playlist-url-search"), QStringLiteral("search"),
                             l10n(QStringLiteral("common.search")), page);
    texts.keep([search = m_search] { ypsTip(search, QStringLiteral("common.search")); });
    fieldRow->addWidget(m_search);
    // Not kept as a member: refresh finds it by the object name given here, so the two strings
    // must stay equal. It starts hidden and takes the search button's place while a page loads.
    auto* searching = new TurningRing(2, 1.5, page);
    searching->setObjectName(QStringLiteral("playlist-url-loading"));
    searching->setFixedSize(20, 20);
    searching->hide();
    fieldRow->addWidget(searching);
    m_urlField->addAction(AppIcon::icon(QStringLiteral("link"), page->palette().color(QPalette::PlaceholderText), 18),
                          QLineEdit::LeadingPosition);
    column->addLayout(fieldRow);
    // Fires for any change of the text, including one made by the clear button or by code, not
    // just for typing.
    QObject::connect(m_urlField, &QLineEdit::textChanged, page, acts.textChanged);
    // The text is read when Enter is pressed, not when the connection is made, and is passed on as
    // typed, without trimming.
    QObject::connect(m_urlField, &QLineEdit::returnPressed, page, [field = m_urlField, submit = acts.submit] { submit(field->text()); });
    QObject::connect(m_clear, &QToolButton::clicked, m_urlField, &QLineEdit::clear);
    QObject::connect(m_search, &QToolButton::clicked, page, [field = m_urlField, submit = acts.submit] { submit(field->text()); });

    // One widget holds the skeleton, the mark, the texts and the buttons, so the faces share a
    // column and swap by hiding parts of it.
    auto* content = new QWidget(page);
    content->setObjectName(QStringLiteral("playlist_loading"));
    m_searchContent = content;
    auto* contentColumn = new QVBoxLayout(content);
    m_searchSkeleton = ypsSkeletonRows(8, content);
    m_searchSkeleton->setObjectName(QStringLiteral("playlist-search-skeleton"));
    texts.keep([skeleton = m_searchSkeleton] { skeleton->setAccessibleName(l10n(QStringLiteral("youtubePlaylist.loading"))); });
    contentColumn->addWidget(m_searchSkeleton);
    contentColumn->addStretch(1);
    // Also looked up by name in refresh, which gives it its picture; here it is still blank.
    auto* mark = new QLabel(content);
    mark->setObjectName(QStringLiteral("playlist-empty-mark"));
    mark->setAlignment(Qt::AlignCenter);
    contentColumn->addWidget(mark);
    m_searchTitle = ypsLabel(QStringLiteral("playlist-empty-title"), content, true);
    m_searchTitle->setAlignment(Qt::AlignCenter);
    contentColumn->addWidget(m_searchTitle);
    m_searchBody = wrappedBodyLabel(QString(), content);
    m_searchBody->setObjectName(QStringLiteral("playlist-empty-body"));
    m_searchBody->setAlignment(Qt::AlignCenter);
    contentColumn->addWidget(m_searchBody);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_signIn = new QPushButton(content);
    m_signIn->setObjectName(QStringLiteral("playlist-sign-in"));
    texts.keep([signIn = m_signIn] {
        signIn->setText(l10n(QStringLiteral("home.loginTo"), {{QStringLiteral("platform"), QStringLiteral("YouTube")}}));
    });
    m_signIn->setProperty("variant", QStringLiteral("filled"));
    m_signIn->setIcon(AppIcon::icon(QStringLiteral("login"), QColor::fromRgba(AppTheme::installed().roles.onActionBg), 18));
    QObject::connect(m_signIn, &QPushButton::clicked, page, acts.signIn);
    buttons->addWidget(m_signIn);
    m_retry = new QPushButton(content);
    texts.keep([retry = m_retry] { retry->setText(l10n(QStringLiteral("youtubePlaylist.tryAgain"))); });
    m_retry->setObjectName(QStringLiteral("playlist-retry"));
    // The variant is set without an icon. The missing icon is what makes the first refresh dress
    // the button, even if the variant is already the right one.
    m_retry->setProperty("variant", QStringLiteral("filled"));
    QObject::connect(m_retry, &QPushButton::clicked, page, acts.retry);
    buttons->addWidget(m_retry);
    buttons->addStretch(1);
    contentColumn->addLayout(buttons);
    // With 1 part of the spare height above and 2 below, the message sits above the middle: 300
    // spare pixels split into 100 and 200.
    contentColumn->addStretch(2);
    column->addWidget(content, 1);
    return page;
}


// The failure test may be an empty function, and then no error counts as an authentication
// failure. signInOffered and signingIn bear on the two buttons alone.
void PlaylistSheetSearch::refresh(const YouTubePlaylistState& s, const std::function<bool(QString)>& isAuthenticationFailure,
                                  bool signInOffered, bool signingIn)
{
    // While loading, the field is disabled and the search button hidden, so neither Enter nor a
    // click can submit a second address.
    m_urlField->setEnabled(!s.isLoading);
    // Visibility is worked out from the text at this moment, so an edit shows on the clear button
    // once refresh runs.
    m_clear->setVisible(!m_urlField->text().isEmpty());
    m_search->setVisible(!s.isLoading);
    if (auto* searching = m_page->findChild<QWidget*>(QStringLiteral("playlist-url-loading")))
        searching->setVisible(s.isLoading);
    // An error left from an earlier try does not count while a new load runs, so a retry shows the
    // skeleton and not the old failure.
    const bool failed = s.error.has_value() && !s.isLoading;
    // The order of the tests matters: the error is dereferenced only after failed has shown that
    // it is there.
    const bool auth = failed && isAuthenticationFailure && isAuthenticationFailure(*s.error);
    // While a page is asked for, its rows' outline stands where the rows will come.
    m_searchSkeleton->setVisible(s.isLoading);
    m_searchTitle->setVisible(!s.isLoading);
    m_searchBody->setVisible(!s.isLoading);
    if (s.isLoading) {
        m_searchTitle->clear();
        m_searchBody->clear();
    } else if (!failed) {
        m_searchTitle->setText(l10n(QStringLiteral("youtubePlaylist.emptyTitle")));
        m_searchBody->setText(l10n(QStringLiteral("youtubePlaylist.emptyDescription")));
    } else {
        m_searchTitle->setText(l10n(QStringLiteral("youtubePlaylist.loadFailed")));
        m_searchBody->setText(l10n(QStringLiteral("youtubePlaylist.failureHint")));
    }
    // The title's object name changes with the face, so code in this class must reach it through
    // the member and not by name.
    m_searchTitle->setObjectName(failed ? QStringLiteral("playlist_error") : QStringLiteral("playlist-empty-title"));
    if (failed)
        ypsSetErrorInk(m_searchTitle);
    else
        m_searchTitle->setPalette(QPalette());
    if (auto* mark = m_page->findChild<QLabel*>(QStringLiteral("playlist-empty-mark"))) {
        mark->setVisible(!s.isLoading);
        const QColor ink = failed ? QColor::fromRgb(AppTheme::installed().scheme.error) : m_page->palette().color(QPalette::PlaceholderText);
        // The colour is baked into the pixmap, so the mark is drawn again at each refresh to
        // follow the face and the theme.
        mark->setPixmap(AppIcon::icon(failed ? QStringLiteral("error_outline") : QStringLiteral("playlist_play"), ink, 48).pixmap(48, 48));
    }
    m_retry->setVisible(failed);
    // Alone it is the answer, filled; beside sign-in it gives way to it, outlined.
    const QString retryVariant = auth && signInOffered ? QStringLiteral("outlined") : QStringLiteral("filled");
    // Skips the restyling when nothing has changed. The icon test lets the first call through,
    // when the variant may match but no icon has been set.
    if (m_retry->property("variant").toString() != retryVariant || m_retry->icon().isNull()) {
        const AppSemanticColors roles = AppTheme::installed().roles;
        m_retry->setProperty("variant", retryVariant);
        // A style sheet does not look at a changed property by itself; unpolish and polish make it
        // match the variant's rules again.
        m_retry->style()->unpolish(m_retry);
        m_retry->style()->polish(m_retry);
        m_retry->setIcon(AppIcon::icon(QStringLiteral("refresh"),
                                       QColor::fromRgba(retryVariant == QLatin1String("filled") ? roles.onActionBg : roles.accent), 18));
    }
    // Retry is held back just while a sign-in is running for an authentication failure. After any
    // other error it stays usable.
    m_retry->setEnabled(!auth || !signingIn);
    m_signIn->setVisible(auth && signInOffered);
    m_signIn->setEnabled(!signingIn);
    // The face is 0 for empty, 1 for loading and 2 for failed; loading wins because failed already
    // excludes it.
    const int face = s.isLoading ? 1 : failed ? 2 : 0;
    // Set before the announcement below, so the failure's name is in place by then. The other
    // faces clear it.
    m_searchContent->setAccessibleName(face == 2 ? l10n(QStringLiteral("youtubePlaylist.loadFailed")) : QString());
    if (face != m_searchFace) {
        // Recorded before the visibility tests, so a face that changed while hidden is not
        // announced by a later refresh with the same face.
        m_searchFace = face;
        if (face == 1 && m_searchSkeleton->isVisible())
            ypsAnnounce(m_searchSkeleton);
        else if (face == 2 && m_searchContent->isVisible())
            ypsAnnounce(m_searchContent);
    }
}

} // namespace tarvo
