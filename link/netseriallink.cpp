/*
 * Carries a serial line over a TCP connection. open connects within a deadline, starts the reader
 * thread, and for RFC 2217 negotiates the COM Port option and sets the line before the port counts
 * as open. Commands are sent under sendMutex_ and recorded in outstanding_ under stateMutex_. The
 * reader removes each record when its confirmation arrives, measures the round trip and wakes
 * waiters on stateChanged_. The line characters it decodes go into rx_ with their arrival time,
 * and posted Qt events tell the link's own thread that characters arrived or the port was lost.
 */
#include "netseriallink.h"

#include "clock.h"
#include "telnetcodec.h"
#include "tsanhandover.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Plain sockets: POSIX here, Winsock on Windows (whose Qt has no network
// module). The few calls that differ go through the helpers below.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qndt {

namespace {

#ifdef _WIN32
using Socket = SOCKET;
const Socket NoSocket = INVALID_SOCKET;
int socketError() { return WSAGetLastError(); }
void closeSocket(Socket s) { ::closesocket(s); }
void setNonBlocking(Socket s, bool on)
{
    u_long mode = on ? 1 : 0;
    ::ioctlsocket(s, FIONBIO, &mode);
}
int pollSocket(Socket s, short events, int timeoutMs, short* revents)
{
    WSAPOLLFD p {s, events, 0};
    const int r = ::WSAPoll(&p, 1, timeoutMs);
    *revents = p.revents;
    return r;
}
// A connect on a non-blocking socket reports that it is under way with a different code on each
// platform.
const int ConnectInProgress = WSAEWOULDBLOCK;
const int ShutBoth = SD_BOTH;
// Winsock must be started before any socket call; POSIX needs nothing.
bool startSockets()
{
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
#else
using Socket = int;
const Socket NoSocket = -1;
int socketError() { return errno; }
void closeSocket(Socket s) { ::close(s); }
void setNonBlocking(Socket s, bool on)
{
    const int flags = ::fcntl(s, F_GETFL);
    ::fcntl(s, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}
int pollSocket(Socket s, short events, int timeoutMs, short* revents)
{
    pollfd p {s, events, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    *revents = p.revents;
    return r;
}
const int ConnectInProgress = EINPROGRESS;
const int ShutBoth = SHUT_RDWR;
bool startSockets() { return true; }
#endif

// These are the reader thread's notices to the thread the link lives on, handled in event().
const QEvent::Type ArrivedEvent = QEvent::Type(QEvent::User + 2);
const QEvent::Type LostEvent = QEvent::Type(QEvent::User + 3);

// handOver is called on the receiver just before posting. event() and the destructor pair it with
// takeOver.
void postTo(QObject* receiver, QEvent::Type type)
{
    QEvent* e = new QEvent(type);
    handOver(receiver);
    QCoreApplication::postEvent(receiver, e);
}

// Rounds up to whole milliseconds so a wait never ends early by truncation, and caps it at one
// second so the caller's loop checks again. For example, 2500 µs left gives 3 ms, a deadline
// already past gives 0, and 5 s left gives 1000.
int msUntil(const Clock& clock, std::int64_t deadlineUs)
{
    return int(std::clamp<std::int64_t>((deadlineUs - clock.nowUs() + 999) / 1000, 0, 1000));
}

// How many of the latest round trips the allowance looks back on.
constexpr std::size_t RoundTripsKept = 8;

} // namespace

NetSerialLink::NetSerialLink(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

NetSerialLink::~NetSerialLink()
{
    close();
    // close() above has joined the reader, so no new notice can be posted after this.
    takeOver(this);  // notices never delivered are deleted here
}

OpenFailure NetSerialLink::failure(OpenFailure::Cause cause, const QString& reason, const QString& advice) const
{
    OpenFailure f;
    f.cause = cause;
    f.device = name_.text();
    f.reason = reason;
    f.advice = advice;
    return f;
}

OpenFailure NetSerialLink::open()
{
    // An open port that is not lost is left as it is. Anything else is closed first, so every open
    // starts from a fresh socket and cleared state.
    if (portOpen_ && !lost())
        return {};
    close();
    OpenFailure f = connectSocket();
    if (f.ok()) {
        stop_ = false;
        // The reader must run before negotiate, because the server's answers only reach negotiate
        // through it.
        reader_ = std::thread([this] { readLoop(); });
        f = negotiate();
    }
    if (!f.ok()) {
        // Stops the reader again. clearLost then forgets any loss it raised during the attempt, so
        // a failed open leaves no loss notice behind.
        dropSocket();
        clearLost();
        return f;
    }
    // negotiate already set the line's DTR to dtr_, so the two agree from here on.
    lineDtr_ = dtr_;
    portOpen_ = true;
    return {};
}

OpenFailure NetSerialLink::connectSocket()
{
    using Cause = OpenFailure::Cause;
    const QString checkAddress = QStringLiteral("check the address and that the server is running");
    if (!startSockets())
        return failure(Cause::Other, QStringLiteral("the system's sockets are not available"), checkAddress);
    addrinfo hints {};
    // AF_UNSPEC returns IPv4 and IPv6 addresses alike, and the loop below tries each in turn until
    // one connects.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = name_.host.toUtf8();
    const QByteArray service = QByteArray::number(name_.port);
    if (::getaddrinfo(host.constData(), service.constData(), &hints, &found) != 0 || !found)
        return failure(Cause::NoSuchDevice, QStringLiteral("no such host"), checkAddress);
    const std::int64_t startUs = clock_.nowUs();
    // One deadline covers all the addresses together: five seconds in total, not five seconds
    // each.
    const std::int64_t deadlineUs = startUs + ConnectLimitUs;
    int err = 0;
    Socket s = NoSocket;
    for (addrinfo* a = found; a && s == NoSocket; a = a->ai_next) {
        s = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == NoSocket) {
            err = socketError();
            continue;
        }
        setNonBlocking(s, true);
        bool connected = ::connect(s, a->ai_addr, socklen_t(a->ai_addrlen)) == 0;
        err = connected ? 0 : socketError();
        // Polls in slices of at most one second until the socket is writable. SO_ERROR then tells
        // whether the connection was made. If the deadline passes first, err still holds the
        // in-progress code.
        while (!connected && err == ConnectInProgress && clock_.nowUs() < deadlineUs) {
            short revents = 0;
            if (pollSocket(s, POLLOUT, msUntil(clock_, deadlineUs), &revents) > 0) {
                socklen_t len = sizeof err;
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
                connected = err == 0;
                break;
            }
        }
        if (!connected) {
            closeSocket(s);
            s = NoSocket;
        }
    }
    ::freeaddrinfo(found);
    if (s == NoSocket) {
        if (err == ECONNREFUSED)
            return failure(Cause::NoSuchDevice, QStringLiteral("connection refused"), checkAddress);
        // A deadline that ran out leaves the in-progress code; both it and zero mean the server
        // never answered.
        if (err == 0 || err == ConnectInProgress)
            return failure(Cause::Other, QStringLiteral("no answer from the server"), checkAddress);
        return failure(Cause::Other, QString::fromLocal8Bit(std::strerror(err)), checkAddress);
    }
    // The socket is made blocking again for send and recv. The reader polls before every recv, so
    // it never blocks there for long.
    setNonBlocking(s, false);
    // Every request is small and wanted on the wire at once.
    const int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&one), sizeof one);
#ifdef __linux__
    // A raw socket has no answers to wait for: the system finds a dead peer.
    const int idleS = 3, intervalS = 1, count = 3;
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS);
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS);
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
    // Stored as intptr_t so it can hold both a Winsock SOCKET and a POSIX descriptor.
    socket_ = std::intptr_t(s);
    // The connection's handshake is one round trip: the first measure.
    noteRoundTrip(clock_.nowUs() - startUs);
    return {};
}

OpenFailure NetSerialLink::negotiate()
{
    using namespace telnet;
    if (name_.kind != NetPortName::Kind::Rfc2217)
        return {};
    // Offers COM-PORT and binary both ways, then waits until answer() on the reader settles
    // offer_, the connection is lost, or the deadline passes. The loop guards against spurious
    // wakeups.
    const std::int64_t deadlineUs = clock_.nowUs() + AnswerLimitUs;
    sendAll(negotiation(WILL, OptComPort) + negotiation(WILL, OptBinary) + negotiation(DO, OptBinary));
    {
        std::unique_lock<std::mutex> lock(stateMutex_);
        while (offer_ == Offer::Pending && !lost() && clock_.nowUs() < deadlineUs)
            stateChanged_.wait_for(lock, std::chrono::microseconds(deadlineUs - clock_.nowUs()));
    }
    const QString plainTelnet = QStringLiteral("for a server without it use tcp://%1:%2?bus=device (or panel)")
                                    .arg(name_.host)
                                    .arg(name_.port);
    if (lost())
        return failure(OpenFailure::Cause::NotSerialPort, QStringLiteral("the server closed the connection"),
                       plainTelnet);
    if (offer_ != Offer::Accepted)
        return failure(OpenFailure::Cause::NotSerialPort,
                       offer_ == Offer::Refused
                           ? QStringLiteral("the server refuses serial port control (RFC 2217)")
                           : QStringLiteral("the server does not answer for serial port control (RFC 2217)"),
                       plainTelnet);
    // Only line is awaited below for these settings. awaitConfirmed waits for every command
    // numbered up to it, so its confirmation covers the four before it too.
    sendCommand(std::uint8_t(ComPort::SetBaudRate), baudValue(BaudRate));
    sendCommand(std::uint8_t(ComPort::SetDataSize), QByteArray(1, char(8)));
    sendCommand(std::uint8_t(ComPort::SetParity), QByteArray(1, char(ParityNone)));
    sendCommand(std::uint8_t(ComPort::SetStopSize), QByteArray(1, char(StopOne)));
    const std::uint64_t line = sendCommand(std::uint8_t(ComPort::SetControl), QByteArray(1, char(ControlNoFlow)));
    const std::uint64_t bus =
        sendCommand(std::uint8_t(ComPort::SetControl), QByteArray(1, char(dtr_ ? ControlDtrOn : ControlDtrOff)));
    if (!awaitConfirmed(line, clock_.nowUs() + AnswerLimitUs))
        return failure(OpenFailure::Cause::Other, QStringLiteral("the server did not confirm the line settings"),
                       QStringLiteral("check the server's configuration"));
    // A server whose port has no modem lines (ser2net on a pseudo-terminal)
    // confirms everything but DTR. The bus switch is then a no-op, as on a
    // local pseudo-terminal, and nothing waits for it again.
    const std::int64_t graceUs = std::max<std::int64_t>(100000, 4 * roundTripUs());
    dtrSwitches_ = awaitConfirmed(bus, clock_.nowUs() + graceUs);
    if (!dtrSwitches_)
        forget(bus);
    return {};
}

void NetSerialLink::dropSocket()
{
    // Setting stop_ and shutting the socket down wakes the reader from poll or recv. The reader is
    // joined before the socket is closed, so it never uses a closed descriptor. The shared state
    // is then reset under the lock, and lastProbeUs_ is set to now to hold back the next probe.
    stop_ = true;
    if (socket_ != -1)
        ::shutdown(Socket(socket_), ShutBoth);
    if (reader_.joinable())
        reader_.join();
    if (socket_ != -1)
        closeSocket(Socket(socket_));
    socket_ = -1;
    const std::lock_guard<std::mutex> lock(stateMutex_);
    offer_ = Offer::Pending;
    outstanding_.clear();
    roundTrips_.clear();
    lastProbeUs_ = clock_.nowUs();
    decoder_ = {};
    std::fill(std::begin(answered_), std::end(answered_), 0u);
}

void NetSerialLink::close()
{
    dropSocket();
    portOpen_ = false;
    rx_.clear();
    refusal_.clear();
    clearLost();
}

// A lost port still counts as open until close() or a new open.
bool NetSerialLink::isOpen() const
{
    return portOpen_ || lost();
}

bool NetSerialLink::sendAll(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    // Loops until every byte is sent. Where MSG_NOSIGNAL exists, a peer that went away gives an
    // error instead of SIGPIPE. An error or a zero count returns false.
    while (left > 0) {
#ifdef MSG_NOSIGNAL
        const auto n = ::send(Socket(socket_), p, int(left), MSG_NOSIGNAL);
#else
        const auto n = ::send(Socket(socket_), p, int(left), 0);
#endif
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

std::uint64_t NetSerialLink::sendCommand(std::uint8_t code, const QByteArray& value)
{
    // The send lock is held while the command is numbered and sent, so commands reach the wire in
    // number order. The record is pushed before sending, so even a very quick confirmation finds
    // it.
    const std::lock_guard<std::mutex> sending(sendMutex_);
    std::uint64_t seq = 0;
    {
        const std::lock_guard<std::mutex> lock(stateMutex_);
        seq = nextSeq_++;
        outstanding_.push_back({seq, code, clock_.nowUs()});
    }
    sendAll(telnet::comPortCommand(telnet::ComPort(code), value));
    return seq;
}

void NetSerialLink::forget(std::uint64_t seq)
{
    const std::lock_guard<std::mutex> lock(stateMutex_);
    outstanding_.erase(std::remove_if(outstanding_.begin(), outstanding_.end(),
                                      [seq](const Outstanding& o) { return o.seq == seq; }),
                       outstanding_.end());
}

// Waits until no command numbered seq or lower is outstanding, not only seq itself. It gives up on
// loss or at the deadline. loseOnReader notifies stateChanged_, so a loss ends the wait at once.
bool NetSerialLink::awaitConfirmed(std::uint64_t seq, std::int64_t deadlineUs)
{
    std::unique_lock<std::mutex> lock(stateMutex_);
    for (;;) {
        const bool waiting = std::any_of(outstanding_.begin(), outstanding_.end(),
                                         [seq](const Outstanding& o) { return o.seq <= seq; });
        if (!waiting)
            return true;
        if (lost() || clock_.nowUs() >= deadlineUs)
            return false;
        stateChanged_.wait_for(lock, std::chrono::microseconds(deadlineUs - clock_.nowUs()));
    }
}

void NetSerialLink::noteRoundTrip(std::int64_t us)
{
    const std::lock_guard<std::mutex> lock(stateMutex_);
    roundTrips_.push_back(us);
    // Only the RoundTripsKept latest are kept; the oldest drops out.
    if (roundTrips_.size() > RoundTripsKept)
        roundTrips_.pop_front();
}

std::int64_t NetSerialLink::roundTripUs() const
{
    const std::lock_guard<std::mutex> lock(stateMutex_);
    if (roundTrips_.empty())
        return -1;
    return *std::max_element(roundTrips_.begin(), roundTrips_.end());
}

std::int64_t NetSerialLink::replyAllowanceUs() const
{
    if (fixedAllowanceUs_ >= 0)
        return fixedAllowanceUs_;
    const std::int64_t rtt = roundTripUs();
    // For example, a 4 ms round trip gives 19 ms, and nothing measured yet gives 15 ms.
    return rtt < 0 ? PackingAllowanceUs : rtt + PackingAllowanceUs;
}

QString NetSerialLink::lossReason() const
{
    return refusal_;
}

// Notifies stateChanged_ so that waits in negotiate and awaitConfirmed stop at once on a loss
// found by the reader.
void NetSerialLink::loseOnReader()
{
    if (takeLoss())
        postTo(this, LostEvent);
    stateChanged_.notify_all();
}

// Runs on the caller's own thread, which is not waiting, so there is no one to wake.
void NetSerialLink::loseHere()
{
    if (takeLoss())
        postTo(this, LostEvent);
}

void NetSerialLink::setDtr(bool on)
{
    // dtr_ is always recorded, so a later open() sets the line to it. A command is sent only when
    // the open RFC 2217 line differs from it and the server switches DTR.
    dtr_ = on;
    if (!portOpen_ || lost() || on == lineDtr_ || name_.kind != NetPortName::Kind::Rfc2217 || !dtrSwitches_)
        return;
    lineDtr_ = on;
    using namespace telnet;
    const std::uint64_t seq =
        sendCommand(std::uint8_t(ComPort::SetControl), QByteArray(1, char(on ? ControlDtrOn : ControlDtrOff)));
    // The request must not go out before the bus has switched.
    if (!awaitConfirmed(seq, clock_.nowUs() + AnswerLimitUs))
        loseHere();
}

void NetSerialLink::setReceiveThreshold(int n)
{
    SerialLink::setReceiveThreshold(n);
    // Arrival notices are posted only while a threshold of at least one is set.
    notifyWanted_ = n >= 1;
}

int NetSerialLink::waitingCount()
{
    if (!portOpen_ || lost())
        return 0;
    return rx_.size();
}

std::int64_t NetSerialLink::arrivalUs(int n)
{
    if (!portOpen_ || lost())
        return -1;
    return rx_.arrivalUs(n);
}

Received NetSerialLink::readWaiting()
{
    if (!portOpen_ || lost())
        return {};
    return rx_.take(readLength_ == 1 ? 1 : 0);
}

void NetSerialLink::write(const QByteArray& text)
{
    // The write time is stamped even when nothing is sent. It is stamped again below, once the
    // send lock is held, right before the bytes go out.
    lastWriteUs_ = clock_.nowUs();
    if (!portOpen_ || lost())
        return;
    if (name_.kind == NetPortName::Kind::RawTcp) {
        // DTR on means the panel (Brown) bus, off means the device (Blue) bus. A mismatch with the
        // socket's fixed bus records why in refusal_, which lossReason returns, and loses the
        // port.
        const BusChannel wanted = dtr_ ? BusChannel::Brown : BusChannel::Blue;
        if (wanted != name_.fixedBus) {
            refusal_ = QStringLiteral("%1 is fixed to the %2 bus and this needs the %3 bus: not sent; use "
                                      "rfc2217:// or the other bus's address")
                           .arg(name_.text(),
                                name_.fixedBus == BusChannel::Brown ? QStringLiteral("panel") : QStringLiteral("device"),
                                wanted == BusChannel::Brown ? QStringLiteral("panel") : QStringLiteral("device"));
            loseHere();
            return;
        }
    }
    const std::lock_guard<std::mutex> sending(sendMutex_);
    QByteArray bytes;
    if (name_.kind == NetPortName::Kind::Rfc2217)
        bytes = telnet::comPortCommand(telnet::ComPort::PurgeData, telnet::PurgeReceive) + telnet::escaped(text);
    else
        bytes = text;
    lastWriteUs_ = clock_.nowUs();
    if (!sendAll(bytes))
        loseHere();
}

bool NetSerialLink::waitForCharacters(int n, std::int64_t deadlineUs)
{
    if (!portOpen_ || lost()) {
        // On a closed or lost port this still sleeps until the deadline, so such a wait takes as
        // long as one that receives nothing.
        clock_.sleepUntil(deadlineUs);
        return false;
    }
    // A loss during the wait turns even a fulfilled wait into false.
    return rx_.waitFor(n, deadlineUs, clock_) && !lost();
}

bool NetSerialLink::event(QEvent* e)
{
    takeOver(this);
    if (e->type() == ArrivedEvent) {
        // The flag is cleared before notifying, so characters that arrive meanwhile post a fresh
        // notice.
        notifyPosted_ = false;
        notifyWaiting();
        return true;
    }
    if (e->type() == LostEvent) {
        raiseLost();
        return true;
    }
    return QObject::event(e);
}

void NetSerialLink::readLoop()
{
    char buf[4096];
    while (!stop_) {
        short revents = 0;
        // The 200 ms poll means stop_ and lookAfterLine are checked at least five times a second
        // even on a silent line.
        const int ready = pollSocket(Socket(socket_), POLLIN, 200, &revents);
        if (stop_)
            break;
        if (ready > 0) {
            const auto n = ::recv(Socket(socket_), buf, sizeof buf, 0);
            // A recv of zero means the server closed the connection, and it counts as lost like an
            // error does. Only an interrupted poll is ignored.
            if (n <= 0) {
                loseOnReader();
                return;
            }
            takeIn(buf, std::size_t(n));
#ifdef __linux__
            // Acknowledged at once: a server that sends a confirmation and
            // then the reply would otherwise hold the reply (Nagle) until this
            // side's delayed acknowledgement, some 40 ms.
            const int one = 1;
            ::setsockopt(Socket(socket_), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
        } else if (ready < 0 && socketError() != EINTR) {
            loseOnReader();
            return;
        }
        lookAfterLine();
        if (lost())
            return;
    }
}

void NetSerialLink::takeIn(const char* bytes, std::size_t n)
{
    // Stamped as the reader takes them: they came no later than this.
    const std::int64_t nowUs = clock_.nowUs();
    QByteArray data;
    std::vector<telnet::Command> commands;
    // The decoder separates the line's characters from Telnet commands. Characters are dropped
    // once the port is lost.
    decoder_.feed(bytes, n, data, commands);
    if (!data.isEmpty() && !lost()) {
        rx_.push(data, nowUs);
        // The exchange keeps at most one arrival notice in flight until event() clears the flag.
        if (notifyWanted_ && !notifyPosted_.exchange(true))
            postTo(this, ArrivedEvent);
    }
    for (const telnet::Command& c : commands) {
        if (c.kind == telnet::Command::Kind::Negotiation) {
            answer(c.verb, c.option);
            continue;
        }
        if (c.option != telnet::OptComPort || c.payload.isEmpty())
            continue;
        const std::uint8_t code = std::uint8_t(c.payload.at(0));
        if (code < telnet::ServerOffset)
            continue;
        std::int64_t sentUs = -1;
        {
            const std::lock_guard<std::mutex> lock(stateMutex_);
            // A server's confirmation code is the request's code plus ServerOffset. It is matched
            // to the oldest outstanding command with that code, so repeated SET-CONTROL
            // confirmations pair in the order they were sent.
            const auto it = std::find_if(outstanding_.begin(), outstanding_.end(), [&](const Outstanding& o) {
                return o.code == code - telnet::ServerOffset;
            });
            if (it == outstanding_.end())
                continue;
            sentUs = it->sentUs;
            outstanding_.erase(it);
        }
        noteRoundTrip(nowUs - sentUs);
        stateChanged_.notify_all();
    }
}

void NetSerialLink::answer(std::uint8_t verb, std::uint8_t option)
{
    using namespace telnet;
    if (option == OptComPort) {
        // DO or DONT for COM-PORT settles the offer. The server's WILL or WONT for it gets no
        // reply.
        if (verb == DO || verb == DONT) {
            {
                const std::lock_guard<std::mutex> lock(stateMutex_);
                offer_ = verb == DO ? Offer::Accepted : Offer::Refused;
            }
            stateChanged_.notify_all();
        }
        return;
    }
    // Binary both ways was asked for; anything else offered or asked is
    // declined, once, so two sides never answer each other for ever.
    if (option == OptBinary || (verb != DO && verb != WILL))
        return;
    {
        const std::lock_guard<std::mutex> lock(stateMutex_);
        // The eight words give a bit to each of the 256 options. Option 24 is word 0, bit 24, and
        // option 200 is word 6, bit 8.
        std::uint32_t& word = answered_[option / 32];
        const std::uint32_t bit = 1u << (option % 32);
        if (word & bit)
            return;
        word |= bit;
    }
    const std::lock_guard<std::mutex> sending(sendMutex_);
    sendAll(negotiation(verb == DO ? WONT : DONT, option));
}

void NetSerialLink::lookAfterLine()
{
    // Only an RFC 2217 line whose offer was accepted is watched.
    if (name_.kind != NetPortName::Kind::Rfc2217)
        return;
    const std::int64_t nowUs = clock_.nowUs();
    bool silent = false;
    bool probe = false;
    {
        const std::lock_guard<std::mutex> lock(stateMutex_);
        if (offer_ != Offer::Accepted)
            return;
        // The oldest outstanding command older than SilentLimitUs means the server is gone. A
        // probe goes out only when nothing is outstanding, so at most one is in flight. The
        // decision is made under the lock, and the sending happens after it is released, because
        // sendCommand takes both locks itself.
        if (!outstanding_.empty()) {
            silent = nowUs - outstanding_.front().sentUs >= SilentLimitUs;
        } else if (nowUs - lastProbeUs_ >= ProbeEveryUs) {
            probe = true;
            lastProbeUs_ = nowUs;
        }
    }
    if (silent)
        loseOnReader();
    if (!probe)
        return;
    // Asks for the DTR state, which changes nothing: the answer's delay is the round trip.
    sendCommand(std::uint8_t(telnet::ComPort::SetControl), QByteArray(1, char(telnet::ControlDtrState)));
}

} // namespace qndt
