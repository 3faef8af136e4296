/*
 * Builds a modal list of keyboard shortcuts from a fixed table and shows it between a header and a
 * footer. sections() supplies the data as nested lists of ids and key texts, and the constructor
 * turns each id into a translated label through l10n and each section into a bordered grid. All
 * widgets are created once, in the constructor, with colours and texts read at that moment. The
 * table is for display only: no key is bound here, so a shortcut changed elsewhere has to be
 * changed in the table too.
 */
#include "features/player/presentation/screens/keyboard_shortcuts_dialog.h"

#include "core/l10n/localization.h"
#include "core/theme/app_theme.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/modal_dialog_shell.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo {

// Order matters: sections and rows appear on screen just as they are listed. An id is the tail of
// a translation key, while the key text is shown untranslated. Ids may repeat, as toggleFullscreen
// does for F and Double Click, and both rows then share one translation.
QList<KeyboardShortcutsDialog::Section> KeyboardShortcutsDialog::sections()
{
    // The arrow keys are non-ASCII literals, so the text has to be decoded as UTF-8; reading it as
    // Latin-1 would garble them.
    auto s = [](const char* text) { return QString::fromUtf8(text); };
    return {
        {s("playback"), {{s("Space"), s("playPause")}, {s("K"), s("playPauseAlt")}, {s("←"), s("seekBackward5s")}, {s("→"), s("seekForward5s")},
                         {s("J"), s("seekBackward10s")}, {s("L"), s("seekForward10s")}, {s("0-9"), s("seekPercentage")}}},
        {s("volume"), {{s("↑"), s("volumeUp10")}, {s("↓"), s("volumeDown10")}, {s("M"), s("muteUnmute")}}},
        {s("view"), {{s("F"), s("toggleFullscreen")}, {s("Esc"), s("exitFullscreen")}, {s("Double Click"), s("toggleFullscreen")}}},
        {s("playbackSpeed"), {{s("<"), s("decreaseSpeed")}, {s(">"), s("increaseSpeed")}}},
        {s("frameCapture"), {{s(","), s("frameStepBack")}, {s("."), s("frameStepForward")}, {s("S"), s("screenshot")}}},
        {s("cinema"), {{s("G"), s("toggleCinemaMode")}}},
        {s("trim"), {{s("T"), s("toggleTrimMode")}, {s("I"), s("setInPoint")}, {s("O"), s("setOutPoint")}}},
        {s("abLoop"), {{s("A"), s("setAbPoint")}, {s("X"), s("clearAbLoop")}}},
        {s("chapters"), {{s("N"), s("nextChapter")}, {s("P"), s("previousChapter")}}},
        {s("help"), {{s("?"), s("showHelpDialog")}, {s("H"), s("showHelpDialog")}}},
        {s("browser"), {{s("Ctrl+T"), s("newTab")}, {s("Ctrl+W"), s("closeTab")}, {s("Ctrl+Tab"), s("nextTab")},
                        {s("Ctrl+Shift+Tab"), s("previousTab")}, {s("Alt+Left"), s("goBack")}, {s("Alt+Right"), s("goForward")},
                        {s("Ctrl+L"), s("focusUrlBar")}, {s("Ctrl+R"), s("reloadPage")}}},
        {s("downloadList"), {{s("Up / K"), s("focusPrevItem")}, {s("Down / J"), s("focusNextItem")}, {s("Enter"), s("openDetailPanel")},
                             {s("Space"), s("toggleSelection")}, {s("Esc"), s("clearSelection")}}},
        {s("dialogs"), {{s("Esc"), s("closeDialog")}, {s("Ctrl+Enter"), s("submitForm")}}},
        {s("systemShortcuts"), {{s("Ctrl+Q"), s("quitApp")}, {s("Ctrl+F"), s("focusSearch")}, {s("Ctrl+N"), s("newDownload")},
                                {s("Ctrl+,"), s("systemSettings")}, {s("Ctrl+Shift+V"), s("pasteUrl")}, {s("Ctrl+Shift+P"), s("pauseAllDownloads")},
                                {s("Ctrl+Shift+R"), s("resumeAllDownloads")}, {s("Ctrl+P"), s("openPlayer")}, {s("Ctrl+Shift+M"), s("togglePip")}}},
    };
}

KeyboardShortcutsDialog::KeyboardShortcutsDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("keyboard_shortcuts_dialog"));
    setWindowTitle(l10n(QStringLiteral("keyboardShortcuts.dialogTitle")));
    setModal(true);
    resize(680, 640);
    // The width can't grow past its initial 680, while the height may still be stretched from 640
    // to 760.
    setMaximumSize(680, 760);
    const AppThemeData theme = AppTheme::installed();
    // The brand's dialog corners, over the shell's soft shadow.
    ModalDialogShell::setCardLook(this, {int(theme.dialogRadius), 255, 0, 0, 0});
    ModalDialogShell::setWindowMargins(this, QMargins(24, 24, 24, 24));
    // Works on a copy of the palette and replaces just the Window role, so text and the mid tone
    // used by the borders below keep their values. fromRgb ignores the alpha of the theme value,
    // which makes the surface opaque.
    QPalette surface = palette();
    surface.setColor(QPalette::Window,
                     QColor::fromRgb(theme.brightness == Brightness::dark ? AppColors::darkElevated() : theme.scheme.surface));
    setPalette(surface);
    setAutoFillBackground(true);
    const QColor accentColor = QColor::fromRgba(theme.scheme.primary);
    // name() gives the #rrggbb form, without alpha, ready to be put into a style sheet.
    const QString accent = accentColor.name();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // The header: the keyboard mark on a tinted square, the title, and a close button.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* mark = new QLabel(this);
    mark->setObjectName(QStringLiteral("keyboard_shortcuts_mark"));
    mark->setPixmap(AppIcon::icon(QStringLiteral("keyboard"), accentColor, 20).pixmap(20, 20));
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedSize(36, 36);
    // The alpha is on a 0 to 255 scale, so 38 is a tint of about 15 %.
    mark->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,38);border-radius:8px;")
                            .arg(accentColor.red())
                            .arg(accentColor.green())
                            .arg(accentColor.blue()));
    header->addWidget(mark);
    auto* title = new QLabel(l10n(QStringLiteral("keyboardShortcuts.dialogTitle")), this);
    QFont bold = title->font();
    bold.setBold(true);
    // Relative to the inherited font: 10 pt becomes 13 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("keyboard_shortcuts_close"));
    close->setIcon(AppIcon::icon(QStringLiteral("close_rounded"), QColor::fromRgba(theme.scheme.onSurfaceVariant), 20));
    close->setAutoRaise(true);
    close->setToolTip(l10n(QStringLiteral("common.close")));
    // The button shows an icon and no text, so a screen reader needs this name.
    close->setAccessibleName(close->toolTip());
    // Both close buttons go through reject(), as Esc does in a QDialog, so the result is Rejected
    // whichever way is used.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    // Makes a new line at each call, because one widget can't occupy two places in a layout. The
    // dialog owns them.
    const auto divider = [this] {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setObjectName(QStringLiteral("keyboard_shortcuts_divider"));
        return line;
    };
    column->addWidget(divider());
    auto* scroll = new QScrollArea(this);
    // Makes the content follow the viewport's width; otherwise it would stay at its own size.
    scroll->setWidgetResizable(true);
    // The sections lie on the card itself, between the two dividers, with no frame of their own.
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("keyboard_shortcuts_sections"));
    content->setAutoFillBackground(false);
    // QScrollArea::setWidget turns auto fill on for the content, so this rule is what lets the
    // card's surface show through. Its selectors keep the transparency off the labels inside.
    scroll->setStyleSheet(QStringLiteral("QScrollArea,#keyboard_shortcuts_sections{background:transparent;}"));
    auto* list = new QVBoxLayout(content);
    list->setSpacing(24);
    for (const Section& section : sections()) {
        auto* box = new QFrame(content);
        box->setObjectName(QStringLiteral("shortcut_section"));
        // Selected by object name because QLabel is a QFrame too: a bare rule would draw the
        // border around each label as well.
        box->setStyleSheet(QStringLiteral("#shortcut_section{border:1px solid palette(mid);border-radius:8px;}"));
        auto* grid = new QGridLayout(box);
        // The id "volume" looks up keyboardShortcuts.section.volume.
        auto* heading = new QLabel(l10n(QStringLiteral("keyboardShortcuts.section.") + section.id), box);
        heading->setStyleSheet(QStringLiteral("color:%1;font-weight:600;").arg(accent));
        grid->addWidget(heading, 0, 0, 1, 2);
        // Row 0 holds the heading across both columns, so items start at 1.
        int row = 1;
        for (const Item& item : section.items) {
            auto* keys = new QLabel(item.keys, box);
            // Keys such as < and > must be shown literally, never taken for markup.
            keys->setTextFormat(Qt::PlainText);
            keys->setAlignment(Qt::AlignCenter);
            // Each section has its own grid, so this shared minimum is what lines up the
            // descriptions from one box to the next.
            keys->setMinimumWidth(112);
            keys->setStyleSheet(QStringLiteral("font-family:monospace;font-weight:700;border:1px solid palette(mid);border-radius:4px;padding:2px 6px;"));
            grid->addWidget(keys, row, 0);
            grid->addWidget(new QLabel(l10n(QStringLiteral("keyboardShortcuts.item.") + item.id), box), row, 1);
            ++row;
        }
        grid->setColumnStretch(1, 1);
        list->addWidget(box);
    }
    // Done after the layout is filled: the scroll area takes ownership of the content and sizes it
    // from its layout.
    scroll->setWidget(content);
    // The stretch gives spare height to the list, and header and footer stay in view while it
    // scrolls.
    column->addWidget(scroll, 1);
    column->addWidget(divider());
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* done = new QPushButton(l10n(QStringLiteral("common.close")), this);
    done->setObjectName(QStringLiteral("keyboard_shortcuts_done"));
    done->setProperty("variant", QStringLiteral("filled"));
    // Enter presses this button, so the dialog can be closed from the keyboard that way too.
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(done);
    column->addLayout(footer);
}

} // namespace tarvo
