#include "features/browser/presentation/widgets/new_tab_page.h"

#include "core/config/brand_look.h"
#include "core/l10n/localization.h"
#include "core/theme/platform_style_helper.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/platform_icon.h"
#include "features/browser/domain/address_bar.h"
#include "features/browser/domain/browser_bookmark_service.h"
#include "features/browser/domain/new_tab_bookmark_grid.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// A tile: a click opens its address; its remove button (shown while the pointer is over it) only
// removes it.
class NewTabTile : public QWidget {
public:
    // An item without an address is the add tile.
    NewTabTile(const BookmarkGridItem& item, bool wide, std::function<void()> open, std::function<void()> remove, QWidget* parent)
        : QWidget(parent), m_open(std::move(open))
    {
        const bool addTile = item.bookmark.url.isEmpty();
        setObjectName(addTile            ? QStringLiteral("new-tab-add-tile")
                      : item.platformKey ? QStringLiteral("new-tab-platform-shortcut-") + *item.platformKey
                                         : QStringLiteral("new-tab-bookmark-") + item.bookmark.id);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        setFixedSize(wide ? QSize(230, 102) : QSize(132, 132));
        setStyleSheet(QStringLiteral("NewTabTile, QWidget#%1 { background: palette(base); border: 1px solid palette(mid);"
                                     " border-radius: %2px; }")
                          .arg(objectName())
                          .arg(wide ? 8 : 16));
        const QString title = bookmarkTileTitle(item.bookmark);
        const QString platform = newTabPlatformOfHost(QUrl(item.bookmark.url).host());
        QWidget* icon = nullptr;
        if (addTile) {
            auto* plus = new QLabel(this);
            plus->setAlignment(Qt::AlignCenter);
            plus->setStyleSheet(QStringLiteral("border: none;"));
            plus->setPixmap(AppIcon::icon(QStringLiteral("add"), palette().color(QPalette::Link), 24).pixmap(24, 24));
            icon = plus;
        } else if (!platform.isEmpty() && PlatformStyleHelper::hasSvgIcon(platform)) {
            icon = new PlatformIcon(platform, wide ? 22 : 24, std::nullopt, this);
        } else {
            auto* initial = new QLabel(title.isEmpty() ? QStringLiteral("?") : title.left(1).toUpper(), this);
            initial->setTextFormat(Qt::PlainText);
            initial->setAlignment(Qt::AlignCenter);
            initial->setStyleSheet(QStringLiteral("color: palette(link); font-size: 20px; font-weight: 600; border: none;"));
            icon = initial;
        }
        icon->setFixedSize(wide ? QSize(36, 36) : QSize(42, 42));
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("new_tab_tile_title"));
        // A bookmark keeps the title its page gave: shown as written, never read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("font-weight: 600; border: none;"));
        label->setText(label->fontMetrics().elidedText(title, Qt::ElideRight, wide ? 150 : 110));
        label->setToolTip(item.bookmark.url);
        QBoxLayout* box = wide ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : static_cast<QBoxLayout*>(new QVBoxLayout(this));
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(12);
        box->addWidget(icon, 0, wide ? Qt::AlignVCenter : Qt::AlignHCenter);
        box->addWidget(label, 1, wide ? Qt::AlignVCenter : Qt::AlignHCenter);
        if (remove) {
            m_remove = new QToolButton(this);
            m_remove->setObjectName(QStringLiteral("new_tab_tile_remove"));
            m_remove->setToolTip(l10n(QStringLiteral("newTab.removeBookmark")));
            m_remove->setAccessibleName(m_remove->toolTip());
            m_remove->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), Qt::white, 13));
            m_remove->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,128); border: 1px solid rgba(255,255,255,150);"
                                                   " border-radius: 11px; }"));
            m_remove->setGeometry(width() - 28, 6, 22, 22);
            m_remove->hide();
            connect(m_remove, &QToolButton::clicked, this, std::move(remove));
        }
    }

protected:
    void enterEvent(QEnterEvent*) override
    {
        if (m_remove)
            m_remove->show();
    }
    void leaveEvent(QEvent*) override
    {
        if (m_remove)
            m_remove->hide();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_open)
            m_open();
    }

private:
    std::function<void()> m_open;
    QToolButton* m_remove = nullptr;
};

} // namespace

NewTabPage::NewTabPage(BrowserBookmarkService& bookmarks, Navigate onNavigate, QWidget* parent, WebSearch onWebSearch)
    : QWidget(parent), m_bookmarks(bookmarks), m_onNavigate(std::move(onNavigate)), m_onWebSearch(std::move(onWebSearch))
{
    setObjectName(QStringLiteral("browser_new_tab_page"));
    const bool hero = currentBrandLook().screens.newTabHero;
    m_wideTiles = !hero;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(48, hero ? 52 : 44, 48, 48);
    column->setSpacing(0);
    const Qt::Alignment along = hero ? Qt::AlignHCenter : Qt::AlignLeft;
    if (hero) {
        auto* glyph = new QLabel(content);
        glyph->setObjectName(QStringLiteral("browser_new_tab_hero"));
        glyph->setFixedSize(60, 60);
        glyph->setAlignment(Qt::AlignCenter);
        glyph->setStyleSheet(QStringLiteral("background: palette(link); border-radius: 18px;"));
        glyph->setPixmap(AppIcon::icon(QStringLiteral("travel_explore"), Qt::white, 30).pixmap(30, 30));
        column->addWidget(glyph, 0, along);
        column->addSpacing(24);
        auto* title = new QLabel(l10n(QStringLiteral("newTab.browserTitle")), content);
        title->setStyleSheet(QStringLiteral("font-size: 28px; font-weight: 700;"));
        column->addWidget(title, 0, along);
        column->addSpacing(12);
        auto* subtitle = new QLabel(l10n(QStringLiteral("newTab.browserSubtitle")), content);
        subtitle->setProperty("role", QStringLiteral("secondary"));
        subtitle->setStyleSheet(QStringLiteral("font-size: 16px;"));
        column->addWidget(subtitle, 0, along);
        column->addSpacing(30);
        m_search = new QLineEdit(content);
        m_search->setObjectName(QStringLiteral("browser_new_tab_search"));
        m_search->setFixedSize(640, 52);
        QFont large = m_search->font();
        large.setPixelSize(20);
        m_search->setFont(large);
        m_searchIcon = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
        // The engine's name at the field's end, on a faint wash of the accent.
        m_engineChip = new QLabel(m_search);
        m_engineChip->setObjectName(QStringLiteral("browser_new_tab_engine"));
        m_search->installEventFilter(this);
        column->addWidget(m_search, 0, along);
        connect(m_search, &QLineEdit::returnPressed, this, &NewTabPage::submitSearch);
        column->addSpacing(46);
    } else {
        auto* quick = new QLabel(l10n(QStringLiteral("newTab.quickAccess")), content);
        quick->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
        column->addWidget(quick, 0, along);
        column->addSpacing(24);
    }
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    if (hero) {
        m_sectionMark = new QLabel(content);
        header->addWidget(m_sectionMark);
    }
    auto* section = new QLabel(l10n(QStringLiteral("newTab.bookmarks")), content);
    section->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: 700;").arg(hero ? 14 : 20));
    header->addWidget(section);
    header->addStretch(1);
    // A pill with a plus in the accent colour and its label.
    m_addButton = new QPushButton(l10n(QStringLiteral("newTab.addBookmark")), content);
    m_addButton->setObjectName(QStringLiteral("new_tab_add_bookmark"));
    m_addButton->setIconSize(QSize(18, 18));
    m_addButton->setFlat(true);
    m_addButton->setStyleSheet(QStringLiteral("QPushButton#new_tab_add_bookmark { border-radius: 14px; padding: 4px 12px; }"));
    header->addWidget(m_addButton);
    auto* headerBox = new QWidget(content);
    headerBox->setLayout(header);
    headerBox->setMaximumWidth(hero ? 680 : 1120);
    headerBox->setMinimumWidth(hero ? 680 : 0);
    column->addWidget(headerBox, 0, along);
    column->addSpacing(16);
    m_grid = new QWidget(content);
    m_tiles = new QGridLayout(m_grid);
    m_tiles->setContentsMargins(0, 0, 0, 0);
    m_tiles->setSpacing(16);
    column->addWidget(m_grid, 0, along | Qt::AlignTop);
    column->addStretch(1);
    connect(m_addButton, &QPushButton::clicked, this, &NewTabPage::showAddBookmarkDialog);
    paintThemed();
    connect(&m_bookmarks, &BrowserBookmarkService::changed, this, &NewTabPage::rebuildGrid);
    rebuildGrid();
}

void NewTabPage::paintThemed()
{
    const QColor accent = palette().color(QPalette::Link);
    if (m_searchIcon)
        m_searchIcon->setIcon(AppIcon::icon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 22));
    if (m_engineChip) {
        QColor wash = accent;
        wash.setAlphaF(0.12f);
        m_engineChip->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 4px 12px; font-size: 13px;"
                                                   " font-weight: 600; }")
                                        .arg(wash.name(QColor::HexArgb)));
    }
    if (m_sectionMark)
        m_sectionMark->setPixmap(AppIcon::icon(QStringLiteral("bookmark"), palette().color(QPalette::WindowText), 14).pixmap(14, 14));
    m_addButton->setIcon(AppIcon::icon(QStringLiteral("add"), accent, 18));
}

void NewTabPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A theme change paints the icons and the tiles again in its colours.
    if (event->type() == QEvent::PaletteChange && m_addButton && m_tiles) {
        paintThemed();
        rebuildGrid();
    }
}

void NewTabPage::setSearchEngineLabel(const QString& label)
{
    if (!m_search)
        return;
    m_search->setPlaceholderText(l10nArgs(QStringLiteral("newTab.searchPlaceholder"), {label}));
    m_engineChip->setText(label);
    m_engineChip->adjustSize();
    placeEngineChip();
}

void NewTabPage::placeEngineChip()
{
    if (!m_search || !m_engineChip)
        return;
    const int x = layoutDirection() == Qt::RightToLeft ? 8 : m_search->width() - m_engineChip->width() - 8;
    m_engineChip->move(x, (m_search->height() - m_engineChip->height()) / 2);
    const int room = m_engineChip->width() + 16;
    m_search->setTextMargins(layoutDirection() == Qt::RightToLeft ? room : 0, 0, layoutDirection() == Qt::RightToLeft ? 0 : room, 0);
}

void NewTabPage::submitSearch()
{
    // The field keeps what was typed.
    const QString text = m_search ? m_search->text().trimmed() : QString();
    if (text.isEmpty())
        return;
    if (text.contains(u'.') && !text.contains(u' ')) {
        if (m_onNavigate)
            m_onNavigate(text);
    } else if (m_onWebSearch) {
        m_onWebSearch(text);
    } else if (m_onNavigate) {
        m_onNavigate(text);
    }
}

bool NewTabPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        placeEngineChip();
    return QWidget::eventFilter(watched, event);
}

void NewTabPage::rebuildGrid()
{
    while (QLayoutItem* item = m_tiles->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QList<BrowserBookmark> bookmarks = m_bookmarks.bookmarks();
    m_addButton->setVisible(!bookmarks.isEmpty());
    const QList<BookmarkGridItem> items =
        composeBookmarkGridItems(bookmarks, [](const QString& word) { return l10n(QStringLiteral("platforms.") + word); });
    // Four square tiles fit the hero column; wide tiles fit three to a row in the narrowest window.
    const int columns = m_wideTiles ? 3 : 4;
    int position = 0;
    for (const BookmarkGridItem& item : items) {
        const QString url = item.bookmark.url;
        const QString id = item.bookmark.id;
        std::function<void()> remove;
        if (item.removable)
            remove = [this, id] { m_bookmarks.remove(id); };
        auto* tile = new NewTabTile(item, m_wideTiles, [this, url] {
            if (m_onNavigate)
                m_onNavigate(url);
        }, remove, m_grid);
        m_tiles->addWidget(tile, position / columns, position % columns);
        ++position;
    }
    BrowserBookmark add;
    add.id = QStringLiteral("add");
    add.title = l10n(QStringLiteral("newTab.addBookmark"));
    auto* addTile = new NewTabTile({add, false, std::nullopt}, m_wideTiles, [this] { showAddBookmarkDialog(); }, {}, m_grid);
    m_tiles->addWidget(addTile, position / columns, position % columns);
}

void NewTabPage::showAddBookmarkDialog()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("new_tab_add_bookmark_dialog"));
    dialog.setWindowTitle(l10n(QStringLiteral("newTab.addBookmarkTitle")));
    auto* column = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(l10n(QStringLiteral("newTab.addBookmarkTitle")), &dialog);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    auto* address = new QLineEdit(&dialog);
    address->setObjectName(QStringLiteral("new_tab_add_bookmark_address"));
    address->setPlaceholderText(l10n(QStringLiteral("newTab.addBookmarkHint")));
    address->addAction(AppIcon::icon(QStringLiteral("link"), palette().color(QPalette::PlaceholderText), 20), QLineEdit::LeadingPosition);
    address->setMinimumWidth(360);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(l10n(QStringLiteral("common.cancel")), QDialogButtonBox::RejectRole);
    QPushButton* add = buttons->addButton(l10n(QStringLiteral("newTab.addBookmark")), QDialogButtonBox::AcceptRole);
    add->setObjectName(QStringLiteral("new_tab_add_bookmark_confirm"));
    add->setDefault(true);
    column->addWidget(heading);
    column->addWidget(address);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    address->setFocus();
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString url = address->text().trimmed();
    if (!url.isEmpty() && !url.contains(QStringLiteral("://")))
        url.prepend(QStringLiteral("https://"));
    // Only web addresses become bookmarks: a javascript:, file: or data: one would run in a page
    // or open local files when its tile is clicked.
    if (!isHttpWebAddress(url))
        return;
    // Named after its host without "www.", or the whole address when that leaves nothing.
    QString title = QUrl(url).host();
    if (title.startsWith(QStringLiteral("www.")))
        title = title.mid(4);
    m_bookmarks.add(url, title.isEmpty() ? url : title);
}

} // namespace tarvo
