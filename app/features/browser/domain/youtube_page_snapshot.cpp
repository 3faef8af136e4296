#include "features/browser/domain/youtube_page_snapshot.h"

namespace tarvo {

QString youTubePageSnapshotScript()
{
    return QStringLiteral(R"JS((function() {
  try {
    var location = new URL(window.location.href);
    var host = location.hostname.toLowerCase();
    if (host !== 'youtube.com' && !host.endsWith('.youtube.com')) return '';
    var videoId = '';
    if (location.pathname === '/watch') videoId = location.searchParams.get('v') || '';
    if (!videoId && (location.pathname.indexOf('/shorts/') === 0 || location.pathname.indexOf('/live/') === 0))
      videoId = location.pathname.split('/')[2] || '';
    if (!/^[0-9A-Za-z_-]{11}$/.test(videoId)) return '';
    var candidates = [];
    try {
      var player = document.getElementById('movie_player');
      if (player && typeof player.getPlayerResponse === 'function') candidates.push(player.getPlayerResponse());
    } catch (e) {}
    try {
      var ytdPlayer = document.querySelector('ytd-player');
      var inner = ytdPlayer && typeof ytdPlayer.getPlayer === 'function' ? ytdPlayer.getPlayer() : null;
      if (inner && typeof inner.getPlayerResponse === 'function') candidates.push(inner.getPlayerResponse());
    } catch (e) {}
    try {
      var app = document.querySelector('ytd-app');
      if (app && app.data && app.data.playerResponse) candidates.push(app.data.playerResponse);
    } catch (e) {}
    try { if (window.ytInitialPlayerResponse) candidates.push(window.ytInitialPlayerResponse); } catch (e) {}
    var kept = candidates.filter(function(c) { return c && c.videoDetails && c.videoDetails.videoId === videoId; });
    var hasStreams = function(c) {
      var s = c.streamingData;
      return !!s && ((Array.isArray(s.formats) && s.formats.length > 0) ||
                     (Array.isArray(s.adaptiveFormats) && s.adaptiveFormats.length > 0) ||
                     typeof s.hlsManifestUrl === 'string' || typeof s.dashManifestUrl === 'string');
    };
    var chosen = kept.filter(hasStreams)[0] || kept[0];
    if (!chosen) return '';
    var config = (window.ytcfg && window.ytcfg.data_) || (window.yt && window.yt.config_) || {};
    var initialData = window.ytInitialData;
    if (!initialData) {
      try {
        var appData = document.querySelector('ytd-app');
        initialData = appData && appData.data && appData.data.response;
      } catch (e) {}
    }
    return JSON.stringify({version: 1, pageUrl: location.toString(), videoId: videoId, playerResponse: chosen,
                           ytcfg: config, initialData: initialData || {}});
  } catch (e) {
    return '';
  }
})())JS");
}

} // namespace tarvo
