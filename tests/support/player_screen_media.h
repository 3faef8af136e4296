#pragma once

#include <QString>

namespace tarvo::test {

// Media the player's screens open, made by ffmpeg at test time and cached beside TestMedia's.
class PlayerScreenMedia {
public:
    // 12 s of Matroska: chapters at 0, 4 and 8 s ("Opening", "Middle", "Ending"), audio in eng and
    // jpn, and two embedded subtitle tracks (eng, jpn).
    static QString chapteredMkv();
    // The MKV copied into folder as "Clip.mkv" with the sidecars "Clip.en.srt", "Clip.pt-BR.vtt" and
    // "Clip (old).ja.ass"; answers the video's path.
    static QString clipWithSidecars(const QString& folder);
    // An MP3 with an attached cover picture.
    static QString mp3WithCover(int seconds = 3);
    static QString gif();
    // A vector picture (the image viewer shows its failure view for it).
    static QString svg();
};

} // namespace tarvo::test
