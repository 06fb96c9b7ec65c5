// Tarsel's key sender against a key service that answers as the input says: replies of any
// shape, for any sequence id, late or twice, and datagrams from another host. Each key reports
// exactly one outcome. Input: a script of one-byte operations and their arguments.
// Opens sockets on 127.0.5.0/24: run it inside scripts/netns.
#include "fuzzcheck.h"

#include "keysender.h"

#include <QElapsedTimer>
#include <QHash>
#include <QNetworkDatagram>
#include <QSet>
#include <QUdpSocket>

using namespace tarsel;

namespace {

const QHostAddress kService(QStringLiteral("127.0.5.61"));
const QHostAddress kElsewhere(QStringLiteral("127.0.5.62"));
constexpr int kReplyTimeoutMs = 20;
constexpr int kMaxKeys = 200; // fewer than the sequence ids, so no id names two keys

QUdpSocket *service = nullptr;
QUdpSocket *elsewhere = nullptr;

// Runs the event loop until condition holds; gives up after a generous while (the loopback
// network lost a datagram), which the checks below then see.
template <typename Condition>
bool settle(Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The sequence id a request carries.
quint8 idOf(const QNetworkDatagram &request)
{
    return request.data().size() > 7 ? quint8(request.data().at(7)) : 0;
}

struct Outcome
{
    int sent = 0;
    int acknowledged = 0;
    int failed = 0;
    bool failedBeforeSent = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzApplication();
    service = new QUdpSocket;
    elsewhere = new QUdpSocket;
    FUZZ_CHECK(service->bind(kService, kKeyPort));
    FUZZ_CHECK(elsewhere->bind(kElsewhere, 0));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    KeySender sender(nullptr, kReplyTimeoutMs);
    sender.setHost(kService.toString());

    QHash<QString, Outcome> outcomes;
    QObject::connect(&sender, &KeySender::keySent,
                     [&](const QString &keys) { ++outcomes[keys].sent; });
    QObject::connect(&sender, &KeySender::keyAcknowledged,
                     [&](const QString &keys) { ++outcomes[keys].acknowledged; });
    QObject::connect(&sender, &KeySender::keyFailed, [&](const QString &keys, const QString &) {
        Outcome &o = outcomes[keys];
        if (o.sent == 0)
            o.failedBeforeSent = true;
        ++o.failed;
    });

    QList<QNetworkDatagram> requests;
    QHash<quint8, QString> keyOfId; // the request's sequence id -> its key
    QSet<quint8> acknowledgedIds; // ids the service answered with status 0
    QStringList keys;
    const auto receive = [&] {
        while (service->hasPendingDatagrams())
            requests << service->receiveDatagram();
    };

    while (in.remaining() > 0) {
        switch (in.take<quint8>() % 5) {
        case 0: { // a key: a unique prefix and any text, possibly too long
            if (keys.size() == kMaxKeys)
                break;
            const quint8 length = in.take<quint8>();
            const QString key = QString::number(keys.size()) + QLatin1Char(':')
                    + QString::fromUtf8(in.bytes(length)).repeated(length > 250 ? 2 : 1);
            keys << key;
            const qsizetype before = requests.size();
            const int sentBefore = outcomes.value(key).sent;
            sender.sendKey(key);
            if (outcomes.value(key).sent > sentBefore) {
                settle([&] {
                    receive();
                    return requests.size() > before;
                });
                if (requests.size() > before)
                    keyOfId.insert(idOf(requests.last()), key);
            }
            break;
        }
        case 1: { // the service answers a request it received, with any status and id
            receive();
            if (requests.isEmpty())
                break;
            const QNetworkDatagram &request = requests.at(in.take<quint8>() % requests.size());
            const quint8 status = in.take<quint8>();
            const bool sameId = in.take<quint8>() & 1;
            const quint8 id = sameId ? idOf(request) : in.take<quint8>();
            QByteArray reply("Okey\x01\x01", 6);
            reply.append(char(status)).append(char(id)).append(in.bytes(in.take<quint8>() % 8));
            if (status == 0)
                acknowledgedIds.insert(id);
            service->writeDatagram(reply, request.senderAddress(), request.senderPort());
            break;
        }
        case 2: { // any datagram from the service
            receive();
            if (requests.isEmpty())
                break;
            const QNetworkDatagram &request = requests.last();
            const QByteArray bytes = in.bytes(in.take<quint8>() % 16);
            const std::optional<KeyReply> reply = parseKeyReply(bytes);
            if (reply && reply->status == 0)
                acknowledgedIds.insert(reply->sequenceId);
            service->writeDatagram(bytes, request.senderAddress(), request.senderPort());
            break;
        }
        case 3: { // a well-formed acknowledgement from another host
            receive();
            if (requests.isEmpty())
                break;
            const QNetworkDatagram &request = requests.at(in.take<quint8>() % requests.size());
            QByteArray reply("Okey\x01\x01\x00", 7);
            reply.append(char(idOf(request)));
            elsewhere->writeDatagram(reply, request.senderAddress(), request.senderPort());
            break;
        }
        case 4: // let replies arrive and time-outs pass
            QCoreApplication::processEvents(QEventLoop::AllEvents, in.take<quint8>() % 30);
            break;
        }
    }

    // Every key ends with one outcome: failed at once, or sent and then acknowledged or failed.
    settle([&] {
        for (const QString &key : keys) {
            const Outcome o = outcomes.value(key);
            if (o.acknowledged + o.failed == 0)
                return false;
        }
        return true;
    });
    for (const QString &key : keys) {
        const Outcome o = outcomes.value(key);
        FUZZ_CHECK(o.acknowledged + o.failed == 1);
        if (o.failedBeforeSent)
            FUZZ_CHECK(o.sent == 0);
        else
            FUZZ_CHECK(o.sent == 1);
    }
    // Only the service's own acknowledgement of a key's id acknowledges it.
    for (auto it = keyOfId.cbegin(); it != keyOfId.cend(); ++it) {
        if (outcomes.value(it.value()).acknowledged)
            FUZZ_CHECK(acknowledgedIds.contains(it.key()));
    }
    // Drain what is left so that the next input starts clean.
    receive();
    return 0;
}
