/*
 * Keeps a map from cause to the peers last reported under it, each with its time, and turns it
 * into texts for staff. Reports add or refresh entries; hearing a peer, mending a cause, clearing
 * or the expiry timer take them out. Whatever changes the set of problems goes through one
 * throttled announcement, after which listeners read the texts afresh.
 */
#include "peersynchealth.h"

#include "services/syncdb/mqtt/mqttmessageproof.h"
#include "services/syncdb/shared/pointsecret.h"
#include "shared/logmessage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaEnum>

#include <algorithm>

namespace {

// How much of a peer's name, which comes from the network, staff are shown.
constexpr qsizetype ShownNameChars = 64;
// Expiry is polled, so a problem ends up to about this long after its LastsMs have passed.
constexpr int ExpiryCheckMs = 1000;

QString tr(const char *text)
{
    return QCoreApplication::translate("PeerSyncHealth", text);
}

} // namespace

PeerSyncHealth::PeerSyncHealth(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    m_expiry.setInterval(ExpiryCheckMs);
    connect(&m_expiry, &QTimer::timeout, this, &PeerSyncHealth::expire);
    m_announceLater.setSingleShot(true);
    connect(&m_announceLater, &QTimer::timeout, this, [this] {
        // The window starts again at this delayed signal, so a change right after it waits for the
        // next one.
        m_announced.start();
        Q_EMIT changed();
    });
}

void PeerSyncHealth::announce()
{
    // The signal already waiting covers this change too, since it carries no data and the problems
    // are read when it arrives.
    if (m_announceLater.isActive())
        return;
    if (!m_announced.isValid() || m_announced.elapsed() >= AnnounceMs) {
        m_announced.start();
        Q_EMIT changed();
        return;
    }
    // Waits out the rest of the window: 300 ms after the last signal the timer is set to 700 ms.
    m_announceLater.start(int(AnnounceMs - m_announced.elapsed()));
}

void PeerSyncHealth::report(Cause cause, const QString &peer)
{
    // The name is cut exactly as in heard(), or a long one would never match its entry. Names
    // alike in their first 64 characters share one entry.
    const QString name = peer.left(ShownNameChars);
    // Must be read before the next line, whose operator[] creates the missing cause.
    const bool newCause = m_problems.count(cause) == 0;
    QList<QPair<QString, qint64>> &peers = m_problems[cause];
    const bool known = std::any_of(peers.cbegin(), peers.cend(), [&](const auto &entry) { return entry.first == name; });
    // Taking the entry out and appending it keeps the list ordered by last report, so the first is
    // the one to drop: with A, B, C held, a repeat of A gives B, C, A, and a new D then drops B.
    peers.removeIf([&](const auto &entry) { return entry.first == name; });
    peers.append({name, m_clock()});
    if (peers.size() > PeersNamed)
        peers.removeFirst();
    // An entry without a name does not expire, so it needs no timer.
    if (!name.isEmpty() && !m_expiry.isActive())
        m_expiry.start();
    // A repeat has refreshed the time above but is neither logged nor announced.
    if (known)
        return;
    if (newCause) {
        KV_LOG(LogWarning, "PeerSyncHealth::report",
               "[SYNC][LOCAL] op=health status=unheard cause=" << QMetaEnum::fromType<Cause>().valueToKey(int(cause))
                                                               << " peer=" << name);
    }
    announce();
}

void PeerSyncHealth::heard(const QString &peer)
{
    const QString name = peer.left(ShownNameChars);
    bool over = false;
    for (auto it = m_problems.begin(); it != m_problems.end();) {
        over |= it->second.removeIf([&](const auto &entry) { return entry.first == name; }) > 0;
        // A cause left without peers is erased, because has() and report() take the key's mere
        // presence for a live problem.
        it = it->second.isEmpty() ? m_problems.erase(it) : std::next(it);
    }
    if (over)
        announce();
}

void PeerSyncHealth::mended(Cause cause)
{
    // The expiry timer is left running; its next tick finds nobody waiting and stops it.
    if (m_problems.erase(cause) > 0)
        announce();
}

void PeerSyncHealth::clear()
{
    m_expiry.stop();
    if (m_problems.empty())
        return;
    m_problems.clear();
    announce();
}

void PeerSyncHealth::expire()
{
    const qint64 now = m_clock();
    bool over = false;
    bool waiting = false;
    for (auto it = m_problems.begin(); it != m_problems.end();) {
        // Only named peers lapse. One last reported at 10 000 ms goes at the first tick from 70
        // 000 ms on.
        over |= it->second.removeIf([&](const auto &entry) {
            return !entry.first.isEmpty() && now - entry.second >= LastsMs;
        }) > 0;
        waiting |= std::any_of(it->second.cbegin(), it->second.cend(), [](const auto &e) { return !e.first.isEmpty(); });
        it = it->second.isEmpty() ? m_problems.erase(it) : std::next(it);
    }
    // The timer stops once no named peer is left, even while nameless problems remain; report()
    // starts it again.
    if (!waiting)
        m_expiry.stop();
    if (over)
        announce();
}

QStringList PeerSyncHealth::problems() const
{
    QStringList texts;
    // The map is ordered by cause, so the texts follow the order of the enum, not of the reports.
    for (const auto &[cause, peers] : m_problems) {
        QStringList names;
        for (const auto &entry : peers)
            names << entry.first;
        texts << text(cause, names.join(QStringLiteral(", ")));
    }
    return texts;
}

QString PeerSyncHealth::text(Cause cause, const QString &peers)
{
    switch (cause) {
    case Cause::ClockApart:
        return tr("Часы терминала %1 расходятся с часами этого терминала больше чем на %2 минут: "
                  "их сообщения не принимаются. Выставьте точное время на обоих терминалах.")
            .arg(peers)
            .arg(MqttMessageProof::WindowMs / 60000);
    // Whole minutes, from the same window constant the message proof defines, so the text follows
    // a change of it.
    case Cause::ShortSecretHere:
        return PointSecret::refusalText();
    case Cause::NoSecretHere:
        return tr("Терминал %1 работает с секретом точки, а на этом терминале он не задан: терминалы не слышат "
                  "друг друга. Задайте здесь тот же секрет ([local_sync] secret в файле настроек) и "
                  "перезапустите терминал.")
            .arg(peers);
    case Cause::NoSecretThere:
        return tr("Терминал %1 работает без секрета точки: его сообщения не принимаются. Задайте на нём тот же "
                  "секрет, что и здесь ([local_sync] secret в файле настроек), и перезапустите его.")
            .arg(peers);
    case Cause::ProofRefused:
        return tr("Терминал %1 не подтвердил секрет точки: секреты терминалов различаются. Задайте на всех "
                  "терминалах точки один и тот же секрет ([local_sync] secret в файле настроек) и "
                  "перезапустите их.")
            .arg(peers);
    case Cause::CountersLost:
        return tr("Файл счётчиков сообщений терминалов не найден или повреждён: сообщения, подписанные до запуска "
                  "этого терминала, не принимаются, новые принимаются как обычно. Если файл удалили не при "
                  "первом запуске, проверьте диск терминала.");
    case Cause::SizeBoundOff:
        return tr("Брокер %1 не поддерживает MQTT 5: терминал подключён по MQTT 3.1.1, и брокер не знает "
                  "предела размера сообщения. Слишком большие сообщения отбрасываются уже на терминале. "
                  "Обновите брокер до версии с MQTT 5.")
            .arg(peers);
    case Cause::TerminalIdTwice:
        return tr("Другой терминал запущен с тем же идентификатором терминала (%1): брокер отключает их друг "
                  "за другом, и изменения между терминалами теряются. Задайте каждому терминалу свой "
                  "идентификатор (--uuid) и перезапустите их.")
            .arg(peers);
    }
    return QString();
}
