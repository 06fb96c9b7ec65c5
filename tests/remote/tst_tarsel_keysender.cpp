/*
 * Sends keys through tarsel::KeySender over loopback UDP and checks both the datagrams that arrive
 * and the signals that follow. In most tests KeyService plays the device: it records requests and
 * answers only when told to, while Events turns the sender's signals into an ordered list of
 * lines. The simulator tests run the same sender against SimProcess and compare its request log as
 * well. KeyService reads only while the event loop runs, which is what the QTRY macros provide.
 * The tests reuse fixed addresses, so the sockets of one must be closed before the next binds
 * them.
 */
#include "addresscases.h"
#include "environmentskip.h"
#include "keysender.h"
#include "simprocess.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <functional>

using namespace tarsel;

namespace {

const QString kServiceAddress = QStringLiteral("127.0.5.11");
const QString kElsewhereAddress = QStringLiteral("127.0.5.12");
const QString kSecondServiceAddress = QStringLiteral("127.0.5.13");
const QString kSimAddress = QStringLiteral("127.0.5.3");
// Reached only through a route that a network namespace with nothing but loopback lacks.
const QString kUnreachableAddress = QStringLiteral("198.51.100.7");
// Short, so that cases which wait for a time-out end quickly. The late replies are derived from
// it: 2 * 300 = 600 ms.
const int kShortTimeoutMs = 300;

// A device's key service on one address: it records each request and answers as a case asks.
class KeyService
{
public:
    // The default port is the one for keys; 0 lets the system choose a free one, which is enough
    // for a socket that only sends.
    explicit KeyService(const QString &address, quint16 port = kKeyPort)
    {
        // A constructor can't use QVERIFY to stop the test, and without the socket each case would
        // end in a misleading time-out, so a failed bind ends the program.
        if (!socket.bind(QHostAddress(address), port))
            qFatal("cannot bind %s: %s", qPrintable(address), qPrintable(socket.errorString()));
        // The lambda holds this object's address, so a KeyService has to stay where it was built.
        QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
            // One readyRead can stand for several datagrams, so the queue is emptied each time.
            while (socket.hasPendingDatagrams())
                requests << socket.receiveDatagram();
        });
    }

    // Goes to wherever the request came from, but leaves from this service's own address. Handing
    // over a request that another service received therefore makes an answer from the wrong
    // device.
    void send(const QNetworkDatagram &request, const QByteArray &bytes)
    {
        socket.writeDatagram(bytes, request.senderAddress(), request.senderPort());
    }

    // The id is the last byte of the 8-byte header. The cast matters from 128 up, where a signed
    // char would turn negative. The index counts from 0 and the request must have arrived already.
    quint8 idOf(int request) const { return quint8(requests.at(request).data().at(7)); }

    QUdpSocket socket;
    QList<QNetworkDatagram> requests;
};

// The 8 bytes are the magic, two bytes of 1, the status and the id of the key being answered. The
// sixth byte tells a reply from a request, which has 0 there.
QByteArray replyBytes(quint8 status, quint8 id)
{
    QByteArray bytes("Okey", 4);
    bytes.append(char(1)).append(char(1)).append(char(status)).append(char(id));
    return bytes;
}

// The sentences a key sender fails with.
QString noAnswer(const QString &device)
{
    return device
            + QStringLiteral(" didn't answer. Check that it is switched on and on this "
                             "network, then try again.");
}
QString notUnderstood(const QString &device)
{
    return device + QStringLiteral(" didn't understand that key.");
}
const QString kNoDevice = QStringLiteral("Choose a device first: click the gear at the top right.");
const QString kTooLong = QStringLiteral("That key sequence is too long to send.");
const QString kSendFailed = QStringLiteral(
        "The key couldn't be sent from this computer. Check its network connection, then try "
        "again.");

// Every signal of a key sender, in order, as one line each.
class Events : public QStringList
{
public:
    // These connections last as long as the sender, not as long as this list, so the sender must
    // not emit once the list is gone.
    explicit Events(KeySender &sender)
    {
        QObject::connect(&sender, &KeySender::keySent,
                         [this](const QString &k) { append("sent " + k); });
        QObject::connect(&sender, &KeySender::keyAcknowledged,
                         [this](const QString &k) { append("ack " + k); });
        QObject::connect(&sender, &KeySender::keyFailed,
                         [this](const QString &k, const QString &reason) {
                             // The reason is part of the line, so comparing the list also checks
                             // the sentence shown to the user.
                             append("fail " + k + ": " + reason);
                         });
    }
};

// Guards the rows that send to addresses outside loopback. Interfaces that are down don't count,
// since nothing can leave through them.
bool onlyLoopbackIsUp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        if ((i.flags() & QNetworkInterface::IsUp) && !(i.flags() & QNetworkInterface::IsLoopBack))
            return false;
    }
    return true;
}

// Ack, Refuse and Longer must settle a key; the other forms must be ignored and leave it to its
// time-out.
enum class Form { Ack, Refuse, Echo, Short, OtherMagic, OtherId, Longer };

// One datagram a case sends back: an answer to request number `request`, after `delayMs`.
struct Reply
{
    // Index into KeyService::requests, from 0 in order of arrival. It is not the sequence id,
    // which for a fresh sender is one higher.
    int request;
    Form form;
    // Counted from the moment the case's requests have all arrived, not from the sending of the
    // key.
    int delayMs = 0;
    // Sends the same bytes from the second address, with an id that is in fact pending, so that
    // only the origin is wrong.
    bool fromElsewhere = false;
};

QByteArray formBytes(Form form, quint8 id)
{
    // Adding 100 gives an id that no case has pending: for a first key, 101 in place of 1. The
    // cast keeps the sum within a byte.
    QByteArray bytes = replyBytes(form == Form::Refuse ? 3 : 0,
                                  form == Form::OtherId ? quint8(id + 100) : id);
    switch (form) {
    case Form::Echo:
        // With 0 in the sixth byte the header reads as a request, as if the device had sent the
        // key straight back.
        bytes[5] = 0;
        break;
    case Form::Short:
        // Leaves 7 bytes: the magic and the status are right, but the id is missing.
        bytes.chop(1);
        break;
    case Form::OtherMagic:
        bytes[0] = 'o';
        break;
    case Form::Longer:
        // 48 bytes in all. A valid header must be enough, whatever follows it.
        bytes.append(40, 'x');
        break;
    default:
        break;
    }
    return bytes;
}

} // namespace

// Lets the list travel as a column of test data. The macro has to stand outside any namespace and
// ahead of the code that uses the type.
Q_DECLARE_METATYPE(QList<Reply>)

class TstTarselKeySender : public QObject
{
    Q_OBJECT

private slots:
    void datagramLayout_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("up") << "up" << QByteArray("up");
        QTest::newRow("digit") << "#5" << QByteArray("#5");
        QTest::newRow("power") << "POWER" << QByteArray("POWER");
        QTest::newRow("with a blank") << "rew down" << QByteArray("rew down");
        QTest::newRow("empty key string") << "" << QByteArray();
        // The longest key that is sent; outcomes_data has the 256-byte one that is refused.
        QTest::newRow("255 bytes") << QString(255, 'k') << QByteArray(255, 'k');
        // Two characters that take 2 and 3 bytes, so the key field must hold 5 bytes.
        QTest::newRow("non-ASCII by its bytes")
                << QString::fromUtf8("\xc3\xa9\xe2\x86\x92") << QByteArray("\xc3\xa9\xe2\x86\x92");
        // A euro sign takes 3 bytes, and 85 * 3 = 255: the limit is reached in bytes with only 85
        // characters.
        QTest::newRow("85 euro signs are 255 bytes")
                << QString(85, QChar(0x20ac)) << QString(85, QChar(0x20ac)).toUtf8();
    }

    void datagramLayout()
    {
        QFETCH(QString, keys);
        QFETCH(QByteArray, utf8);
        KeyService service(kServiceAddress);
        KeySender sender(nullptr, kShortTimeoutMs);
        sender.setHost(kServiceAddress);
        Events events(sender);

        sender.sendKey(keys);
        QTRY_COMPARE(service.requests.size(), 1);
        const QByteArray datagram = service.requests.first().data();
        // 8 bytes of header and a key field of 320. For "up" that leaves 318 zero bytes behind the
        // key.
        QCOMPARE(datagram.size(), 328);
        // The final byte is the sequence id: a new sender starts at 1, not 0.
        QCOMPARE(datagram.left(8), QByteArray("Okey\x01\x00\x00\x01", 8));
        QCOMPARE(datagram.mid(8, utf8.size()), utf8);
        QCOMPARE(datagram.mid(8 + utf8.size()), QByteArray(320 - utf8.size(), '\0'));
        // The service stays silent, so the line for the sending is the only one until the
        // time-out.
        QCOMPARE(events, QStringList{"sent " + keys});
    }

    // The request builder keeps the datagram's fixed size whatever key it is handed.
    void oversizedKeyKeepsTheDatagramSize()
    {
        // Calls the builder directly, because sendKey() refuses a key of more than 255 bytes
        // before it gets here. The 400 bytes are cut to 255, and the 65 left of the field stay
        // zero.
        const QByteArray datagram = tarsel::buildKeyRequest(7, QByteArray(400, 'k'));
        QCOMPARE(datagram.size(), 328);
        QCOMPARE(datagram.mid(8, 255), QByteArray(255, 'k'));
        QCOMPARE(datagram.mid(8 + 255), QByteArray(320 - 255, '\0'));
    }

    void sequenceIdsWrapAndReuse()
    {
        KeyService service(kServiceAddress);
        // A time-out of a minute keeps the keys pending through the whole run. The sender is on
        // the heap so that it can be deleted while the event list is still there to notice.
        auto *sender = new KeySender(nullptr, 60000);
        sender->setHost(kServiceAddress);
        Events events(*sender);

        // In bursts, so that the service's receive buffer never overflows.
        for (int i = 1; i <= 257; ++i) {
            sender->sendKey(QStringLiteral("k%1").arg(i));
            if (i % 32 == 0 || i == 257)
                QTRY_COMPARE(service.requests.size(), i);
        }
        // The id is one byte that runs through all 256 values: request 255 carries id 255, the
        // next one 0 and request 257 is back at 1.
        for (int i = 0; i < 255; ++i)
            QCOMPARE(int(service.idOf(i)), i + 1);
        QCOMPARE(int(service.idOf(255)), 0);
        QCOMPARE(int(service.idOf(256)), 1);

        // Id 1 came round again while k1 was still pending: the answer now belongs to k257.
        service.send(service.requests.first(), replyBytes(0, 1));
        QTRY_COMPARE(events.last(), QStringLiteral("ack k257"));
        QCOMPARE(events.count(QStringLiteral("ack k1")), 0);

        // Pending keys die with the sender, silently: nothing it posted is left to report them.
        const int before = events.size();
        delete sender;
        // Two ways a leftover could still surface: events posted directly, and timers or sockets
        // served by the event loop. Both get their turn before the count is compared.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(events.size(), before);
    }

    // The device address rule decides where a key may go: any other text fails at once and
    // sends nothing; an address goes out (on this network, most fail to leave the machine).
    void addressRule_data() { addAddressRows(); }

    void addressRule()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        if (!canonical.isEmpty() && !onlyLoopbackIsUp())
            SKIP_FOR_ENVIRONMENT(
                    "a network namespace with only loopback (this row would send off the machine)");
        KeySender sender(nullptr, kShortTimeoutMs);
        sender.setHost(text);
        Events events(sender);
        sender.sendKey(QStringLiteral("up"));
        // No event loop has run since sendKey(), so the first outcome must be reported from within
        // the call itself.
        QVERIFY(!events.isEmpty());
        // An empty host gets the sentence about choosing a device; any other refused text is
        // quoted exactly as it was set.
        const QString refused = text.isEmpty() ? "fail up: " + kNoDevice
                                               : "fail up: " + text
                        + " isn't a usable address. Click the gear at the top right "
                          "and choose the device again.";
        if (canonical.isEmpty())
            QCOMPARE(events, QStringList{refused});
        else
            QVERIFY2(!events.first().contains("usable address"), qPrintable(events.first()));
        // The rule can also be asked directly: the canonical form is empty exactly for the texts
        // that sendKey() refuses.
        QCOMPARE(sender.canonicalAddress(text), canonical);
    }

    // Blanks around the address are no other host.
    void paddedHostReachesTheService()
    {
        KeyService service(kServiceAddress);
        KeySender sender(nullptr, kShortTimeoutMs);
        sender.setHost("  " + kServiceAddress + "\t");
        sender.sendKey(QStringLiteral("up"));
        QTRY_COMPARE(service.requests.size(), 1);
    }

    // Each row is a small script: the host and name to set, the keys to send in a burst, the
    // replies to give, the event lines expected in order and the number of sequence ids used up.
    void outcomes_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<QStringList>("expected");
        // A key refused before its datagram is built uses no id; one whose sending fails
        // afterwards does.
        QTest::addColumn<int>("idsUsed");

        const QString s = kServiceAddress;
        const QString noReply = "fail up: " + noAnswer(s);
        const QStringList up{"up"};
        // The common case: a single reply to the first request, at once and from the right
        // address.
        const auto one = [](Form form) { return QList<Reply>{{0, form}}; };

        QTest::newRow("status 0 acknowledges")
                << s << "" << up << one(Form::Ack) << QStringList{"sent up", "ack up"} << 1;
        QTest::newRow("status 3 refuses")
                << s << "" << up << one(Form::Refuse)
                << QStringList{"sent up", "fail up: " + notUnderstood(s)} << 1;
        QTest::newRow("longer reply still counts")
                << s << "" << up << one(Form::Longer) << QStringList{"sent up", "ack up"} << 1;
        QTest::newRow("no reply names the address")
                << s << "" << up << QList<Reply>{} << QStringList{"sent up", noReply} << 1;
        // A device name, once set, replaces the address in the sentence.
        QTest::newRow("no reply names the device")
                << s << "Den" << up << QList<Reply>{}
                << QStringList{"sent up", "fail up: " + noAnswer("Den")} << 1;
        // The answer leaves after 600 ms, when the time-out of 300 ms has already settled the key.
        QTest::newRow("late reply ignored")
                << s << "" << up << QList<Reply>{{0, Form::Ack, 2 * kShortTimeoutMs}}
                << QStringList{"sent up", noReply} << 1;
        // The second key is answered first. Replies matched by order instead of id would
        // acknowledge "up" first.
        QTest::newRow("replies in reverse order")
                << s << "" << QStringList{"up", "ok"}
                << QList<Reply>{{1, Form::Ack}, {0, Form::Ack, 50}}
                << QStringList{"sent up", "sent ok", "ack ok", "ack up"} << 2;
        // The text can't tell these two apart, only the id: the refusal belongs to the second
        // "up", the acknowledgement 50 ms later to the first.
        QTest::newRow("same key twice, own outcomes")
                << s << "" << QStringList{"up", "up"}
                << QList<Reply>{{1, Form::Refuse}, {0, Form::Ack, 50}}
                << QStringList{"sent up", "sent up", "fail up: " + notUnderstood(s), "ack up"} << 2;
        // The first reply settles the key, so a refusal with the same id finds nothing pending.
        QTest::newRow("duplicate reply ignored")
                << s << "" << up << QList<Reply>{{0, Form::Ack}, {0, Form::Refuse, 50}}
                << QStringList{"sent up", "ack up"} << 1;
        QTest::newRow("echoed request ignored")
                << s << "" << up << one(Form::Echo) << QStringList{"sent up", noReply} << 1;
        QTest::newRow("7-byte reply ignored")
                << s << "" << up << one(Form::Short) << QStringList{"sent up", noReply} << 1;
        QTest::newRow("other magic ignored")
                << s << "" << up << one(Form::OtherMagic) << QStringList{"sent up", noReply} << 1;
        QTest::newRow("id not pending ignored")
                << s << "" << up << one(Form::OtherId) << QStringList{"sent up", noReply} << 1;
        // Both answers carry the pending id, one for each outcome, so accepting either would show
        // in the events.
        QTest::newRow("reply from another address ignored")
                << s << "" << up << QList<Reply>{{0, Form::Ack, 0, true}, {0, Form::Refuse, 0, true}}
                << QStringList{"sent up", noReply} << 1;
        QTest::newRow("no device configured")
                << ""
                << "" << up << QList<Reply>{} << QStringList{"fail up: " + kNoDevice} << 0;
        QTest::newRow("host that is not an address")
                << "tv.local"
                << "" << up << QList<Reply>{}
                << QStringList{"fail up: tv.local isn't a usable address. Click the gear at the top "
                               "right and choose the device again."}
                << 0;
        QTest::newRow("256 bytes refused")
                << s << "" << QStringList{QString(256, 'k')} << QList<Reply>{}
                << QStringList{"fail " + QString(256, 'k') + ": " + kTooLong} << 0;
        // 128 * 2 = 256 bytes, one over the limit, though the text has only 128 characters.
        const QString e128(128, QChar(0xe9));
        QTest::newRow("128 characters of 2 bytes refused")
                << s << "" << QStringList{e128} << QList<Reply>{}
                << QStringList{"fail " + e128 + ": " + kTooLong} << 0;
        // With no route the socket itself refuses the datagram: the key fails without a "sent"
        // line, but its id is gone.
        QTest::newRow("local send failure uses an id")
                << kUnreachableAddress << "" << up << QList<Reply>{}
                << QStringList{"fail up: " + kSendFailed} << 1;
    }

    void outcomes()
    {
        QFETCH(QString, host);
        QFETCH(QString, deviceName);
        QFETCH(QStringList, keys);
        QFETCH(QList<Reply>, replies);
        QFETCH(QStringList, expected);
        QFETCH(int, idsUsed);
        if (host == kUnreachableAddress && !onlyLoopbackIsUp())
            SKIP_FOR_ENVIRONMENT(
                    "a network namespace with only loopback (this row would send off the machine)");

        KeyService service(kServiceAddress);
        KeyService elsewhere(kElsewhereAddress, 0);
        KeySender sender(nullptr, kShortTimeoutMs);
        sender.setHost(host);
        sender.setDeviceName(deviceName);
        Events events(sender);

        for (const QString &k : keys)
            sender.sendKey(k);
        // The "sent" lines are there as soon as sendKey() returns, so they tell how many datagrams
        // to wait for; refused keys leave it at 0.
        const int sent = int(events.filter(QRegularExpression("^sent ")).size());
        QTRY_COMPARE(service.requests.size(), sent);
        int repliesOut = 0;
        for (const Reply &r : replies) {
            const QByteArray bytes = formBytes(r.form, service.idOf(r.request));
            KeyService *from = r.fromElsewhere ? &elsewhere : &service;
            const QNetworkDatagram request = service.requests.at(r.request);
            // The request and the bytes are copied into the timer, while the counter is held by
            // reference. The wait for repliesOut below lets the timers run before that local goes
            // away.
            QTimer::singleShot(r.delayMs, &service.socket, [from, request, bytes, &repliesOut] {
                from->send(request, bytes);
                ++repliesOut;
            });
        }
        QTRY_COMPARE(events, expected);
        // The events can be complete while a reply is still to come: in the late row the key fails
        // at 300 ms and the answer leaves at 600. Going on earlier would mix it into the next
        // step.
        QTRY_COMPARE(repliesOut, int(replies.size()));

        // The next key shows how many sequence ids the case consumed.
        sender.setHost(kServiceAddress);
        sender.sendKey(QStringLiteral("probe"));
        QTRY_COMPARE(service.requests.size(), sent + 1);
        // After two keys the probe must carry id 3, after a refused one id 1. This also shows that
        // setHost() doesn't restart the count.
        QCOMPARE(int(service.idOf(sent)), idsUsed + 1);

        // And nothing more comes of the case. Its replies are out: the answer to the probe is
        // read after them. The last key goes unanswered: its time-out runs after every one the
        // case started.
        service.send(service.requests.at(sent), replyBytes(0, service.idOf(sent)));
        sender.sendKey(QStringLiteral("last"));
        // Four more lines: both keys sent, the probe acknowledged and the last key failed. A stray
        // outcome from the case would raise the count or upset the order.
        QTRY_COMPARE(events.size(), expected.size() + 4);
        // setHost() clears the name only when the host changes. The row with a name already uses
        // this host, so "Den" is still in force here.
        const QString name = deviceName.isEmpty() ? kServiceAddress : deviceName;
        QCOMPARE(events.mid(expected.size()),
                 (QStringList{"sent probe", "sent last", "ack probe",
                              "fail last: " + noAnswer(name)}));
    }

    void replyAfterDeviceChange()
    {
        KeyService first(kServiceAddress);
        KeyService second(kSecondServiceAddress);
        // Twice the usual time-out, because the change of device and the replies must all happen
        // while the first two keys are pending.
        KeySender sender(nullptr, kShortTimeoutMs * 2);
        sender.setHost(kServiceAddress);
        Events events(sender);

        sender.sendKey("up");
        sender.sendKey("down");
        QTRY_COMPARE(first.requests.size(), 2);
        sender.setHost(kSecondServiceAddress);
        sender.setDeviceName(QStringLiteral("Attic"));
        sender.sendKey("ok");
        QTRY_COMPARE(second.requests.size(), 1);

        // The new device cannot answer for keys sent to the old one; the old one still can.
        second.send(second.requests.first(), replyBytes(0, first.idOf(0)));
        // The ids run on across the change: "up" 1, "down" 2, "ok" 3. The reply just sent carried
        // id 1 from the wrong device; had it counted, "ack up" would stand before "ack ok".
        second.send(second.requests.first(), replyBytes(0, second.idOf(0)));
        first.send(first.requests.first(), replyBytes(0, first.idOf(0)));
        // "down" times out naming the device that is current by then.
        QTRY_COMPARE(events,
                     (QStringList{"sent up", "sent down", "sent ok", "ack ok", "ack up",
                                  "fail down: " + noAnswer("Attic")}));
    }

    void deviceSignals()
    {
        KeySender sender;
        QStringList order;
        connect(&sender, &KeySender::hostChanged, this, [&] { order << "host " + sender.host(); });
        connect(&sender, &KeySender::deviceNameChanged, this,
                [&] { order << "name " + sender.deviceName(); });

        sender.setHost(kServiceAddress);
        sender.setHost(kServiceAddress);
        sender.setDeviceName(QStringLiteral("Den"));
        sender.setDeviceName(QStringLiteral("Den"));
        sender.setHost(kServiceAddress);
        sender.setHost(kSecondServiceAddress);
        sender.setHost(kServiceAddress);
        // Setting an equal value signals nothing, so repeated calls leave no line. A new host
        // drops the old device's name, and that signal comes before the one for the host. The last
        // change has no name left to drop and gives the host alone.
        QCOMPARE(order,
                 (QStringList{"host " + kServiceAddress, "name Den", "name ",
                              "host " + kSecondServiceAddress, "host " + kServiceAddress}));
    }

    void defaultTimeoutIsTwoSeconds()
    {
        KeyService service(kServiceAddress);
        KeySender sender;
        sender.setHost(kServiceAddress);
        QSignalSpy failed(&sender, &KeySender::keyFailed);
        QElapsedTimer clock;
        clock.start();
        sender.sendKey("up");
        QVERIFY(failed.wait(4000));
        // The margin of 100 ms is 5% of two seconds, the accuracy Qt promises for coarse timers.
        // The wait above bounds the time-out from the other side.
        QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(failed.first().at(1).toString(), noAnswer(kServiceAddress));
    }
    // ---- against the simulated device's key service

    void simulatorAcceptsEveryKey()
    {
        SimProcess sim;
        QVERIFY2(sim.start(simConfig()), qPrintable(sim.errorString()));
        KeySender sender(nullptr, 1000);
        sender.setHost(kSimAddress);
        Events events(sender);

        QStringList keys{"up",  "down", "left", "right",    "ok",     "back",    "guide", "info",
                         "zap", "menu", "dvr",  "live",     "record", "ba",      "mute",  "POWER",
                         "ON",  "OFF",  ".",    "rew down", "rew up", "ff down", "ff up"};
        for (int d = 0; d <= 9; ++d)
            keys << QStringLiteral("#%1").arg(d);
        QStringList expected;
        for (const QString &k : keys) {
            // All 33 keys go out without waiting for an answer, so many are pending at once and
            // each must find its own reply.
            sender.sendKey(k);
            expected << "sent " + k << "ack " + k;
        }
        // Counts failures too, so a refused key shows up in the comparison below and not as a wait
        // that runs out.
        QTRY_COMPARE(int(events.filter(QRegularExpression("^(ack|fail) ")).size()), int(keys.size()));
        // The acknowledgements follow the whole burst of "sent" lines, while the expected list
        // pairs them key by key. Sorting both leaves only the content to compare.
        events.sort();
        expected.sort();
        QCOMPARE(events, expected);

        const QList<QJsonObject> requests = sim.requests(QStringLiteral("key"));
        QCOMPARE(requests.size(), keys.size());
        for (int i = 0; i < requests.size(); ++i) {
            QCOMPARE(requests.at(i).value("length").toInt(), 328);
            // Here the order does count: the log must show the keys as they were sent, with ids
            // from 1 to 33.
            QCOMPARE(requests.at(i).value("seq").toInt(), i + 1);
            QCOMPARE(requests.at(i).value("key").toString(), keys.at(i));
        }
    }

    // The faults are switches in the simulated device's configuration; an empty object leaves it
    // answering normally. The keys column holds a single key here.
    void simulatorOutcomes_data()
    {
        QTest::addColumn<QJsonObject>("faults");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("expected");
        const QString noReply = "fail up: " + noAnswer(kSimAddress);
        QTest::newRow("known key") << QJsonObject() << "up" << QStringList{"sent up", "ack up"};
        QTest::newRow("unknown key refused")
                << QJsonObject() << "warp"
                << QStringList{"sent warp", "fail warp: " + notUnderstood(kSimAddress)};
        QTest::newRow("status 3 refused")
                << QJsonObject{{"key_status", 3}} << "up"
                << QStringList{"sent up", "fail up: " + notUnderstood(kSimAddress)};
        QTest::newRow("junk before the reply")
                << QJsonObject{{"key_junk", true}} << "up" << QStringList{"sent up", "ack up"};
        QTest::newRow("no reply") << QJsonObject{{"key_silent", true}} << "up"
                                  << QStringList{"sent up", noReply};
        QTest::newRow("late reply ignored") << QJsonObject{{"key_delay_ms", 2 * kShortTimeoutMs}}
                                            << "up" << QStringList{"sent up", noReply};
    }

    void simulatorOutcomes()
    {
        QFETCH(QJsonObject, faults);
        QFETCH(QString, keys);
        QFETCH(QStringList, expected);
        SimProcess sim;
        QJsonObject config = simConfig();
        QJsonObject device = config.value("devices").toArray().first().toObject();
        device.insert("faults", faults);
        // The JSON types are values: the device was a copy, so its faults take effect only by
        // putting it back into the configuration before the start.
        config.insert("devices", QJsonArray{device});
        QVERIFY2(sim.start(config), qPrintable(sim.errorString()));
        KeySender sender(nullptr, kShortTimeoutMs);
        sender.setHost(kSimAddress);
        Events events(sender);

        sender.sendKey(keys);
        QTRY_COMPARE(events, expected);
        // Nothing more comes of the key: what the device sends back for it is out, and a key
        // answered after that is read after it.
        const int replies = faults.value("key_silent").toBool() ? 0 : 1;
        // Waits until a delayed reply has really left, 300 ms after the key failed, so that it
        // can't arrive unnoticed later. A silent device logs no reply at all.
        QTRY_COMPARE(sim.requests(QStringLiteral("key-reply")).size(), replies);
        // Without this the second key would meet the same fault and not be acknowledged.
        QVERIFY(sim.clearFaults(kSimAddress));
        sender.sendKey(QStringLiteral("up"));
        QTRY_COMPARE(events.size(), expected.size() + 2);
        QCOMPARE(events, expected + QStringList({"sent up", "ack up"}));
    }

private:
    static QJsonObject simConfig()
    {
        // Port 0 lets the system pick a free port for the control channel, while the device keeps
        // the fixed address the sender is given.
        return QJsonObject{
                {"control", QJsonObject{{"host", "127.0.5.3"}, {"port", 0}}},
                {"devices", QJsonArray{QJsonObject{{"address", kSimAddress}, {"name", "Den"}}}}};
    }
};

QTEST_GUILESS_MAIN(TstTarselKeySender)
#include "tst_tarsel_keysender.moc"
