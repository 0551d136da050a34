// The network port: Telnet framing as tables, the port's names, and the
// link against a small RFC 2217 server of the test's own on 127.0.0.1.
#include "clock.h"
#include "netportname.h"
#include "netseriallink.h"
#include "telnetcodec.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qndt;
using namespace qndt::telnet;

namespace {

// Builds a byte string from integers, each cast to char, so bytes above 127 can be listed as plain
// numbers.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out += char(b);
    return out;
}

// The decoder's expected result for an IAC, verb, option sequence; the payload stays empty.
Command negotiated(std::uint8_t verb, std::uint8_t option)
{
    return {Command::Kind::Negotiation, verb, option, {}};
}
// The expected result for a COM port sub-option: the payload's first byte is the command code and
// the rest is its value, while verb stays 0.
Command comPort(std::uint8_t code, const QByteArray& value)
{
    return {Command::Kind::SubOption, 0, OptComPort, QByteArray(1, char(code)) + value};
}

} // namespace

// escaped doubles each 0xFF so the peer does not take it as the start of a Telnet command; other
// bytes and empty input pass through unchanged.
TEST(TelnetCodec, EscapesEvery0xFF)
{
    const struct {
        QByteArray in, out;
    } cases[] = {
        {"[2017FF49]", "[2017FF49]"},
        {bytes({0xFF}), bytes({0xFF, 0xFF})},
        {bytes({'[', 0xFF, 0xFF, ']'}), bytes({'[', 0xFF, 0xFF, 0xFF, 0xFF, ']'})},
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escaped(c.in).toHex(), c.out.toHex());
}

TEST(TelnetCodec, CommandsOnTheWire)
{
    // 255, 251, 44 is IAC WILL followed by the COM port option number.
    EXPECT_EQ(negotiation(WILL, OptComPort).toHex(), bytes({255, 251, 44}).toHex());
    // A sub-option is IAC SB, option 44, the code, the value, then IAC SE. 38400 is 0x9600, so its
    // four big-endian bytes are 0, 0, 0x96, 0.
    EXPECT_EQ(comPortCommand(ComPort::SetBaudRate, baudValue(38400)).toHex(),
              bytes({255, 250, 44, 1, 0, 0, 0x96, 0, 255, 240}).toHex());
    // SetControl is code 1 byte of 5, and ControlDtrOn is the value 8.
    EXPECT_EQ(comPortCommand(ComPort::SetControl, ControlDtrOn).toHex(), bytes({255, 250, 44, 5, 8, 255, 240}).toHex());
    // An 0xFF in a value is doubled too.
    EXPECT_EQ(comPortCommand(ComPort::SetBaudRate, baudValue(0xFF)).toHex(),
              bytes({255, 250, 44, 1, 0, 0, 0, 255, 255, 255, 240}).toHex());
}

// The 105 and 101 codes are server replies, which RFC 2217 numbers as the client code plus 100. In
// the broken case, an IAC inside a sub-option that is followed by neither 255 nor SE is expected
// to drop the whole sub-option, 'z' included, and decoding resumes at 'q'.
TEST(TelnetCodec, DecoderSplitsLineCharactersFromCommands)
{
    const struct {
        const char* what;
        QByteArray in;
        QByteArray data;
        std::vector<Command> commands;
    } cases[] = {
        {"plain", "[12349E]", "[12349E]", {}},
        {"doubled 0xFF", bytes({'[', 255, 255, ']'}), bytes({'[', 255, ']'}), {}},
        {"negotiation between characters", bytes({'a', 255, 253, 44, 'b'}), "ab", {negotiated(DO, OptComPort)}},
        {"confirmation", bytes({255, 250, 44, 105, 8, 255, 240}), {}, {comPort(105, bytes({8}))}},
        {"0xFF in a sub-option", bytes({255, 250, 44, 101, 0, 0, 0, 255, 255, 255, 240, 'x'}), "x",
         {comPort(101, bytes({0, 0, 0, 255}))}},
        {"NOP and GA dropped", bytes({255, 241, 'a', 255, 249}), "a", {}},
        {"broken sub-option dropped", bytes({255, 250, 44, 105, 255, 'z', 'q'}), "q", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case is fed whole and then one byte per call, so the decoder must carry partial
        // sequences between calls and give the same result either way.
        for (bool byteByByte : {false, true}) {
            Decoder d;
            QByteArray data;
            std::vector<Command> commands;
            if (byteByByte) {
                for (char b : c.in)
                    d.feed(&b, 1, data, commands);
            } else {
                d.feed(c.in.constData(), std::size_t(c.in.size()), data, commands);
            }
            EXPECT_EQ(data.toHex(), c.data.toHex());
            EXPECT_EQ(commands, c.commands);
        }
    }
}

TEST(NetPortName, ReadsTheTwoKinds)
{
    const struct {
        const char* text;
        bool ok;
        NetPortName::Kind kind;
        const char* host;
        int port;
        BusChannel bus;
    } cases[] = {
        {"rfc2217://10.0.0.5:4001", true, NetPortName::Kind::Rfc2217, "10.0.0.5", 4001, BusChannel::Blue},
        {"RFC2217://site-a.example:7000", true, NetPortName::Kind::Rfc2217, "site-a.example", 7000, BusChannel::Blue},
        {"tcp://10.0.0.5:4001?bus=device", true, NetPortName::Kind::RawTcp, "10.0.0.5", 4001, BusChannel::Blue},
        {"tcp://10.0.0.5:4002?bus=panel", true, NetPortName::Kind::RawTcp, "10.0.0.5", 4002, BusChannel::Brown},
        {"rfc2217://[::1]:4001", true, NetPortName::Kind::Rfc2217, "::1", 4001, BusChannel::Blue},
        {"tcp://10.0.0.5:4001", false, {}, "", 0, {}},
        {"tcp://10.0.0.5:4001?bus=both", false, {}, "", 0, {}},
        {"rfc2217://10.0.0.5:4001?bus=panel", false, {}, "", 0, {}},
        {"rfc2217://10.0.0.5", false, {}, "", 0, {}},
        {"rfc2217://:4001", false, {}, "", 0, {}},
        {"rfc2217://10.0.0.5:4001/x", false, {}, "", 0, {}},
        {"rfc2217://10.0.0.5:99999", false, {}, "", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // looksLike holds for the malformed names too, so they are reported as errors rather than
        // being taken for local port names.
        EXPECT_TRUE(NetPortName::looksLike(c.text));
        QString error;
        const auto name = NetPortName::parse(c.text, &error);
        // ASSERT ends the whole test on a mismatch, so name is never dereferenced when it is
        // empty.
        ASSERT_EQ(name.has_value(), c.ok) << error.toStdString();
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(name->kind, c.kind);
        EXPECT_EQ(name->host, c.host);
        EXPECT_EQ(name->port, c.port);
        EXPECT_EQ(name->fixedBus, c.bus);
        // Round trip: text() must parse back, here with no error pointer, to a name giving the
        // same text.
        EXPECT_EQ(NetPortName::parse(name->text())->text(), name->text());
    }
    // Device paths, COM names, "sim" and a bare number are not network names.
    for (const char* local : {"/dev/ttyUSB0", "COM3", "sim", "3"})
        EXPECT_FALSE(NetPortName::looksLike(local)) << local;
}

namespace {

// How the test's server takes the serial port control option.
enum class Offer { Accept, Refuse, Ignore, Hang };

// A serial device server on 127.0.0.1 with a device behind it that answers
// each frame ending in "]" with reply. It logs what it is sent, decoded, in
// order: "WILL 44", "SB 5 8", "data [..]"; and what it did: "confirm 5 8".
class TestServer {
public:
    // The zeroed address has port 0, so bind takes a free loopback port, and getsockname reads
    // back the one chosen. The thread starts last, after listener_ and port_ are set.
    explicit TestServer(Offer offer, QByteArray reply = {}) : offer_(offer), reply_(std::move(reply))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Joins before closing the sockets because serve uses both. The thread notices running_ within
    // one poll timeout, or after any confirmDelayMs sleep. If serve already returned on a hang-up
    // or a closed peer, join returns at once.
    ~TestServer()
    {
        running_ = false;
        thread_.join();
        dropConnection();
        ::close(listener_);
    }
    // kind and bus let the same server stand in for a raw TCP address.
    NetPortName name(NetPortName::Kind kind = NetPortName::Kind::Rfc2217, BusChannel bus = BusChannel::Blue) const
    {
        NetPortName n;
        n.kind = kind;
        n.host = QStringLiteral("127.0.0.1");
        n.port = port_;
        n.fixedBus = bus;
        return n;
    }
    // Returns a copy taken under the lock, since the serving thread appends while tests read.
    std::vector<std::string> log() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }
    QByteArray raw() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return raw_;
    }
    // What the test's device sends on its own, as the server puts it on the connection.
    void sendLine(const QByteArray& chars) { toSend(escaped(chars)); }
    // Queued bytes go out on the serving thread at the top of its next turn, before it polls, so a
    // test thread never writes to the socket itself.
    void toSend(const QByteArray& wire)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A copy of the bytes, not a share of wire's: Qt's reference count is
        // out of ThreadSanitizer's sight.
        pending_.append(wire.constData(), wire.size());
    }
    std::atomic<bool> confirm {true};     // answer COM port commands
    std::atomic<bool> confirmDtr {true};  // false: as ser2net on a pseudo-terminal
    // Milliseconds to wait before each confirmation; the serving thread blocks meanwhile.
    std::atomic<int> confirmDelayMs {0};
    // Set, it makes the serving thread close the connection on its next turn and stop.
    std::atomic<bool> hangUp {false};

private:
    void note(std::string line)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(std::move(line));
    }
    // Setting conn_ to -1 makes a later call, as from the destructor after a hang-up, do nothing.
    void dropConnection()
    {
        if (conn_ >= 0)
            ::close(conn_);
        conn_ = -1;
    }
    // Accepts a single connection, rechecking running_ every 20 ms. If the destructor comes first,
    // the second loop never runs because conn_ is still -1.
    void serve()
    {
        while (running_ && conn_ < 0) {
            pollfd p {listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) == 1)
                conn_ = ::accept(listener_, nullptr, nullptr);
        }
        Decoder decoder;
        QByteArray frame;
        while (running_ && conn_ >= 0) {
            if (hangUp) {
                dropConnection();
                return;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE. The result is ignored,
                // and the queue is cleared either way.
                if (!pending_.isEmpty())
                    (void)!::send(conn_, pending_.constData(), size_t(pending_.size()), MSG_NOSIGNAL);
                pending_.clear();
            }
            pollfd p {conn_, POLLIN, 0};
            // The 5 ms timeout keeps hangUp, pending_ and running_ checked often.
            if (::poll(&p, 1, 5) != 1)
                continue;
            char buf[512];
            const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
            // Zero is a closed peer and negative an error; either ends serving, and conn_ is left
            // for the destructor to close.
            if (n <= 0)
                return;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                raw_.append(buf, int(n));
            }
            QByteArray data;
            std::vector<Command> commands;
            // One decoder serves every read, so a command split across recv calls is still joined.
            decoder.feed(buf, std::size_t(n), data, commands);
            for (const Command& c : commands)
                handle(c);
            if (!data.isEmpty())
                note("data " + data.toStdString());
            frame += data;
            // Replies only when the data so far ends in ], sending the reply as escaped line data;
            // the frame is cleared even when there is no reply.
            if (frame.endsWith(']')) {
                frame.clear();
                if (!reply_.isEmpty())
                    send(escaped(reply_));
            }
        }
    }
    void send(const QByteArray& wire) { (void)!::send(conn_, wire.constData(), size_t(wire.size()), MSG_NOSIGNAL); }
    void handle(const Command& c)
    {
        if (c.kind == Command::Kind::Negotiation) {
            // Indexed from WILL, since WILL, WONT, DO and DONT are consecutive Telnet codes.
            const char* verbs[] = {"WILL", "WONT", "DO", "DONT"};
            note(std::string(verbs[c.verb - WILL]) + " " + std::to_string(c.option));
            // Only WILL for the COM port option gets an answer, chosen by offer_; Ignore sends
            // nothing. The client's binary WILL 0 and DO 0 are only logged.
            if (c.option != OptComPort || c.verb != WILL)
                return;
            if (offer_ == Offer::Accept)
                send(negotiation(DO, OptComPort));
            else if (offer_ == Offer::Refuse)
                send(negotiation(DONT, OptComPort));
            else if (offer_ == Offer::Hang)
                dropConnection();
            return;
        }
        // Every sub-option is taken as a COM port one, and its first payload byte is the code.
        const std::uint8_t code = std::uint8_t(c.payload.at(0));
        const QByteArray value = c.payload.mid(1);
        std::string line = "SB " + std::to_string(code);
        for (char b : value)
            line += " " + std::to_string(std::uint8_t(b));
        // The DTR state asked for every second measures the round trip; it is left out of the log.
        const bool probe = code == std::uint8_t(ComPort::SetControl) && value == QByteArray(1, char(ControlDtrState));
        if (!probe)
            note(line);
        // confirmDtr holds back only DTR on and off. The DTR state query is still confirmed, so
        // the probe keeps getting answers when confirmDtr is false.
        const bool dtr = code == std::uint8_t(ComPort::SetControl) &&
                         (value == QByteArray(1, char(ControlDtrOn)) || value == QByteArray(1, char(ControlDtrOff)));
        // PurgeData is never confirmed. With confirm false nothing is, which the silent-connection
        // test uses to starve the link.
        if (!confirm || code == std::uint8_t(ComPort::PurgeData) || (dtr && !confirmDtr))
            return;
        if (confirmDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(confirmDelayMs.load()));
        // substr(2) drops "SB", so "SB 5 8" is logged as "confirm 5 8".
        if (!probe)
            note("confirm" + line.substr(2));
        // The echo repeats the value under the server's code, which is the client code plus
        // ServerOffset.
        send(comPortCommand(ComPort(code + ServerOffset), value));
    }

    Offer offer_;
    QByteArray reply_;
    int listener_ = -1;
    // -1 until a connection is accepted, and again after dropConnection.
    int conn_ = -1;
    std::uint16_t port_ = 0;
    // Atomic because the destructor sets it from the test thread while serve reads it.
    std::atomic<bool> running_ {true};
    std::thread thread_;
    // mutable so the const log() and raw() can lock it; it guards log_, raw_ and pending_.
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
    // Every byte received, before decoding, for checking the form on the wire.
    QByteArray raw_;
    QByteArray pending_;
};

// Waits on the real clock until done() or about two seconds have passed.
template <typename F>
bool eventually(F done, int limitMs = 2000)
{
    // Checks limitMs / 5 times, 5 ms apart, processing Qt events between checks so Qt-driven work
    // on this thread can progress. The final check catches a change made during the last sleep.
    for (int i = 0; i < limitMs / 5; ++i) {
        if (done())
            return true;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

} // namespace

TEST(NetSerialLink, OpeningSetsTheLineThenTheBus)
{
    TestServer server(Offer::Accept);
    SteadyClock clock;
    NetSerialLink link(clock);
    link.setAddress(server.name());
    ASSERT_TRUE(link.open().ok());
    const std::vector<std::string> expected = {
        "WILL 44",                          // the COM port option,
        "WILL 0",     "DO 0",               // binary both ways,
        "SB 1 0 0 150 0", "confirm 1 0 0 150 0",  // 38400 baud (each confirmed as it comes),
        "SB 2 8",     "confirm 2 8",        // 8 data bits,
        "SB 3 1",     "confirm 3 1",        // no parity,
        "SB 4 1",     "confirm 4 1",        // 1 stop bit,
        "SB 5 1",     "confirm 5 1",        // no flow control,
        "SB 5 9",     "confirm 5 9",        // DTR off: the device bus.
    };
    // The log is filled on the serving thread, so the test waits for the full count instead of
    // reading once.
    EXPECT_TRUE(eventually([&] { return server.log().size() >= expected.size(); }));
    EXPECT_EQ(server.log(), expected);
    EXPECT_TRUE(link.isOpen());
    EXPECT_FALSE(link.lost());
    // The round trip is measured, and makes the allowance unless one is set.
    EXPECT_GE(link.roundTripUs(), 0);
    // Without setAllowanceUs, the allowance is the measured round trip plus PackingAllowanceUs; a
    // set value replaces it entirely.
    EXPECT_EQ(link.replyAllowanceUs(), link.roundTripUs() + NetSerialLink::PackingAllowanceUs);
    link.setAllowanceUs(40000);
    EXPECT_EQ(link.replyAllowanceUs(), 40000);
}

TEST(NetSerialLink, AServerWithoutThePortOptionIsAnOpenFailure)
{
    const struct {
        Offer offer;
        const char* reason;
    } cases[] = {
        {Offer::Refuse, "the server refuses serial port control (RFC 2217)"},
        {Offer::Ignore, "the server does not answer for serial port control (RFC 2217)"},
        {Offer::Hang, "the server closed the connection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        TestServer server(c.offer);
        SteadyClock clock;
        NetSerialLink link(clock);
        link.setAddress(server.name());
        const OpenFailure f = link.open();
        EXPECT_EQ(f.cause, OpenFailure::Cause::NotSerialPort);
        EXPECT_EQ(f.reason, c.reason);
        EXPECT_EQ(f.device, server.name().text());
        EXPECT_TRUE(f.advice.contains("tcp://127.0.0.1:")) << f.advice.toStdString();
        EXPECT_FALSE(link.isOpen());
    }
}

TEST(NetSerialLink, NobodyListeningIsAnOpenFailure)
{
    NetPortName name;
    {
        // The server is destroyed at the end of this scope, which closes its listener, so
        // connecting to its port is refused.
        TestServer gone(Offer::Accept);
        name = gone.name();
    }
    SteadyClock clock;
    NetSerialLink link(clock);
    link.setAddress(name);
    const OpenFailure f = link.open();
    EXPECT_FALSE(f.ok());
    EXPECT_EQ(f.reason, "connection refused");
    EXPECT_FALSE(link.isOpen());
}

TEST(NetSerialLink, AServerThatDoesNotConfirmTheLineIsAnOpenFailure)
{
    TestServer server(Offer::Accept);
    // The COM port option is still accepted, but no line setting is confirmed.
    server.confirm = false;
    SteadyClock clock;
    NetSerialLink link(clock);
    link.setAddress(server.name());
    const OpenFailure f = link.open();
    EXPECT_EQ(f.reason, "the server did not confirm the line settings");
}

TEST(NetSerialLink, TheBusSwitchIsConfirmedBeforeTheRequestGoes)
{
    TestServer server(Offer::Accept, "[1234]");
    SteadyClock clock;
    NetSerialLink link(clock);
    link.setAddress(server.name());
    ASSERT_TRUE(link.open().ok());
    EXPECT_TRUE(link.switchesBus());
    // opened marks the end of the open sequence in the log, so only what the requests cause is
    // compared. The DTR state probes never enter the log.
    const std::size_t opened = server.log().size();
    // Delays the DTR confirmation by 50 ms. The expected order shows the request data arriving
    // only after "confirm 5 8".
    server.confirmDelayMs = 50;
    link.setDtr(true);
    link.write("[2017FF49]");
    // 6 is the length of the reply "[1234]". "SB 12 1", a purge sent before each request, is never
    // confirmed by this server.
    ASSERT_TRUE(link.waitForCharacters(6, clock.nowUs() + 2000000));
    EXPECT_EQ(link.read(), "[1234]");
    // Unchanged, the bus is not switched again.
    link.setDtr(true);
    link.write("[2017FF49]");
    ASSERT_TRUE(link.waitForCharacters(6, clock.nowUs() + 2000000));
    const std::vector<std::string> log = server.log();
    const std::vector<std::string> expected = {"SB 5 8", "confirm 5 8", "SB 12 1", "data [2017FF49]", "SB 12 1",
                                               "data [2017FF49]"};
    EXPECT_EQ(std::vector<std::string>(log.begin() + std::ptrdiff_t(opened), log.end()), expected);
    EXPECT_GE(link.arrivalUs(1), link.lastWriteUs());
}

// ser2net on a pseudo-terminal confirms everything but DTR: the line has no
// modem lines, and the bus switch is a no-op as on a local pseudo-terminal.
TEST(NetSerialLink, AServerWithoutModemLinesLeavesTheBusAlone)
{
    TestServer server(Offer::Accept, "[1234]");
    server.confirmDtr = false;
    SteadyClock clock;
    NetSerialLink link(clock);
    link.setAddress(server.name());
    ASSERT_TRUE(link.open().ok());
    // The DTR switch went unconfirmed during open, so switchesBus is false. setDtr then sends no
    // SB 5, and the request follows the purge directly.
    EXPECT_FALSE(link.switchesBus());
    const std::size_t opened = server.log().size();
    link.setDtr(true);
    link.write("[2017FF49]");
    ASSERT_TRUE(link.waitForCharacters(6, clock.nowUs() + 2000000));
    EXPECT_FALSE(link.lost());
    const std::vector<std::string> log = server.log();
    EXPECT_EQ(std::vector<std::string>(log.begin() + std::ptrdiff_t(opened), log.end()),
              (std::vector<std::string> {"SB 12 1", "data [2017FF49]"}));
}

TEST(NetSerialLink, Escapes0xFFBothWays)
{
    TestServer server(Offer::Accept);
    SteadyClock clock;
    NetSerialLink link(clock);
    link.setAddress(server.name());
    ASSERT_TRUE(link.open().ok());
    // Two single 0xFF bytes and one adjacent pair: each is doubled on the wire, so the pair
    // becomes four.
    const QByteArray sent = bytes({'[', 0xFF, 'A', 0xFF, 0xFF, ']'});
    link.write(sent);
    EXPECT_TRUE(eventually([&] { return server.raw().endsWith(bytes({'[', 255, 255, 'A', 255, 255, 255, 255, ']'})); }));
    EXPECT_EQ(server.log().back(), "data " + sent.toStdString());
    // A leading 0xFF and an adjacent pair from the device side must come back as the same bytes
    // once the link undoes the doubling.
    const QByteArray heard = bytes({0xFF, '[', 0xFF, 0xFF, ']'});
    server.sendLine(heard);
    ASSERT_TRUE(link.waitForCharacters(int(heard.size()), clock.nowUs() + 2000000));
    EXPECT_EQ(link.read().toHex(), heard.toHex());
}

TEST(NetSerialLink, AClosedOrSilentConnectionIsALostPort)
{
    // silent stops confirmations, so the DTR state probe goes unanswered; closed has the server
    // hang up.
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "closed");
        TestServer server(Offer::Accept);
        SteadyClock clock;
        NetSerialLink link(clock);
        link.setAddress(server.name());
        int raised = 0;
        link.setLostHandler([&] { ++raised; });
        ASSERT_TRUE(link.open().ok());
        if (silent)
            server.confirm = false;
        else
            server.hangUp = true;
        // The silence limit plus one probe interval, converted from microseconds to milliseconds,
        // plus one second of slack.
        const int limitMs = int(NetSerialLink::SilentLimitUs + NetSerialLink::ProbeEveryUs) / 1000 + 1000;
        EXPECT_TRUE(eventually([&] { return raised == 1; }, limitMs));
        EXPECT_TRUE(link.lost());
        // A lost port stays open until close, the handler fires exactly once, and no loss reason
        // is given for a dropped connection.
        EXPECT_TRUE(link.isOpen());
        EXPECT_TRUE(link.lossReason().isEmpty());
        // As a pulled adapter: silence, never a spin or a crash.
        link.write("[2017FF49]");
        EXPECT_FALSE(link.waitForCharacters(1, clock.nowUs() + 10000));
        EXPECT_EQ(link.waitingCount(), 0);
        link.close();
        EXPECT_FALSE(link.isOpen());
        EXPECT_FALSE(link.lost());
    }
}

// A raw socket cannot switch buses: DTR off fits Blue and DTR on fits Brown. A write that needs
// the other bus is not sent, and it marks the link lost with a reason naming both buses.
TEST(NetSerialLink, ARawSocketStaysOnItsBus)
{
    const struct {
        BusChannel fixed;
        bool dtr;
        bool sent;
    } cases[] = {
        {BusChannel::Blue, false, true},
        {BusChannel::Blue, true, false},
        {BusChannel::Brown, true, true},
        {BusChannel::Brown, false, false},
    };
    for (const auto& c : cases) {
        TestServer server(Offer::Accept, "[12349E]");
        SteadyClock clock;
        NetSerialLink link(clock);
        link.setAddress(server.name(NetPortName::Kind::RawTcp, c.fixed));
        SCOPED_TRACE(link.address().text().toStdString() + (c.dtr ? " DTR on" : " DTR off"));
        ASSERT_TRUE(link.open().ok());
        link.setDtr(c.dtr);
        link.write("[2017FF49]");
        // 8 is the length of the reply. A write that must not go gets only 50 ms, since nothing
        // will arrive.
        EXPECT_EQ(link.waitForCharacters(8, clock.nowUs() + (c.sent ? 2000000 : 50000)), c.sent);
        EXPECT_EQ(link.lost(), !c.sent);
        if (c.sent) {
            // Nothing of Telnet on a raw socket.
            EXPECT_EQ(server.raw(), "[2017FF49]");
            EXPECT_TRUE(link.lossReason().isEmpty());
        } else {
            EXPECT_TRUE(server.raw().isEmpty());
            EXPECT_TRUE(link.lossReason().contains(c.fixed == BusChannel::Blue ? "fixed to the device bus and this needs the panel bus"
                                                                               : "fixed to the panel bus and this needs the device bus"))
                << link.lossReason().toStdString();
        }
    }
}
