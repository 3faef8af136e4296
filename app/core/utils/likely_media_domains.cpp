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
twitch.tv clips.twitch.tv kick.com rumble.com odysee.com nicovideo.jp nico.ms nicolive.jp
vk.com vkvideo.ru vk.ru ok.ru rutube.ru dzen.ru zen.yandex.ru
youku.com iqiyi.com iq.com v.qq.com qq.com mgtv.com acfun.cn ixigua.com kuaishou.com
weibo.com weibo.cn xiaohongshu.com xhslink.com huya.com douyu.com
bitchute.com peertube.tv brighteon.com dlive.tv trovo.live streamable.com
imgur.com giphy.com tenor.com coub.com 9gag.com ifunny.co
metacafe.com veoh.com vidio.com floatplane.com nebula.tv nebula.app curiositystream.com
ted.com tedcdn.com archive.org bandcamp.com
spotify.com mixcloud.com audiomack.com deezer.com tidal.com music.apple.com podcasts.apple.com
audius.co jamendo.com last.fm hearthis.at reverbnation.com beatport.com
tunein.com iheart.com radio.net radiko.jp radio.garden npr.org
freesound.org vocaroo.com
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
itv.com channel4.com my5.tv uktvplay.co.uk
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
viu.com mewatch.sg abs-cbn.com gmanetwork.com
hotstar.com jiocinema.com zee5.com sonyliv.com mxplayer.in ndtv.com
coursera.org udemy.com edx.org khanacademy.org skillshare.com
pluralsight.com masterclass.com domestika.org ocw.mit.edu videolectures.net
nba.com nfl.com mlb.com nhl.com fifa.com uefa.com espn.com espn.go.com eurosport.com
dazn.com ufc.com wwe.com olympics.com formula1.com
medal.tv outplayed.tv
steamcommunity.com gamespot.com ign.com polygon.com kotaku.com
podbean.com libsyn.com buzzsprout.com simplecast.com megaphone.fm spreaker.com
castbox.fm podomatic.com acast.com audioboom.com omny.fm transistor.fm
weverse.io bsky.app mastodon.social truthsocial.com gab.com
minds.com gettr.com substack.com medium.com blogger.com blogspot.com wordpress.com
livejournal.com telegram.org t.me discord.com discordapp.com
dropbox.com drive.google.com docs.google.com onedrive.live.com 1drv.ms box.com
mega.nz mediafire.com wetransfer.com sendspace.com gofile.io
loom.com zoom.us vidyard.com wistia.com wistia.net brightcove.com jwplayer.com
kaltura.com panopto.com streamyard.com
bit.ly tinyurl.com goo.gl ow.ly buff.ly is.gd rebrand.ly cutt.ly shorturl.at
le.com sohu.com tv.sohu.com pptv.com 56.com ku6.com tudou.com cctv.com cntv.cn
yizhibo.com miaopai.com zhihu.com toutiao.com haokan.baidu.com
fc2.com video.fc2.com openrec.tv showroom-live.com twitcasting.tv mildom.com
niconico.jp dmm.com gyao.yahoo.co.jp
likee.video triller.co snapchat.com
izlesene.com eporner.com vidlii.com peertube.social
vbox7.com
ccma.cat 3cat.cat eitb.eus canalsur.es telemadrid.es apunt.es
caffeine.tv younow.com
youtube.googleapis.com m.youtube.com music.youtube.com tiktokcdn-us.com muscdn.com snackvideo.com zynn.app
byte.co lemon8-app.com capcut.com livestream.com dacast.com sproutvideo.com
bilibili.co viki.com crunchyroll.com funimation.com hidive.com vrv.co
animelab.com wakanim.tv pluto.tv tubitv.com crackle.com plex.tv xumo.tv therokuchannel.roku.com
freevee.com peacocktv.com paramountplus.com cbs.com nbc.com abc.com fox.com pbs.org pbskids.org cwtv.com
amc.com amcplus.com bravotv.com usanetwork.com syfy.com oxygen.com e-online.com tlc.com discovery.com
discoveryplus.com hgtv.com foodnetwork.com travelchannel.com investigationdiscovery.com animalplanet.com
history.com aetv.com mylifetime.com fyi.tv vh1.com mtv.com cc.com comedycentral.com nick.com nickjr.com
bet.com cmt.com tvland.com paramountnetwork.com smithsonianchannel.com nationalgeographic.com natgeotv.com
adultswim.com cartoonnetwork.com tbs.com tntdrama.com trutv.com cnn.it max.com hbomax.com starz.com
showtime.com sho.com epix.com mgmplus.com britbox.com acorn.tv sundancenow.com shudder.com gaia.com
hallmarkchannel.com hallmarkmoviesnow.com uptv.com dailywire.com theblaze.com newsmax.com oann.com
music.amazon.com napster.com pandora.com qobuz.com anghami.com boomplay.com jiosaavn.com gaana.com wynk.in
music.yandex.ru zvuk.com kkbox.com melon.com genie.co.kr bugs.co.kr flo.com music.163.com y.qq.com kugou.com
kuwo.cn ximalaya.com lizhi.fm qingting.fm radioplayer.co.uk radiofrance.fr rtl.fr europe1.fr
franceinter.fr franceculture.fr deutschlandfunk.de deutschlandfunkkultur.de br-klassik.de swr3.de 1live.de
kexp.org wnyc.org kcrw.com pri.org marketplace.org thisamericanlife.org mixcloud.co bandcamp.net
soundclick.com noisetrade.com musescore.com smule.com starmaker.co yousician.com genius.com pixiv.me fanbox.cc
fantia.jp skeb.jp booth.pm newgrounds.com furaffinity.net inkbunny.net weasyl.com e621.net rule34.xxx
safebooru.org yande.re konachan.com zerochan.net sankakucomplex.com imgchest.com imagevenue.com imagebam.com
pimpandhost.com turboimagehost.com vipr.im 500px.org vsco.co cara.app pinterest.jp
shutterstock.com gettyimages.com istockphoto.com pexels.com pixabay.com slides.com prezi.com
docsend.com pitch.com gamma.app latimes.com chicagotribune.com nypost.com newsweek.com theatlantic.com
politico.com axios.com thehill.com msnbc.com c-span.org cspan.org businessinsider.com insider.com forbes.com
fortune.com ft.com economist.com marketwatch.com news.yahoo.com finance.yahoo.com
thedailybeast.com slate.com salon.com motherjones.com breitbart.com dailycaller.com washingtonexaminer.com
thefederalist.com smh.com.au theage.com.au news.com.au nzherald.co.nz stuff.co.nz scmp.com straitstimes.com
channelnewsasia.com japantimes.co.jp koreaherald.com koreatimes.co.kr hindustantimes.com indiatimes.com
timesofindia.indiatimes.com indianexpress.com thehindu.com aajtak.in dawn.com geo.tv arabnews.com gulfnews.com
khaleejtimes.com haaretz.com timesofisrael.com ynetnews.com lavanguardia.com abc.es 20minutos.es eldiario.es
publico.es ansa.it lastampa.it ilfattoquotidiano.it derstandard.at krone.at nzz.ch tagesanzeiger.ch blick.ch
20min.ch lesoir.be hln.be nieuwsblad.be volkskrant.nl telegraaf.nl ad.nl aftonbladet.se expressen.se dn.se
vg.no dagbladet.no politiken.dk ekstrabladet.dk hs.fi iltalehti.fi onet.pl wp.pl gazeta.pl interia.pl idnes.cz
novinky.cz index.hu telex.hu hotnews.ro adevarul.ro kathimerini.gr hurriyet.com.tr sozcu.com.tr lenta.ru
ria.ru tass.ru rbc.ru kommersant.ru meduza.io s4c.cymru stv.tv rte.ie virginmediatelevision.ie tg4.ie
tf1info.fr bfmtv.com lci.fr cnews.fr franceinfo.fr arte.fr tagesschau.de zdfheute.de rtl.de tvnow.de joyn.de
prosieben.de sat1.de kabeleins.de n-tv.de servustv.com puls4.com play.srf.ch vtm.be goplay.be vtmgo.be kijk.nl
videoland.com mediasetinfinity.mediaset.it raisport.rai.it sky.it now.it cuatro.com telecinco.es lasexta.com
antena3.com sic.pt tvi.iol.pt tv4.se viaplay.com cmore.se dplay.se tv3.dk tv2play.dk ruutu.fi mtv.fi tvn24.pl
tvn.pl polsatnews.pl rtlmost.hu tv2.hu digionline.ro antena3.ro ant1.gr skai.gr ertnews.gr show.tv
startv.com.tr kanald.com.tr atv.com.tr ivi.ru okko.tv kinopoisk.ru more.tv wink.ru premier.one start.ru
i24news.tv aljazeera.net skynewsarabia.com mbc.sa shahid.net osn.com weyyak.com globoesporte.globo.com
gshow.globo.com cnnbrasil.com.br tvcultura.com.br televisa.com.mx tvazteca.com canal13.cl mega.cl tvn.cl
chilevision.cl telefe.com eltrecetv.com.ar rcn.com.co caracol.com.co rpp.pe america-tv.com.pe tva.ca
citytv.com crave.ca tou.tv ici.radio-canada.ca radio-canada.ca 9news.com.au 7news.com.au stan.com.au
foxtel.com.au kayosports.com.au binge.com.au sky.co.nz neontv.co.nz nhk.jp tvtokyo.co.jp tv-tokyo.co.jp mbs.jp
ktv.jp unext.jp hulu.jp lemino.docomo.ne.jp tvn.cjenm.com coupangplay.com watcha.com ftv.com.tw tvbs.com.tw
setn.com ctitv.com.tw tvb.com mytvsuper.com rthk.hk viu.tv trueid.net ch3thailand.com ch7.com mono29.com
vtv.vn vtvgo.vn fptplay.vn iwanttfc.com kapamilyaonline.com jiohotstar.com aha.video sunnxt.com erosnow.com
altbalaji.com hoichoi.tv doordarshan.gov.in futurelearn.com udacity.com codecademy.com datacamp.com
brilliant.org egghead.io frontendmasters.com laracasts.com thinkific.com teachable.com
kajabi.com stepik.org openlearning.com alison.com nptel.ac.in swayam.gov.in xuetangx.com icourse163.org
classcentral.com nbcsports.com cbssports.com foxsports.com si.com bleacherreport.com skysports.com bt.com
tntsports.co.uk lequipe.fr marca.com as.com gazzetta.it kicker.de sport1.de ran.de dazn.it laliga.com
premierleague.com bundesliga.com seriea.it ligue1.com mls.com wnba.com ncaa.com pga.com atptour.com
wtatennis.com nbcolympics.com redbull.com redbull.tv fancode.com sonysportsnetwork.com twitch.com gamejolt.com
itch.io nexusmods.com moddb.com gamebanana.com xbox.com playstation.com nintendo.com
podcasts.google.com
pocketcasts.com overcast.fm castro.fm stitcher.com player.fm podchaser.com podtrac.com art19.com captivate.fm
redcircle.com soundon.fm firstory.me vk.me mewe.com tribel.com vero.co clubhouse.com bereal.com
tumblr.co dreamwidth.org ghost.io weheartit.com line.me kakao.com
story.kakao.com band.us douban.com tieba.baidu.com xueqiu.com mixi.jp ameblo.jp note.com hatenablog.com
livedoor.jp fc2blog.net pixelfed.social misskey.io lemmy.world icloud.com box.net pcloud.com
sync.com koofr.net disk.yandex.ru cloud.mail.ru terabox.com 4shared.com
rapidgator.net nitroflare.com katfile.com filefactory.com send.cm krakenfiles.com transfer.sh file.io
teams.microsoft.com sharepoint.com stream.microsoft.com webex.com gotomeeting.com
fathom.video otter.ai fireflies.ai grain.com tldv.io descript.com t.ly tiny.cc rb.gy v.gd soo.gd s.id lnk.to
linktr.ee bio.link amzn.to aka.ms trib.al dlvr.it ift.tt bilibili.cn yy.com inke.cn momo.com kuaishou.cn
gifshow.com chenzhongtech.com pearvideo.com thepaper.cn bjnews.com.cn people.com.cn xinhuanet.com china.com.cn
ifeng.com sina.com.cn video.sina.com.cn 163.com v.163.com 360kan.com 1905.com m1905.com cctv.cn yangshipin.cn
ysp.cctv.cn migu.cn miguvideo.com wasu.cn douyin.cn xigua.com huoshan.com pipix.com abema.app nhk-ondemand.jp
nicovideo.me live.nicovideo.jp ch.nicovideo.jp dmm.co.jp paravi.jp telasa.jp videx.jp gyao.jp pixiv.co.jp
17live.co 17.live pococha.com mirrativ.com whowatch.tv bitchute.net rumble.cloud odysee.tv lbry.com minds.tv
dtube.video d.tube 3speak.tv framatube.org tilvids.com diode.zone vidlii.net vidmax.com
heavy.com ebaumsworld.com dropout.tv nebula.com floatplane.app
theoplayer.com bitmovin.com mux.com cloudflarestream.com
pornhub.com xvideos.com xnxx.com xhamster.com redtube.com youporn.com
spankbang.com tube8.com beeg.com txxx.com motherless.com
pornhub.org pornhubpremium.com xhamster.desi xhamsterlive.com xvideos.red xnxx.tv youjizz.com porntrex.com
hqporner.com tnaflix.com empflix.com drtuber.com sunporno.com pornone.com porn.com 4tube.com fux.com
porntube.com pornerbros.com chaturbate.com stripchat.com bongacams.com cam4.com camsoda.com myfreecams.com
onlyfans.com fansly.com manyvids.com clips4sale.com iwara.tv hanime.tv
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
