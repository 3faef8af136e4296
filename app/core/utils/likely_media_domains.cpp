#include "core/utils/validators.h"

namespace tarvo {

namespace {

// Grouped: the recognised platforms with their embed, image-CDN and pro variants; other video
// and live services; audio, music, radio; image and art hosts; documents and slides; news;
// broadcasters by region; courses and lectures; sports; games; podcasts; social networks and
// blogs; file shares and meeting recorders; link shorteners; further Chinese and Japanese sites;
// single video sites; adult video sites last.
const char* const kDomains = R"(
youtube.com youtu.be youtube-nocookie.com ytimg.com googlevideo.com youtubekids.com
tiktok.com tiktokv.com tiktokcdn.com vm.tiktok.com
instagram.com instagr.am cdninstagram.com
facebook.com fb.com fb.watch fbcdn.net messenger.com
twitter.com x.com t.co twimg.com
reddit.com redd.it redditmedia.com redditstatic.com
pinterest.com pin.it pinimg.com pinterest.co.uk pinterest.de pinterest.fr pinterest.ca pinterest.com.au
vimeo.com vimeocdn.com vimeopro.com
dailymotion.com dai.ly dmcdn.net
soundcloud.com snd.sc
bilibili.com bilibili.tv b23.tv hdslb.com biliintl.com
linkedin.com lnkd.in licdn.com
douyin.com iesdouyin.com douyinvod.com
threads.net threads.com
twitch.tv clips.twitch.tv kick.com rumble.com odysee.com lbry.tv nicovideo.jp nico.ms nicolive.jp
vk.com vkvideo.ru vk.ru ok.ru rutube.ru dzen.ru zen.yandex.ru
youku.com iqiyi.com iq.com v.qq.com qq.com mgtv.com acfun.cn ixigua.com kuaishou.com
weibo.com weibo.cn xiaohongshu.com xhslink.com huya.com douyu.com
bitchute.com peertube.tv brighteon.com dlive.tv trovo.live streamable.com gfycat.com
imgur.com giphy.com tenor.com coub.com vine.co 9gag.com ifunny.co
metacafe.com veoh.com vidio.com floatplane.com nebula.tv nebula.app curiositystream.com
ted.com tedcdn.com archive.org bandcamp.com
spotify.com mixcloud.com audiomack.com deezer.com tidal.com music.apple.com podcasts.apple.com
audius.co jamendo.com last.fm hearthis.at reverbnation.com datpiff.com beatport.com
tunein.com iheart.com radio.net radiko.jp radio.garden npr.org
freesound.org clyp.it vocaroo.com anchor.fm
flickr.com deviantart.com artstation.com behance.net dribbble.com 500px.com unsplash.com
pixiv.net danbooru.donmai.us gelbooru.com tumblr.com imgbb.com postimages.org
ibb.co imgbox.com pixeldrain.com catbox.moe
slideshare.net speakerdeck.com scribd.com issuu.com calameo.com
bbc.co.uk bbc.com cnn.com nytimes.com theguardian.com washingtonpost.com reuters.com apnews.com
aljazeera.com bloomberg.com cnbc.com foxnews.com nbcnews.com cbsnews.com abcnews.go.com
usatoday.com wsj.com time.com vice.com vox.com buzzfeed.com huffpost.com independent.co.uk
telegraph.co.uk dailymail.co.uk sky.com news.sky.com euronews.com dw.com france24.com rt.com
lemonde.fr lefigaro.fr liberation.fr spiegel.de zeit.de faz.net bild.de welt.de sueddeutsche.de
elpais.com elmundo.es corriere.it repubblica.it nos.nl nu.nl
bbc.co.uk itv.com channel4.com my5.tv uktvplay.co.uk
ardmediathek.de ard.de zdf.de arte.tv 3sat.de br.de ndr.de wdr.de swr.de mdr.de srf.ch rts.ch rsi.ch orf.at tvthek.orf.at
francetv.fr tf1.fr 6play.fr m6.fr canalplus.com rtbf.be vrt.be npo.nl npostart.nl rtl.nl rtlxl.nl
rai.it raiplay.it mediasetplay.mediaset.it la7.it rtve.es atresplayer.com mitele.es rtp.pt
dr.dk tv2.dk nrk.no tv2.no svtplay.se svt.se tv4play.se yle.fi areena.yle.fi ruv.is
tvp.pl vod.tvp.pl ipla.tv player.pl ceskatelevize.cz nova.cz markiza.sk rtvslo.si hrt.hr
rtl.hu mediaklikk.hu digi24.ro protvplus.ro ert.gr ertflix.gr trt.net.tr trtizle.com
1tv.ru smotrim.ru ntv.ru ctc.ru tvzvezda.ru tnt-online.ru ren.tv matchtv.ru
kan.org.il mako.co.il reshet.tv mbc.net shahid.mbc.net alarabiya.net
globo.com globoplay.globo.com g1.globo.com uol.com.br band.uol.com.br sbt.com.br r7.com
televisa.com vix.com clarin.com infobae.com tn.com.ar caracoltv.com rcnradio.com
cbc.ca gem.cbc.ca ctv.ca globalnews.ca tvo.org telequebec.tv noovo.ca
abc.net.au iview.abc.net.au sbs.com.au 9now.com.au 10play.com.au 7plus.com.au
tvnz.co.nz threenow.co.nz rnz.co.nz
nhk.or.jp tver.jp fod.fujitv.co.jp abema.tv ntv.co.jp tbs.co.jp tv-asahi.co.jp
kbs.co.kr sbs.co.kr imbc.com jtbc.co.kr tving.com wavve.com naver.com tv.naver.com afreecatv.com sooplive.co.kr
pts.org.tw ettoday.net litv.tv
viu.com iflix.com vidio.com mewatch.sg abs-cbn.com gmanetwork.com
hotstar.com jiocinema.com zee5.com sonyliv.com mxplayer.in voot.com ndtv.com
coursera.org udemy.com edx.org khanacademy.org skillshare.com linkedinlearning.com
lynda.com pluralsight.com masterclass.com domestika.org ocw.mit.edu videolectures.net
nba.com nfl.com mlb.com nhl.com fifa.com uefa.com espn.com espn.go.com eurosport.com
dazn.com ufc.com wwe.com olympics.com formula1.com
twitchtracker.com medal.tv outplayed.tv gamersclub.com.br plays.tv steampowered.com
steamcommunity.com gamespot.com ign.com polygon.com kotaku.com
podbean.com libsyn.com buzzsprout.com simplecast.com megaphone.fm spreaker.com
castbox.fm podomatic.com acast.com audioboom.com omny.fm transistor.fm
vk.com weverse.io bsky.app mastodon.social truthsocial.com gab.com parler.com
minds.com gettr.com substack.com medium.com blogger.com blogspot.com wordpress.com
livejournal.com telegram.org t.me discord.com discordapp.com
dropbox.com drive.google.com docs.google.com onedrive.live.com 1drv.ms box.com
mega.nz mediafire.com wetransfer.com sendspace.com zippyshare.com gofile.io
loom.com zoom.us vidyard.com wistia.com wistia.net brightcove.com jwplayer.com
kaltura.com panopto.com vimeo.com streamyard.com
bit.ly tinyurl.com goo.gl ow.ly buff.ly is.gd rebrand.ly cutt.ly shorturl.at
le.com sohu.com tv.sohu.com pptv.com 56.com ku6.com tudou.com cctv.com cntv.cn
yizhibo.com miaopai.com zhihu.com toutiao.com haokan.baidu.com
fc2.com video.fc2.com openrec.tv showroom-live.com twitcasting.tv mildom.com
niconico.jp dmm.com gyao.yahoo.co.jp
vlive.tv tiktokglobal.com likee.video triller.co snapchat.com
izlesene.com eporner.com vidlii.com peertube.social
bitbucket.org camdemy.com funnyordie.com liveleak.com vbox7.com
ccma.cat 3cat.cat eitb.eus canalsur.es telemadrid.es apunt.es
mixer.com caffeine.tv younow.com periscope.tv pscp.tv
pornhub.com xvideos.com xnxx.com xhamster.com redtube.com youporn.com
spankbang.com tube8.com beeg.com txxx.com motherless.com
)";

} // namespace

const QStringList& likelyMediaDomains()
{
    static const QStringList domains = [] {
        QStringList out;
        for (const QString& word : QString::fromLatin1(kDomains).split(QLatin1Char(' ') , Qt::SkipEmptyParts))
            for (const QString& domain : word.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                if (!out.contains(domain))
                    out << domain;
        return out;
    }();
    return domains;
}

} // namespace tarvo
