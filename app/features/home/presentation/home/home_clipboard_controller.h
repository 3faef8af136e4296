#pragma once

#include "features/home/presentation/history/clipboard_radar_notifier.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo {

class HomeRoadContext;

// Where the clipboard road reads the clipboard; empty: the screen reads it only when told what
// it holds.
struct HomeClipboardServices {
    // The clipboard's text (the paste action and the download button on an empty field).
    std::function<QString()> clipboardText;
    // Whether coming back to the window may look at the clipboard now: only while home (or a page
    // that leaves it to home) is in front. None: always.
    std::function<bool()> checkOnReturn;
};

// The clipboard road of the home screen: a copied media link is pasted into the field once, the
// header's paste and clipboard chip read it, and the clipboard radar's texts and previews are
// followed from the first frame on.
class HomeClipboardController : public QObject {
    Q_OBJECT
public:
    HomeClipboardController(HomeRoadContext& context, HomeClipboardServices services);
    ~HomeClipboardController() override;

    // Looks at the clipboard (or the text the clipboard watcher saw) and pastes a new media link
    // into the field, when clipboard detection is on.
    void checkClipboard(std::optional<QString> observedClipboardText = std::nullopt);
    // Whether the window's return may check the clipboard now.
    bool checksOnReturn() const { return !m_services.checkOnReturn || m_services.checkOnReturn(); }
    // The header's paste action: any copied text goes into the field.
    void manualPaste();
    // The header's download on an empty field: true when the field now holds text.
    bool pasteClipboardIntoField();
    // The copied text straight into the field (no paste animation, no preview); false when the
    // clipboard holds nothing.
    bool pasteQuietly();
    // Follows the clipboard radar from the first frame on: its start failure, copied texts and
    // new previews.
    void armClipboardRadar();
    void handleClipboardRadarChange(const std::optional<ClipboardRadarState>& previous, const ClipboardRadarState& next);
    // The copied link the header offers, read again from the clipboard.
    void refreshClipboardLink();
    const std::optional<QString>& clipboardLink() const { return m_clipboardLink; }

    // The link a copied text puts into the field, or none: not a known media site's link, the
    // same text as the field or the last paste, or the user typing something else.
    static std::optional<QString> resolveHomeClipboardMediaUrl(const std::optional<QString>& clipboard,
                                                               const QString& field, bool fieldFocused,
                                                               const std::optional<QString>& lastApplied);

private:
    void applyClipboardText(const QString& text);
    void rememberClipboardVideoUrl(const QString& text);
    std::optional<QString> readClipboardForUserAction() const;

    HomeRoadContext& m_context;
    HomeClipboardServices m_services;
    std::optional<QString> m_clipboardLink;
    // The last text pasted from the clipboard: the same content is not pasted again.
    std::optional<QString> m_lastClipboardText;
    // The radar's state as last heard, once the first frame armed the radar.
    std::optional<ClipboardRadarState> m_radarState;
};

} // namespace tarvo
