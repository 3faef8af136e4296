#pragma once

#include "features/youtube_playlist/presentation/youtube_playlist_notifier.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace tarvo {

class KeptTexts;

// The search face: the address field with its clear and search buttons, and under it the rows'
// outline while a listing loads, else the empty or failed face with its retry and sign-in.
class PlaylistSheetSearch {
public:
    // What the face's controls ask for.
    struct Acts {
        std::function<void()> close;
        std::function<void()> textChanged;
        std::function<void(QString text)> submit;
        std::function<void()> signIn;
        std::function<void()> retry;
    };

    QWidget* build(QWidget* parent, KeptTexts& texts, Acts acts);
    // `isAuthenticationFailure` tells a failure a sign-in resolves; `signInOffered` whether a
    // sign-in can be opened at all.
    void refresh(const YouTubePlaylistState& s, const std::function<bool(QString)>& isAuthenticationFailure,
                 bool signInOffered, bool signingIn);
    QLineEdit* urlField() const { return m_urlField; }

private:
    QWidget* m_page = nullptr;
    QLineEdit* m_urlField = nullptr;
    QToolButton* m_clear = nullptr;
    QToolButton* m_search = nullptr;
    QWidget* m_searchSkeleton = nullptr;
    QWidget* m_searchContent = nullptr;
    QLabel* m_searchTitle = nullptr;
    QLabel* m_searchBody = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_signIn = nullptr;
    // The face last shown: 0 empty, 1 loading, 2 failed; a change to the last two is announced.
    int m_searchFace = 0;
};

} // namespace tarvo
